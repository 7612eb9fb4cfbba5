#include "engine/StemMetadata.h"

#include "files/DeskMarkers.h"
#include "files/WavHeader.h"
#include "files/ChunksAfterSamples.h"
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
// libsndfile's broadcast info with room for a long coding history.
typedef SF_BROADCAST_INFO_VAR(16 * 1024) BroadcastInfo;

// Text in a fixed field, which need not end in a zero byte.
std::string TextOf(const char* field, size_t size)
{
    return std::string(field, std::find(field, field + size, '\0'));
}

// The largest RIFF size, less room for the header around the samples.
constexpr std::int64_t kWavMostBytes = 0xFFFFFFFFLL - 4096;

// Each stem holds its own copy of what it keeps while it is written, so a
// chunk larger than this is left out rather than held once per stem.
constexpr std::int64_t kLargestKeptChunk = 1 << 20;

// libsndfile builds a header in a buffer it makes twice as large as what it
// needs, up to 100 kB, and leaves out silently what does not fit: stems
// whose chunks take more than this keep them after their samples.
constexpr std::int64_t kHeaderBytes = 40 << 10;
// The coding history libsndfile takes, with room for the line it adds.
constexpr size_t kHistoryBytes = 16 * 1024 - 256;

// Where a broadcast chunk's fields lie, after which its coding history runs.
constexpr size_t kBextFieldBytes = 602;

std::uint32_t Le16(const char* bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return b[0] | b[1] << 8;
}

