#include "TestSupport.h"

#include "files/SoundPath.h"

#include <wx/regex.h>

#ifdef __WINDOWS__
#include "platform/Platform.h"

#include <random>
#else
#include <sys/stat.h>
#endif

#include <cstdlib>

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#ifdef __WINDOWS__
#include <windows.h>
#endif

bool RunningUnderWine()
{
#ifdef __WINDOWS__
    const HMODULE system = GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports this function and the one in Windows does not.
    return system && GetProcAddress(system, "wine_get_version");
#else
    return false;
#endif
}

namespace {
// A failed toolkit check becomes a test failure with its place and condition, and the test goes
// on.
void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg)
{
    ADD_FAILURE() << "toolkit assert in " << func << " (" << file << ":" << line << "): " << cond
                  << " " << msg;
}
} // namespace

// Google Test takes only letters, digits and underscores in the names of parameterised cases. Each
// other byte becomes one underscore, so "two files, 24-bit" gives "two_files__24_bit".
// Descriptions that differ only in such bytes, like "a-b" and "a b", end up with the same name.
std::string CaseName(const char* description)
{
    std::string name;
    for (const char* p = description; *p; ++p)
        name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

void InstallTestLogging()
{
    // SetActiveTarget hands back the previous target, which then belongs to the caller; the
    // toolkit owns the new one.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxSetAssertHandler(FailOnAssert);
}

TempFolder::TempFolder()
{
#ifdef __WINDOWS__
    // No mkdtemp: a random name, made by a call that fails when it exists.
    static std::mt19937 random{std::random_device{}()};
    const wxString base = wxFileName::GetTempDir();
    // An empty path means that no folder has been made yet; it ends the loop as soon as one has,
    // and marks the failure after 100 names.
    for (int attempt = 0; attempt < 100 && path.empty(); ++attempt) {
        const wxString candidate =
            base + "\\drelmark-test-" + wxString::Format("%08x", static_cast<unsigned>(random()));
        if (wxMkdir(candidate))
            path = candidate;
    }
    if (path.empty())
        ADD_FAILURE() << "cannot make a temporary folder in " << base;
#else
    // An empty TMPDIR counts as unset; taken as it is, it would put the folder at the root.
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/drelmark-test-XXXXXX";
    // mkdtemp writes the final name over the X's and returns a pointer into pattern, so pattern
    // must live until path has its copy.
    const char* made = mkdtemp(pattern.data());
    if (!made)
        ADD_FAILURE() << "cannot make a temporary folder in " << pattern;
    path = wxString::FromUTF8(made ? made : "/tmp");
#endif
}

TempFolder::~TempFolder()
{
    wxFileName::Rmdir(path, wxPATH_RMDIR_RECURSIVE);
}

wxString TempFolder::operator/(const wxString& name) const
{
#ifdef __WINDOWS__
    // Spelt with backslashes, as the programs spell the paths they show.
    wxString native = name;
    native.Replace("/", "\\");
    return path + "\\" + native;
#else
    return path + "/" + name;
#endif
}

void WriteTextFile(const wxString& path, const std::string& bytes)
{
    // Binary mode writes the bytes as given; in text mode Windows would turn each LF into CR LF.
    std::ofstream out(path.fn_str(), std::ios::binary);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
}

std::map<wxString, std::string> FolderSnapshot(const wxString& folder)
{
    // The map sorts by name, so two snapshots compare equal whatever order the file system lists
    // its entries in. Subfolders are not listed.
    std::map<wxString, std::string> files;
    wxDir dir(folder);
    wxString name;
    for (bool found = dir.GetFirst(&name, "", wxDIR_FILES | wxDIR_HIDDEN); found;
         found = dir.GetNext(&name)) {
        // A pipe would block the read; links are told by where they lead.
        const wxString path = folder + "/" + name;
#ifdef __WINDOWS__
        const bool link = Platform::IsLink(path);
        const bool regular = !link && wxFileExists(path);
#else
        struct stat status;
        // lstat looks at the entry itself, where stat would follow a link and hide that it is one.
        // An entry that has vanished since the listing is left out.
        if (lstat(path.fn_str(), &status) != 0)
            continue;
        const bool link = S_ISLNK(status.st_mode);
        const bool regular = S_ISREG(status.st_mode);
#endif
        if (link)
            files[name] = "link to " + std::string(wxFileName(path).GetFullPath().utf8_str()) +
                          ReadTextFile(path);
        else if (regular)
            files[name] = ReadTextFile(path);
        else
            files[name] = "not a regular file";
    }
    return files;
}

std::vector<wxString> FileNamesIn(const wxString& folder)
{
    std::vector<wxString> names;
    for (const auto& file : FolderSnapshot(folder))
        names.push_back(file.first);
    return names;
}

// A file that cannot be opened reads as empty, so a missing file and an empty one look alike here;
// FileExists tells them apart.
std::string ReadTextFile(const wxString& path)
{
    std::ifstream in(path.fn_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void OverwriteLe32(const wxString& path, size_t offset, std::uint32_t value)
{
    // Opening for reading and writing keeps the existing content, where writing alone would empty
    // the file. A missing file is not created, and the check at the end then fails.
    std::fstream file(path.fn_str(), std::ios::in | std::ios::out | std::ios::binary);
    // The low byte comes first whatever the machine's own order: 0x01020304 is written as 04 03 02
    // 01.
    const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8),
                           static_cast<char>(value >> 16), static_cast<char>(value >> 24)};
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(bytes, 4);
    ASSERT_TRUE(file.good()) << path;
}

bool FileExists(const wxString& path)
{
    return wxFileName::FileExists(path);
}

void MakeFolder(const wxString& path)
{
    // The flag makes missing parent folders too and accepts a folder that already exists.
    ASSERT_TRUE(wxFileName::Mkdir(path, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL)) << path;
}

// Packs three numbers into one sample: channel 2, part 3, frame 145 gives 2000 + 300 + 45 = 2345.
// The part must stay within 0 to 9 or it runs into the channel, and the frame repeats after 100.
// Channel 31 is the last whose values all fit a 16-bit sample, since 31999 does and 32999 does
// not.
int TestSample(int channel, int part, int frame)
{
    return channel * 1000 + part * 100 + frame % 100;
}

int ChannelOf(int sample)
{
    return sample / 1000;
}

// The channel is taken off first: 2345 leaves 345, which gives part 3. Like ChannelOf, it needs
// the sample to have come through unchanged.
int PartOf(int sample)
{
    return sample % 1000 / 100;
}

namespace {
// format: libsndfile's whole format word; a subtype alone makes a WAV file.
void WriteWav(const wxString& path, int channels, int frames, int part, int format, int sampleRate,
              const std::function<void(SNDFILE*)>& addMetadata)
{
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = sampleRate;
    info.format = (format & SF_FORMAT_TYPEMASK) ? format : SF_FORMAT_WAV | format;
    SNDFILE* file = OpenSoundPath(path, SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    if (addMetadata)
        addMetadata(file);
    std::vector<short> data(static_cast<size_t>(channels) * frames);
    // Samples are interleaved frame by frame. In a stereo file, frame 5 of the second channel lies
    // at 5 * 2 + 1 = 11 and, for part 0, holds 2005, as TestSample counts channels from 1.
    for (int f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c)
            data[static_cast<size_t>(f) * channels + c] =
                static_cast<short>(TestSample(c + 1, part, f));
    }
    sf_writef_short(file, data.data(), frames);
    sf_close(file);
}

void SetBroadcastInfo(SNDFILE* file, const SF_BROADCAST_INFO& broadcast)
{
    // sf_command takes a pointer to writable data, so it gets a copy of the constant structure.
    SF_BROADCAST_INFO copy = broadcast;
    EXPECT_EQ(sf_command(file, SFC_SET_BROADCAST_INFO, &copy, sizeof copy), SF_TRUE);
}

// Text longer than the field is cut. No closing zero is added: shorter text relies on the field
// having been zeroed before, and text of full length fills it to the last byte.
void CopyField(char* field, size_t size, const std::string& text)
{
    std::memcpy(field, text.data(), std::min(size, text.size()));
}

// Low byte first, as RIFF files store numbers: 258 becomes 02 01 00 00.
void AppendNumber(std::string& bytes, std::uint32_t number)
{
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>(number >> (8 * i));
}

// The id must have exactly four characters, as its size is fixed below. The data is taken by value
// because the chunk structure wants a writable pointer.
void AddChunk(SNDFILE* file, const char* id, std::string data)
{
    SF_CHUNK_INFO chunk{};
    std::strcpy(chunk.id, id);
    chunk.id_size = 4;
    chunk.datalen = static_cast<unsigned>(data.size());
    chunk.data = data.data();
    EXPECT_EQ(sf_set_chunk(file, &chunk), SF_ERR_NO_ERROR) << id;
}

// Positions go into the cue points and names into a separate LIST chunk. The two are matched by
// the cue number, which counts from 1 in both. SF_CUES has room for 100 points, so no more markers
// than that may be passed.
void AddMarkers(SNDFILE* file, const std::vector<TestMarker>& markers)
{
    SF_CUES cues{};
    cues.cue_count = static_cast<std::uint32_t>(markers.size());
    std::string labels = "adtl";
    for (size_t i = 0; i < markers.size(); ++i) {
        SF_CUE_POINT& cue = cues.cue_points[i];
        cue.indx = static_cast<std::int32_t>(i + 1);
        cue.position = markers[i].frame;
        cue.fcc_chunk = 0x61746164; // "data"
        cue.sample_offset = markers[i].frame;
        if (markers[i].label.empty())
            continue;
        // libsndfile pads the chunks it writes to four bytes, then reads the
        // padding of a LIST chunk as another entry: each label fills its four.
        std::string text = markers[i].label + '\0';
        // "Intro" with its closing zero has 6 bytes and gets 2 more. The size written next is then
        // 4 + 8 = 12, the 4 being the cue number that stands before the text. A length already
        // divisible by four gets nothing.
        text.append((4 - text.size() % 4) % 4, '\0');
        labels += "labl";
        AppendNumber(labels, static_cast<std::uint32_t>(4 + text.size()));
        AppendNumber(labels, static_cast<std::uint32_t>(i + 1));
        labels += text;
    }
    EXPECT_EQ(sf_command(file, SFC_SET_CUE, &cues, sizeof cues), SF_TRUE);
    // The text starts out as the four bytes "adtl", so anything longer means that at least one
    // marker had a label.
    if (labels.size() > 4)
        AddChunk(file, "LIST", labels);
}
} // namespace

void WriteTestWav(const wxString& path, int channels, int frames, int part, int subtype,
                  int sampleRate)
{
    WriteWav(path, channels, frames, part, subtype, sampleRate, nullptr);
}

void WriteTestSound(const wxString& path, int format, int channels, int frames, int part)
{
    WriteWav(path, channels, frames, part, format, 48000, nullptr);
}

void WriteBroadcastWav(const wxString& path, int channels, int frames, int part,
                       std::uint64_t timeReference)
{
    SF_BROADCAST_INFO broadcast{};
    // The 64-bit count is split into two halves: 0x100000005 gives 5 in the low one and 1 in the
    // high one.
    broadcast.time_reference_low = static_cast<std::uint32_t>(timeReference);
    broadcast.time_reference_high = static_cast<std::uint32_t>(timeReference >> 32);
    WriteWav(path, channels, frames, part, SF_FORMAT_PCM_16, 48000,
             [&](SNDFILE* file) { SetBroadcastInfo(file, broadcast); });
}

// Track names go in as given, so a name with & or < must arrive already escaped. Both indexes
// count from 1 in the order of the names.
std::string RecorderIxml(const std::vector<std::string>& trackNames)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML>\n"
                      "\t<IXML_VERSION>1.61</IXML_VERSION>\n\t<PROJECT>Gig</PROJECT>\n"
                      "\t<NOTE>Soundcheck &amp; show</NOTE>\n\t<TRACK_LIST>\n"
                      "\t\t<TRACK_COUNT>" +
                      std::to_string(trackNames.size()) + "</TRACK_COUNT>\n";
    for (size_t i = 0; i < trackNames.size(); ++i) {
        const std::string index = std::to_string(i + 1);
        xml += "\t\t<TRACK>\n\t\t\t<CHANNEL_INDEX>" + index +
               "</CHANNEL_INDEX>\n\t\t\t<INTERLEAVE_INDEX>" + index +
               "</INTERLEAVE_INDEX>\n\t\t\t<NAME>" + trackNames[i] +
               "</NAME>\n\t\t\t<FUNCTION>INPUT</FUNCTION>\n\t\t</TRACK>\n";
    }
    return xml + "\t</TRACK_LIST>\n</BWFXML>\n";
}

