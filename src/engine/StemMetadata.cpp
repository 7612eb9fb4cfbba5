#include "engine/StemMetadata.h"

#include "core/WavHeader.h"
#include "engine/FlacTags.h"
#include "engine/IxmlTracks.h"

#include <wx/filename.h>

#include <algorithm>
#include <memory>
#include <cstddef>
#include <cstring>
#include <limits>
#include <set>

namespace {
// Text in a fixed field, which need not end in a zero byte.
std::string TextOf(const char* field, size_t size)
{
    return std::string(field, std::find(field, field + size, '\0'));
}

// The largest RIFF size, less room for the header around the samples.
constexpr std::int64_t kWavBytes = 0xFFFFFFFFLL - 4096;

std::string ChunkOf(SNDFILE* file, const char* id)
{
    SF_CHUNK_INFO wanted{};
    std::strncpy(wanted.id, id, sizeof wanted.id - 1);
    wanted.id_size = static_cast<unsigned>(std::strlen(id));
    SF_CHUNK_ITERATOR* chunk = sf_get_chunk_iterator(file, &wanted);
    SF_CHUNK_INFO found{};
    if (!chunk || sf_get_chunk_size(chunk, &found) != SF_ERR_NO_ERROR || found.datalen == 0)
        return {};
    std::string data(found.datalen, '\0');
    found.data = data.data();
    if (sf_get_chunk_data(chunk, &found) != SF_ERR_NO_ERROR)
        return {};
    // Writers pad the chunk with zero bytes.
    data.erase(data.find_last_not_of('\0') + 1);
    return data;
}

std::vector<unsigned char> CueBytes(const std::vector<SF_CUE_POINT>& cues)
{
    const std::uint32_t count = static_cast<std::uint32_t>(cues.size());
    std::vector<unsigned char> bytes(offsetof(SF_CUES, cue_points) +
                                     cues.size() * sizeof(SF_CUE_POINT));
    std::memcpy(bytes.data(), &count, sizeof count);
    if (!cues.empty())
        std::memcpy(bytes.data() + offsetof(SF_CUES, cue_points), cues.data(),
                    cues.size() * sizeof(SF_CUE_POINT));
    return bytes;
}

std::vector<SF_CUE_POINT> CuesOf(SNDFILE* file)
{
    std::uint32_t count = 0;
    if (sf_command(file, SFC_GET_CUE_COUNT, &count, sizeof count) != SF_TRUE || count == 0)
        return {};
    std::vector<unsigned char> bytes = CueBytes(std::vector<SF_CUE_POINT>(count));
    if (sf_command(file, SFC_GET_CUE, bytes.data(), static_cast<int>(bytes.size())) != SF_TRUE)
        return {};
    std::memcpy(&count, bytes.data(), sizeof count);
    std::vector<SF_CUE_POINT> cues(std::min<size_t>(count, bytes.size() / sizeof(SF_CUE_POINT)));
    std::memcpy(cues.data(), bytes.data() + offsetof(SF_CUES, cue_points),
                cues.size() * sizeof(SF_CUE_POINT));
    return cues;
}

// The frames the pass reads from a part: an unfinished header's part for
// what the file holds.
std::int64_t FramesRead(const wxString& path, const PartFormat& format)
{
    const int frameBytes = BytesPerSample(format.format.type) * format.channels;
    if (frameBytes == 0)
        return format.frames;
    const PartHealth health = CheckPartHealth(ReadWavLayout(path), frameBytes);
    return health.state == PartHealth::State::Unfinished ? health.heldFrames : format.frames;
}

// A later part's cues move by the frames before it; an id one of the
// earlier cues has is replaced by a free one.
void AddCues(std::vector<SF_CUE_POINT>& cues, std::vector<SF_CUE_POINT> partCues,
             std::int64_t shift)
{
    std::set<std::int32_t> taken;
    std::int32_t highest = 0;
    for (const SF_CUE_POINT& cue : cues) {
        taken.insert(cue.indx);
        highest = std::max(highest, cue.indx);
    }
    for (SF_CUE_POINT& cue : partCues) {
        if (cue.sample_offset + shift > std::numeric_limits<std::uint32_t>::max())
            continue;
        cue.sample_offset += static_cast<std::uint32_t>(shift);
        cue.position += static_cast<std::uint32_t>(shift);
        if (!taken.insert(cue.indx).second) {
            cue.indx = ++highest;
            taken.insert(cue.indx);
        }
        highest = std::max(highest, cue.indx);
        cues.push_back(cue);
    }
}

void ReadFirstPart(SNDFILE* file, RecordingMetadata& metadata)
{
    BroadcastInfo broadcast{};
    if (sf_command(file, SFC_GET_BROADCAST_INFO, &broadcast, sizeof broadcast) == SF_TRUE)
        metadata.broadcast = broadcast;
    metadata.ixml = ChunkOf(file, "iXML");
}

wxString ChannelList(const std::vector<int>& channels)
{
    wxString list;
    for (int channel : channels)
        list += wxString::Format(list.empty() ? "%d" : " %d", channel);
    return list;
}

// The line a stem's coding history gains, in the manner of its other lines,
// whose fields a comma separates.
std::string HistoryLine(const PartFormat& stem, const std::vector<int>& channels,
                        wxString recordingName, int parts)
{
    recordingName.Replace(",", " ");
    const int count = static_cast<int>(channels.size());
    const wxString mode = count == 1   ? wxString("mono")
                          : count == 2 ? wxString("stereo")
                                       : wxString::Format("%dchn", count);
    wxString line = wxString::Format("A=PCM,F=%d,W=%d,M=%s,T=Drelmark split of %s channels %s",
                                     stem.sampleRate, BytesPerSample(stem.format.type) * 8, mode,
                                     recordingName, ChannelList(channels));
    if (parts > 1)
        line += wxString::Format(" from %d parts", parts);
    return std::string(line.utf8_str());
}

static_assert(offsetof(BroadcastInfo, coding_history) ==
              offsetof(SF_BROADCAST_INFO, coding_history));

StemBroadcast WithHistoryLine(const BroadcastInfo& recording, const std::string& line)
{
    StemBroadcast broadcast;
    std::memcpy(&broadcast.fields, &recording, offsetof(BroadcastInfo, coding_history));
    // libsndfile adds a line of its own after ours.
    const size_t room = sizeof recording.coding_history - 256;
    std::string& history = broadcast.history;
    history = TextOf(recording.coding_history, sizeof recording.coding_history);
    if (!history.empty() && history.back() != '\n')
        history += "\r\n";
    history += line + "\r\n";
    history.resize(std::min(history.size(), room));
    return broadcast;
}

// libsndfile pads a chunk to four bytes with zeros; blanks after the root
// element keep the text plain XML.
std::string PaddedXml(std::string xml)
{
    xml.append((4 - xml.size() % 4) % 4, '\n');
    return xml;
}

void AppendNumber(std::string& bytes, std::uint32_t number)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes += static_cast<char>(number >> shift & 0xFF);
}