std::uint32_t Le32(const char* bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t(b[3]) << 24;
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

// The parts' chunks and what the stems go without of them.
class MetadataChunks
{
public:
    MetadataChunks(const wxString& partPath, RecordingMetadata& recording)
        : path(partPath), name(wxFileName(partPath).GetFullName()), layout(ReadWavLayout(partPath)),
          metadata(recording)
    {
    }

    const WavLayout& Layout() const { return layout; }

    // The data of the first chunk of this id; empty when it has none or it
    // is too large to keep.
    std::string Data(const char* id)
    {
        const ChunkPlace* chunk = layout.Chunk(id);
        return chunk ? DataOf(*chunk) : std::string();
    }

    std::string DataOf(const ChunkPlace& chunk)
    {
        if (chunk.bytes <= kLargestKeptChunk)
            return ReadChunkData(path, chunk);
        Note(wxString::Format("its %s chunk of %lld bytes is more than the stems keep; they go "
                              "without it",
                              wxString::FromUTF8(chunk.id).Trim(),
                              static_cast<long long>(chunk.bytes)));
        return {};
    }

    void Note(const wxString& what) { metadata.notes.Add(name + ": " + what); }

private:
    wxString path;
    wxString name;
    WavLayout layout;
    RecordingMetadata& metadata;
};

void CopyField(char* field, size_t size, const std::string& bext, size_t at)
{
    std::memcpy(field, bext.data() + at, size);
}

// The fields of a broadcast chunk as its layout places them, and its coding
// history whatever its length; none when the chunk is too short to hold them.
std::optional<StemBroadcast> BroadcastOf(const std::string& bext)
{
    if (bext.size() < kBextFieldBytes)
        return std::nullopt;
    StemBroadcast broadcast;
    SF_BROADCAST_INFO& fields = broadcast.fields;
    CopyField(fields.description, sizeof fields.description, bext, 0);
    CopyField(fields.originator, sizeof fields.originator, bext, 256);
    CopyField(fields.originator_reference, sizeof fields.originator_reference, bext, 288);
    CopyField(fields.origination_date, sizeof fields.origination_date, bext, 320);
    CopyField(fields.origination_time, sizeof fields.origination_time, bext, 330);
    fields.time_reference_low = Le32(&bext[338]);
    fields.time_reference_high = Le32(&bext[342]);
    fields.version = static_cast<short>(Le16(&bext[346]));
    CopyField(fields.umid, sizeof fields.umid, bext, 348);
    fields.loudness_value = static_cast<std::int16_t>(Le16(&bext[412]));
    fields.loudness_range = static_cast<std::int16_t>(Le16(&bext[414]));
    fields.max_true_peak_level = static_cast<std::int16_t>(Le16(&bext[416]));
    fields.max_momentary_loudness = static_cast<std::int16_t>(Le16(&bext[418]));
    fields.max_shortterm_loudness = static_cast<std::int16_t>(Le16(&bext[420]));
    CopyField(fields.reserved, sizeof fields.reserved, bext, 422);
    broadcast.history = TextOf(bext.data() + kBextFieldBytes, bext.size() - kBextFieldBytes);
    return broadcast;
}

// The labels of a LIST chunk of associated data, by cue point id; a label
// that runs past the chunk ends the list.
void ReadLabels(const std::string& list, std::vector<SF_CUE_POINT>& cues, MetadataChunks& part)
{
    if (list.compare(0, 4, "adtl") != 0)
        return;
    for (size_t at = 4; at + 8 <= list.size();) {
        const std::uint32_t size = Le32(&list[at + 4]);
        if (size > list.size() - at - 8) {
            part.Note("a label in its LIST chunk runs past the chunk; the stems keep the "
                      "labels before it");
            return;
        }
        if (list.compare(at, 4, "labl") == 0 && size >= 4) {
            const std::int32_t id = static_cast<std::int32_t>(Le32(&list[at + 8]));
            const std::string label = TextOf(&list[at + 12], size - 4);
            for (SF_CUE_POINT& cue : cues) {
                if (cue.indx == id) {
                    const size_t length = std::min(label.size(), sizeof cue.name - 1);
                    std::memcpy(cue.name, label.data(), length);
                    cue.name[length] = '\0';
                }
            }
        }
        at += 8 + size + (size & 1);
    }
}

// The cue points a part's cue chunk holds, named by its labels. A count
// larger than the chunk holds is taken for what it holds.
std::vector<SF_CUE_POINT> CuesOf(MetadataChunks& part)
{
    const std::string chunk = part.Data("cue ");
    if (chunk.size() < 4)
        return {};
    const std::uint32_t count = Le32(&chunk[0]);
    const size_t held = (chunk.size() - 4) / 24;
    if (count > held)
        part.Note(wxString::Format("its cue chunk counts %u points but holds %zu; the stems keep "
                                   "those it holds",
                                   count, held));
    std::vector<SF_CUE_POINT> cues(std::min<size_t>(count, held));
    for (size_t i = 0; i < cues.size(); ++i) {
        const char* point = &chunk[4 + 24 * i];
        SF_CUE_POINT& cue = cues[i];
        cue.indx = static_cast<std::int32_t>(Le32(point));
        cue.position = Le32(point + 4);
        std::memcpy(&cue.fcc_chunk, point + 8, 4);
        cue.chunk_start = static_cast<std::int32_t>(Le32(point + 12));
        cue.block_start = static_cast<std::int32_t>(Le32(point + 16));
        cue.sample_offset = Le32(point + 20);
    }
    for (const ChunkPlace& chunkPlace : part.Layout().chunks) {
        if (chunkPlace.id == "LIST" && !cues.empty())
            ReadLabels(part.DataOf(chunkPlace), cues, part);
    }
    return cues;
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

// The desk's markers join the cue points the chunks hold, under ids of
// their own; one where a cue point already stands would only repeat it.
void AddDeskMarkers(std::vector<SF_CUE_POINT>& cues, const std::vector<DeskMarker>& markers)
{
    std::vector<SF_CUE_POINT> added;
    for (const DeskMarker& marker : markers) {
        const auto frame = static_cast<std::uint32_t>(marker.frame);
        if (std::any_of(cues.begin(), cues.end(),
                        [&](const SF_CUE_POINT& cue) { return cue.sample_offset == frame; }))
            continue;
        SF_CUE_POINT cue{};
        cue.indx = static_cast<std::int32_t>(added.size() + 1);
        cue.position = frame;
        std::memcpy(&cue.fcc_chunk, "data", 4);
        cue.sample_offset = frame;
        const std::string name(marker.name.utf8_str());
        const size_t length = std::min(name.size(), sizeof cue.name - 1);
        std::memcpy(cue.name, name.data(), length);
        cue.name[length] = '\0';
        added.push_back(cue);
    }
    AddCues(cues, added, 0);
}

void ReadFirstPart(MetadataChunks& part, RecordingMetadata& metadata)
{
    const std::string bext = part.Data("bext");
    metadata.broadcast = BroadcastOf(bext);
    if (!bext.empty() && !metadata.broadcast)
        part.Note("its bext chunk is too short to be a broadcast chunk");
    metadata.ixml = part.Data("iXML");
    // Writers pad the chunk with zero bytes.
    metadata.ixml.erase(metadata.ixml.find_last_not_of('\0') + 1);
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

// The stem's coding history: the recording's, and the line of the split.
StemBroadcast WithHistoryLine(const StemBroadcast& recording, const std::string& line)
{
    StemBroadcast broadcast = recording;
    std::string& history = broadcast.history;
    if (!history.empty() && history.back() != '\n')
        history += "\r\n";
    history += line + "\r\n";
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
std::string BroadcastDate(const SF_BROADCAST_INFO& broadcast)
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
    const SF_BROADCAST_INFO& broadcast = recording.broadcast->fields;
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
    const size_t history = stem.broadcast ? stem.broadcast->history.size() : 0;
    return static_cast<std::int64_t>(sizeof(BroadcastInfo) + history + stem.ixml.size() +
                                     cues.size() * (sizeof(SF_CUE_POINT) + 64));
}

// What libsndfile would put into the stem's header besides the format and
// the samples' own chunks.
std::int64_t HeaderChunkBytes(const StemFile& stem)
{
    std::int64_t bytes = static_cast<std::int64_t>(stem.ixml.size());
    if (stem.broadcast)
        bytes += kBextFieldBytes + stem.broadcast->history.size();
    if (!stem.cues.empty())
        bytes += 4 + stem.cues.size() * 24 + LabelList(stem.cues).size();
    return bytes;
}

void AppendLe16(std::string& bytes, std::uint32_t number)
{
    bytes += static_cast<char>(number & 0xFF);
    bytes += static_cast<char>(number >> 8 & 0xFF);
}

void AppendField(std::string& bytes, const char* field, size_t size)
{
    bytes.append(field, size);
}

// The broadcast chunk as libsndfile writes it, version 2 with the
// loudness fields, but with the whole coding history.
std::string BextBytes(const StemBroadcast& broadcast)
{
    const SF_BROADCAST_INFO& fields = broadcast.fields;
    std::string bytes;
    AppendField(bytes, fields.description, sizeof fields.description);
    AppendField(bytes, fields.originator, sizeof fields.originator);
    AppendField(bytes, fields.originator_reference, sizeof fields.originator_reference);
    AppendField(bytes, fields.origination_date, sizeof fields.origination_date);
    AppendField(bytes, fields.origination_time, sizeof fields.origination_time);
    AppendNumber(bytes, fields.time_reference_low);
    AppendNumber(bytes, fields.time_reference_high);
    AppendLe16(bytes, 2);
    AppendField(bytes, fields.umid, sizeof fields.umid);
    for (const std::int16_t loudness :
         {fields.loudness_value, fields.loudness_range, fields.max_true_peak_level,
          fields.max_momentary_loudness, fields.max_shortterm_loudness})
        AppendLe16(bytes, static_cast<std::uint16_t>(loudness));
    AppendField(bytes, fields.reserved, sizeof fields.reserved);
    return bytes + broadcast.history;
}

std::string CueChunk(const std::vector<SF_CUE_POINT>& cues)
{
    std::string bytes;
    AppendNumber(bytes, static_cast<std::uint32_t>(cues.size()));
    for (const SF_CUE_POINT& cue : cues) {
        AppendNumber(bytes, static_cast<std::uint32_t>(cue.indx));
        AppendNumber(bytes, cue.position);
        bytes.append(reinterpret_cast<const char*>(&cue.fcc_chunk), 4);
        AppendNumber(bytes, static_cast<std::uint32_t>(cue.chunk_start));
        AppendNumber(bytes, static_cast<std::uint32_t>(cue.block_start));
        AppendNumber(bytes, cue.sample_offset);
    }
    return bytes;
}
} // namespace

RecordingMetadata ReadRecordingMetadata(const std::vector<CheckedPart>& parts)
{
    RecordingMetadata metadata;
    metadata.parts = static_cast<int>(parts.size());
    std::int64_t framesBefore = 0;
    int sampleRate = 0;
    std::vector<wxString> paths;
    for (size_t part = 0; part < parts.size(); ++part) {
        const wxString& path = parts[part].path;
        paths.push_back(path);
        const wxULongLong size = wxFileName::GetSize(path);
        if (size != wxInvalidSize)
            metadata.fileBytes += static_cast<std::int64_t>(size.GetValue());
        MetadataChunks chunks(path, metadata);
        if (part == 0) {
            ReadFirstPart(chunks, metadata);
            sampleRate = parts[part].format.sampleRate;
        }
        AddCues(metadata.cues, CuesOf(chunks), framesBefore);
        framesBefore += parts[part].format.frames;
    }
    const DeskMarkers desk = ReadDeskMarkers(paths, framesBefore, sampleRate);
    if (!desk.problem.empty())
        metadata.notes.Add(desk.problem);
    AddDeskMarkers(metadata.cues, desk.markers);
    return metadata;
}

void KeepSpan(RecordingMetadata& recording, const FrameSpan& span)
{
    if (span.Whole())
        return;
    std::vector<SF_CUE_POINT> kept;
    for (SF_CUE_POINT cue : recording.cues) {
        const auto at = static_cast<std::int64_t>(cue.sample_offset);
        if (at < span.first || (span.end >= 0 && at >= span.end))
            continue;
        const auto moved = static_cast<std::uint32_t>(at - span.first);
        cue.position = static_cast<std::uint32_t>(cue.position - (cue.sample_offset - moved));
        cue.sample_offset = moved;
        kept.push_back(cue);
    }
    recording.cues = std::move(kept);
    if (recording.broadcast) {
        SF_BROADCAST_INFO& fields = recording.broadcast->fields;
        const std::uint64_t start = (static_cast<std::uint64_t>(fields.time_reference_high) << 32 |
                                     fields.time_reference_low) +
                                    static_cast<std::uint64_t>(span.first);
        fields.time_reference_low = static_cast<std::uint32_t>(start & 0xFFFFFFFFu);
        fields.time_reference_high = static_cast<std::uint32_t>(start >> 32);
    }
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

    const std::int64_t limit = kWavMostBytes - MetadataBytes(stem, recording.cues);
    const std::int64_t inputChannels = std::max(1, input.channels);
    const std::int64_t sampleBound =
        (recording.fileBytes * format.channels + inputChannels - 1) / inputChannels;
    if (!recording.cues.empty() && sampleBound <= limit) {
        stem.type = OutputType::Wav;
        stem.sampleByteLimit = limit;
        stem.cues = recording.cues;
    }
    stem.chunksAfterSamples = HeaderChunkBytes(stem) > kHeaderBytes ||
                              (stem.broadcast && stem.broadcast->history.size() > kHistoryBytes);
    return stem;
}

Problem WriteStemMetadata(SNDFILE* file, const StemFile& stem)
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
    if (stem.chunksAfterSamples)
        return {};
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
        return {};
    std::vector<unsigned char> cues = CueBytes(stem.cues);
    if (sf_command(file, SFC_SET_CUE, cues.data(), static_cast<int>(cues.size())) != SF_TRUE)
        return wxString("libsndfile refused its cue points");
    const std::string labels = LabelList(stem.cues);
    if (!labels.empty() && !AddChunk(file, "LIST", labels))
        return wxString("libsndfile refused the labels of its cue points");
    return {};
}

Problem AppendStemChunks(int descriptor, const StemFile& stem)
{
    if (!stem.chunksAfterSamples)
        return {};
    std::vector<RiffChunk> chunks;
    if (stem.broadcast)
        chunks.push_back({"bext", BextBytes(*stem.broadcast)});
    if (!stem.ixml.empty())
        chunks.push_back({"iXML", stem.ixml});
    if (!stem.cues.empty()) {
        chunks.push_back({"cue ", CueChunk(stem.cues)});
        const std::string labels = LabelList(stem.cues);
        if (!labels.empty())
            chunks.push_back({"LIST", labels});
    }
    return AppendChunks(descriptor, chunks);
}