void WriteRecorderWav(const wxString& path, int channels, int frames, int part,
                      const RecorderMetadata& metadata, int subtype)
{
    SF_BROADCAST_INFO broadcast{};
    CopyField(broadcast.description, sizeof broadcast.description, metadata.description);
    CopyField(broadcast.originator, sizeof broadcast.originator, metadata.originator);
    CopyField(broadcast.originator_reference, sizeof broadcast.originator_reference,
              metadata.reference);
    CopyField(broadcast.origination_date, sizeof broadcast.origination_date, metadata.date);
    CopyField(broadcast.origination_time, sizeof broadcast.origination_time, metadata.time);
    broadcast.time_reference_low = static_cast<std::uint32_t>(metadata.timeReference);
    broadcast.time_reference_high = static_cast<std::uint32_t>(metadata.timeReference >> 32);
    CopyField(broadcast.umid, sizeof broadcast.umid, metadata.umid);
    broadcast.loudness_value = -2300;
    broadcast.max_true_peak_level = -100;
    // One byte less than the field leaves a closing zero in the zeroed structure, even for a text
    // that is too long.
    CopyField(broadcast.coding_history, sizeof broadcast.coding_history - 1,
              metadata.codingHistory);
    broadcast.coding_history_size = static_cast<std::uint32_t>(metadata.codingHistory.size());
    // The function captures by reference, which holds because WriteWav calls it before returning.
    WriteWav(path, channels, frames, part, subtype, 48000, [&](SNDFILE* file) {
        SetBroadcastInfo(file, broadcast);
        if (!metadata.trackNames.empty())
            AddChunk(file, "iXML", RecorderIxml(metadata.trackNames));
        if (!metadata.markers.empty())
            AddMarkers(file, metadata.markers);
    });
}