// The labels of the cue points as a LIST chunk of associated data, which
// libsndfile reads into the cue points' names but does not write.
std::string LabelList(const std::vector<SF_CUE_POINT>& cues)
{
    std::string list = "adtl";
    for (const SF_CUE_POINT& cue : cues) {
        const std::string label = TextOf(cue.name, sizeof cue.name);
        if (label.empty())
            continue;
        // The text ends in one to four zero bytes, keeping the chunk a
        // multiple of four long.
        std::string text = label + '\0';
        text.append((4 - text.size() % 4) % 4, '\0');
        list += "labl";
        AppendNumber(list, static_cast<std::uint32_t>(4 + text.size()));
        AppendNumber(list, static_cast<std::uint32_t>(cue.indx));
        list += text;
    }
    return list.size() > 4 ? list : std::string();
}

bool AddChunk(SNDFILE* file, const char* id, const std::string& data)
{
    SF_CHUNK_INFO chunk{};
    std::strncpy(chunk.id, id, sizeof chunk.id - 1);
    chunk.id_size = static_cast<unsigned>(std::strlen(id));
    chunk.datalen = static_cast<unsigned>(data.size());
    chunk.data = const_cast<char*>(data.data());
    return sf_set_chunk(file, &chunk) == SF_ERR_NO_ERROR;
}

// The bext chunk's date and time as a Vorbis comment's date: 2024-05-03T20:15:00.
std::string BroadcastDate(const BroadcastInfo& broadcast)
{
    const std::string date = TextOf(broadcast.origination_date, sizeof broadcast.origination_date);
    const std::string time = TextOf(broadcast.origination_time, sizeof broadcast.origination_time);
    return date.empty() || time.empty() ? date : date + "T" + time;
}

void AddFlacMetadata(StemFile& stem, const RecordingMetadata& recording, const wxString& name)
{
    stem.flacStrings.push_back({SF_STR_TITLE, std::string(name.utf8_str())});
    if (!recording.broadcast)
        return;
    const BroadcastInfo& broadcast = *recording.broadcast;
    const std::string description = TextOf(broadcast.description, sizeof broadcast.description);
    const std::string date = BroadcastDate(broadcast);
    const std::string originator = TextOf(broadcast.originator, sizeof broadcast.originator);
    if (!description.empty())
        stem.flacStrings.push_back({SF_STR_COMMENT, description});
    if (!date.empty())
        stem.flacStrings.push_back({SF_STR_DATE, date});
    const std::uint64_t high = broadcast.time_reference_high;
    stem.flacTags.push_back("TIME_REFERENCE=" +
                            std::to_string(high << 32 | broadcast.time_reference_low));
    if (!originator.empty())
        stem.flacTags.push_back("ORIGINATOR=" + originator);
}