// Writes levels chosen by the test, one inner list per channel, with 1.0 as full scale. The first
// channel sets the number of frames, so the others must have at least as many.
void WriteLevelsWav(const wxString& path, const std::vector<std::vector<double>>& channels,
                    int subtype, const std::string& ixml)
{
    SF_INFO info{};
    info.channels = static_cast<int>(channels.size());
    info.samplerate = 48000;
    info.format = SF_FORMAT_WAV | subtype;
    SNDFILE* file = OpenSoundPath(path, SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    std::string chunkText = ixml;
    SF_CHUNK_INFO chunk{};
    if (!ixml.empty()) {
        std::copy_n("iXML", 4, chunk.id);
        chunk.id_size = 4;
        chunk.datalen = static_cast<unsigned>(chunkText.size());
        chunk.data = chunkText.data();
        EXPECT_EQ(sf_set_chunk(file, &chunk), SF_ERR_NO_ERROR) << sf_strerror(file);
    }
    const size_t frames = channels.empty() ? 0 : channels[0].size();
    const bool isFloat = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
    std::vector<double> floats;
    std::vector<int> integers;
    for (size_t f = 0; f < frames; ++f) {
        for (const std::vector<double>& channel : channels) {
            // Integer samples go through libsndfile's 32-bit calls, which
            // keep the top bits of the value for shorter types.
            const double scaled = std::round(channel[f] * 2147483648.0);
            floats.push_back(channel[f]);
            // 1.0 scales to 2147483648, one more than an int holds, and is clamped; -1.0 fits
            // exactly. 0.5 gives 1073741824, of which a 16-bit file keeps 16384.
            integers.push_back(static_cast<int>(std::clamp(scaled, -2147483648.0, 2147483647.0)));
        }
    }
    // Floating-point files get the values directly, so a level above 1.0 is not clamped there.
    const sf_count_t written =
        isFloat ? sf_writef_double(file, floats.data(), static_cast<sf_count_t>(frames))
                : sf_writef_int(file, integers.data(), static_cast<sf_count_t>(frames));
    EXPECT_EQ(written, static_cast<sf_count_t>(frames)) << path;
    EXPECT_EQ(sf_close(file), 0) << path;
}

// The caller gives the channel numbers, so a list may skip, repeat or reorder them, which
// RecorderIxml cannot. The count is the number of entries, not the highest channel.
std::string IxmlTrackList(const std::vector<std::pair<int, std::string>>& tracks)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML>\n"
                      "<IXML_VERSION>1.61</IXML_VERSION>\n<TRACK_LIST>\n";
    xml += "<TRACK_COUNT>" + std::to_string(tracks.size()) + "</TRACK_COUNT>\n";
    for (const auto& [channel, name] : tracks) {
        xml += "<TRACK><CHANNEL_INDEX>" + std::to_string(channel) + "</CHANNEL_INDEX>";
        xml += "<INTERLEAVE_INDEX>" + std::to_string(channel) + "</INTERLEAVE_INDEX>";
        xml += "<NAME>" + name + "</NAME></TRACK>\n";
    }
    return xml + "</TRACK_LIST>\n</BWFXML>\n";
}

// The caller must pass a zeroed info, as libsndfile expects for reading, and closes the returned
// file with sf_close. After a failure, which is reported here, the result is null.
SNDFILE* OpenToRead(const wxString& path, SF_INFO& info)
{
    SNDFILE* file = OpenSoundPath(path, SFM_READ, &info);
    if (!file)
        ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror(nullptr);
    return file;
}

WavContent ReadWav(const wxString& path)
{
    WavContent content;
    SF_INFO info{};
    SNDFILE* file = OpenToRead(path, info);
    if (!file)
        return content;
    content.channels = info.channels;
    content.sampleRate = info.samplerate;
    content.format = info.format;
    std::vector<short> data(static_cast<size_t>(info.channels) * info.frames);
    // libsndfile converts to 16 bits whatever the file holds, so integer samples of more bits lose
    // their lower ones.
    sf_readf_short(file, data.data(), info.frames);
    sf_close(file);
    content.samples.assign(info.channels, std::vector<int>(info.frames));
    for (sf_count_t f = 0; f < info.frames; ++f) {
        // Undoes the interleaving into one list per channel: in a stereo file, data[11] goes to
        // samples[1][5].
        for (int c = 0; c < info.channels; ++c)
            content.samples[c][f] = data[static_cast<size_t>(f) * info.channels + c];
    }
    return content;
}