std::int64_t MetadataBytes(const StemFile& stem, const std::vector<SF_CUE_POINT>& cues)
{
    return static_cast<std::int64_t>(sizeof(BroadcastInfo) + stem.ixml.size() +
                                     cues.size() * (sizeof(SF_CUE_POINT) + 64));
}
} // namespace

RecordingMetadata ReadRecordingMetadata(const wxArrayString& partPaths)
{
    RecordingMetadata metadata;
    metadata.parts = static_cast<int>(partPaths.size());
    std::int64_t framesBefore = 0;
    for (size_t part = 0; part < partPaths.size(); ++part) {
        const wxULongLong size = wxFileName::GetSize(partPaths[part]);
        if (size != wxInvalidSize)
            metadata.fileBytes += static_cast<std::int64_t>(size.GetValue());
        SoundFile file;
        PartFormat format;
        if (!file.OpenToRead(partPaths[part], format))
            continue;
        if (part == 0)
            ReadFirstPart(file.Handle(), metadata);
        AddCues(metadata.cues, CuesOf(file.Handle()), framesBefore);
        framesBefore += FramesRead(partPaths[part], format);
    }
    return metadata;
}

StemFile PlanStemFile(const RecordingMetadata& recording, const SplitOutput& output,
                      const PartFormat& input, const SplitSettings& settings)
{
    StemFile stem;
    PartFormat format = input;
    format.channels = static_cast<int>(output.channels.size());
    const wxString name = output.name.empty() ? wxFileName(output.path).GetName() : output.name;
    if (settings.format == StemFormat::Flac) {
        stem.type = OutputType::Flac;
        stem.flacLevel = settings.flacLevel;
        AddFlacMetadata(stem, recording, name);
        return stem;
    }
    if (recording.broadcast)
        stem.broadcast = WithHistoryLine(
            *recording.broadcast,
            HistoryLine(format, output.channels, settings.recordingName, recording.parts));
    if (!recording.ixml.empty())
        stem.ixml = PaddedXml(StemIxml(recording.ixml, output.channels, name));

    const std::int64_t limit = kWavBytes - MetadataBytes(stem, recording.cues);
    const std::int64_t inputChannels = std::max(1, input.channels);
    const std::int64_t sampleBound =
        (recording.fileBytes * format.channels + inputChannels - 1) / inputChannels;
    if (!recording.cues.empty() && sampleBound <= limit) {
        stem.type = OutputType::Wav;
        stem.sampleByteLimit = limit;
        stem.cues = recording.cues;
    }
    return stem;
}

std::optional<wxString> WriteStemMetadata(SNDFILE* file, const StemFile& stem)
{
    for (const FlacString& string : stem.flacStrings) {
        if (sf_set_string(file, string.type, string.text.c_str()) != SF_ERR_NO_ERROR)
            return wxString("libsndfile refused its tags");
    }
    if (!stem.flacTags.empty()) {
        const std::optional<std::string> placeholder = TagPlaceholder(stem.flacTags);
        if (!placeholder ||
            sf_set_string(file, kPlaceholderString, placeholder->c_str()) != SF_ERR_NO_ERROR)
            return wxString("libsndfile refused its tags");
    }
    if (stem.broadcast) {
        const auto broadcast = std::make_unique<BroadcastInfo>();
        std::memcpy(broadcast.get(), &stem.broadcast->fields,
                    offsetof(BroadcastInfo, coding_history));
        const std::string& history = stem.broadcast->history;
        std::memcpy(broadcast->coding_history, history.c_str(), history.size() + 1);
        broadcast->coding_history_size = static_cast<std::uint32_t>(history.size());
        // libsndfile takes no more than its history can hold with a line of its own.
        const int size = static_cast<int>(offsetof(BroadcastInfo, coding_history) + history.size());
        if (sf_command(file, SFC_SET_BROADCAST_INFO, broadcast.get(), size) != SF_TRUE)
            return wxString("libsndfile refused its broadcast chunk");
    }
    if (!stem.ixml.empty() && !AddChunk(file, "iXML", stem.ixml))
        return wxString("libsndfile refused its iXML chunk");
    if (stem.cues.empty())
        return std::nullopt;
    std::vector<unsigned char> cues = CueBytes(stem.cues);
    if (sf_command(file, SFC_SET_CUE, cues.data(), static_cast<int>(cues.size())) != SF_TRUE)
        return wxString("libsndfile refused its cue points");
    const std::string labels = LabelList(stem.cues);
    if (!labels.empty() && !AddChunk(file, "LIST", labels))
        return wxString("libsndfile refused the labels of its cue points");
    return std::nullopt;
}