// The six random characters differ on each run; masked, ".drelmark-a1B2c3.wav" becomes a fixed
// text a test can compare. A name with more or fewer characters there stays as it is.
wxString MaskTempNames(const wxString& text)
{
    wxString masked = text;
    wxRegEx("\\.drelmark-[A-Za-z0-9]{6}\\.wav", wxRE_ADVANCED)
        .ReplaceAll(&masked, ".drelmark-XXXXXX.wav");
    return masked;
}

void WriteStandInSox(const wxString& folder, const std::string& body)
{
    MakeFolder(folder);
    const wxString script = folder + "/sox";
    // The interpreter line is added here, so body holds only shell commands. The execute
    // permission set next is what lets the script be started like a program.
    WriteTextFile(script, "#!/bin/sh\n" + body);
    EXPECT_TRUE(wxFileName(script).SetPermissions(wxPOSIX_USER_READ | wxPOSIX_USER_WRITE |
                                                  wxPOSIX_USER_EXECUTE));
}

// Each character becomes one two-byte unit with a zero high byte, which is right for ASCII only:
// "A" gives 41 00 in little-endian order and 00 41 in big-endian.
std::string Utf16(const std::string& ascii, bool littleEndian, bool byteOrderMark)
{
    std::string out;
    if (byteOrderMark)
        out = littleEndian ? std::string("\xFF\xFE", 2) : std::string("\xFE\xFF", 2);
    for (char c : ascii)
        out += littleEndian ? std::string{c, '\0'} : std::string{'\0', c};
    return out;
}

namespace {
void AppendWord(std::string& bytes, std::uint32_t word)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes += static_cast<char>(word >> shift & 0xFF);
}
} // namespace

// Builds a file of exactly 2048 bytes from 32-bit words, low byte first: 7 header words, tables of
// 256 and 101 words, 96 zero bytes, then a name and padding. countedMarkers goes into the header
// as given, so a test can state a count that differs from the markers listed.
std::string DeskMarkerFile(std::uint32_t rate, std::uint32_t channels, std::uint32_t frames,
                           const std::vector<std::uint32_t>& chunkFrames,
                           const std::vector<std::uint32_t>& markers, std::uint32_t countedMarkers)
{
    std::string bytes;
    for (std::uint32_t word :
         {0x4B2C1A05u, channels, rate, 0x4B2C1A05u, static_cast<std::uint32_t>(chunkFrames.size()),
          countedMarkers, frames})
        AppendWord(bytes, word);
    // The table has a fixed length, with zeros after the last chunk. Its entries count samples
    // over all channels: 1000 frames of 32 channels are stored as 32000.
    for (size_t i = 0; i < 256; ++i)
        AppendWord(bytes, i < chunkFrames.size() ? chunkFrames[i] * channels : 0);
    for (size_t i = 0; i < 101; ++i)
        AppendWord(bytes, i < markers.size() ? markers[i] : 0);
    bytes.append(24 * 4, '\0');
    // The explicit length takes in the zero after the six letters.
    bytes += std::string("Friday\0", 7);
    bytes.resize(2048, '\0');
    return bytes;
}

// Gives each channel a range of its own, so that a mix-up shows in the values: channel 3 runs from
// 300 to 349, divided by 32768. A 16-bit file holds these steps exactly, and frame 60 of channel 3
// reads back as 310. The numbers in silent count from 1, and those channels stay at zero, a value
// the others never take.
std::vector<std::vector<double>> DistinctChannels(int count, const std::vector<int>& silent,
                                                  int frames)
{
    std::vector<std::vector<double>> channels(count, std::vector<double>(frames, 0.0));
    for (int c = 1; c <= count; ++c) {
        if (std::find(silent.begin(), silent.end(), c) != silent.end())
            continue;
        for (int f = 0; f < frames; ++f)
            channels[c - 1][f] = (c * 100 + f % 50) / 32768.0;
    }
    return channels;
}
