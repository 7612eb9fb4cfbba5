#pragma once

#include <wx/string.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <sndfile.h>
#include <string>
#include <utility>
#include <vector>

// Shows strings as text in test failures.
inline void PrintTo(const wxString& text, std::ostream* out)
{
    *out << '"' << text.utf8_str() << '"';
}

// A test name made of a case's description: letters and digits kept, the
// rest turned into underscores.
std::string CaseName(const char* description);

// Routes toolkit log messages to standard error and turns toolkit asserts
// into test failures, so nothing waits for a message box.
void InstallTestLogging();

// A fresh folder below the system's temporary folder, removed with its
// content when the object goes.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const wxString& Path() const { return path; }
    wxString operator/(const wxString& name) const;

private:
    wxString path;
};

void WriteTextFile(const wxString& path, const std::string& bytes);

// True under Wine, whose files lie on the Linux file system beneath it: a
// name there takes 255 bytes of UTF-8, not 255 UTF-16 units as on Windows'
// own file systems, and letter case is matched by Wine alone.
bool RunningUnderWine();

// A stand-in for SoX: a shell script with this body, named like SoX, in
// folder; only to make a run fail, hang or record its arguments.
void WriteStandInSox(const wxString& folder, const std::string& body);

// The reason a test of a stand-in SoX cannot run here: Windows starts no
// shell script as sox.exe. Empty where it runs.
inline const char* NoStandInSox()
{
#ifdef __WINDOWS__
    return "a stand-in SoX is a shell script, which Windows does not start as sox.exe";
#else
    return "";
#endif
}

// The reason a test of names made of bytes that are not UTF-8 cannot run
// here: Windows names are UTF-16 text. Empty where it runs.
inline const char* NoByteNames()
{
#ifdef __WINDOWS__
    return "names on Windows are UTF-16 text: none holds a byte that is not UTF-8";
#else
    return "";
#endif
}

// The bytes the system names a path by: as they are on Unix-like systems,
// the name's UTF-8 on Windows, whose names are UTF-16.
inline std::string PathBytes(const wxString& path)
{
#ifdef __WINDOWS__
    return std::string(path.utf8_str());
#else
    return std::string(path.fn_str());
#endif
}

// The text with each "/" as this system's separator, as the programs show
// the paths they name.
inline wxString Native(wxString text)
{
#ifdef __WINDOWS__
    text.Replace("/", "\\");
#endif
    return text;
}

// ASCII text in UTF-16 of either byte order, with or without a byte-order mark.
std::string Utf16(const std::string& ascii, bool littleEndian, bool byteOrderMark = true);

// The text with every temporary name a run makes written as
// .drelmark-XXXXXX.wav, so that command lines can be compared.
wxString MaskTempNames(const wxString& text);

// Every file directly in folder, hidden ones too, with its content: two
// snapshots compare equal when nothing was written, renamed or removed.
std::map<wxString, std::string> FolderSnapshot(const wxString& folder);

// The names of the files directly in folder, sorted.
std::vector<wxString> FileNamesIn(const wxString& folder);
std::string ReadTextFile(const wxString& path);
// Rewrites four bytes of a file in place with value, least significant first.
void OverwriteLe32(const wxString& path, size_t offset, std::uint32_t value);
bool FileExists(const wxString& path);
void MakeFolder(const wxString& path);

// Sample value that tells channel and part apart: channel * 1000 + part * 100
// + frame % 100. Fits 16-bit samples for up to 32 channels and 9 parts.
int TestSample(int channel, int part, int frame);

// Opens a sound file to read; null, with a failure naming it, when libsndfile
// cannot.
SNDFILE* OpenToRead(const wxString& path, SF_INFO& info);

// Writes a WAV file of the given channel count whose channel c (from 1)
// carries TestSample(c, part, frame), in the given libsndfile subtype.
void WriteTestWav(const wxString& path, int channels, int frames, int part = 0,
                  int subtype = SF_FORMAT_PCM_16, int sampleRate = 48000);

// The same samples in any format libsndfile writes (container and subtype).
void WriteTestSound(const wxString& path, int format, int channels, int frames, int part);

// WriteTestWav's 16-bit file with a Broadcast WAV chunk whose time reference
// (samples since midnight) says when its first sample was recorded.
void WriteBroadcastWav(const wxString& path, int channels, int frames, int part,
                       std::uint64_t timeReference);

// Writes a WAV file whose channel c (from 0) carries channels[c], full scale
// being 1: an integer type takes the nearest value within its range, a float
// type the value itself. A non-empty ixml is stored as the file's iXML chunk.
// Channels that tell themselves apart: channel c (from 1) at frame f holds
// (c * 100 + f % 50) 16-bit steps; those listed as silent hold nothing.
std::vector<std::vector<double>> DistinctChannels(int count, const std::vector<int>& silent,
                                                  int frames);

void WriteLevelsWav(const wxString& path, const std::vector<std::vector<double>>& channels,
                    int subtype, const std::string& ixml = std::string());

// An iXML document naming the tracks: channel (from 1) and name, in order.
std::string IxmlTrackList(const std::vector<std::pair<int, std::string>>& tracks);
// A marker a recorder sets, at a frame of its file, with its label.
struct TestMarker
{
    std::uint32_t frame = 0;
    std::string label; // none when empty
};

// What a multitrack recorder writes beside the samples of a Broadcast WAV
// file.
struct RecorderMetadata
{
    std::string description;
    std::string originator;
    std::string reference;
    std::string date; // yyyy-mm-dd
    std::string time; // hh:mm:ss
    std::uint64_t timeReference = 0;
    std::string codingHistory;
    std::string umid;                    // up to 64 bytes
    std::vector<std::string> trackNames; // none: no iXML chunk
    std::vector<TestMarker> markers;
};

// The iXML a recorder writes: a project, a note and a track list naming
// each channel of the file.
std::string RecorderIxml(const std::vector<std::string>& trackNames);

// WriteTestWav's file as a recorder writes it, through libsndfile: a bext
// chunk, an iXML chunk when there are track names, cue points and their
// labels in a LIST chunk of associated data.
void WriteRecorderWav(const wxString& path, int channels, int frames, int part,
                      const RecorderMetadata& metadata, int subtype = SF_FORMAT_PCM_16);

struct WavContent
{
    int channels = 0;
    int sampleRate = 0;
    int format = 0;
    std::vector<std::vector<int>> samples; // [channel][frame], as 16-bit values
};

// Reads a WAV file whole; fails the test when it cannot be read.
WavContent ReadWav(const wxString& path);

// The channel number carried by a TestSample value (0 for silence).
int ChannelOf(int sample);
int PartOf(int sample);

#include "core/StatusLog.h"

// A log that keeps its text, as the window's log control would.
class StringLog : public StatusLog
{
public:
    void LogReplace(const wxString& value) override { text = value; }
    void LogAppend(const wxString& value) override { text += value; }
    wxString text;
};

// A desk's marker file (SE_LOG.BIN) as public descriptions of it lay it out:
// seven words (session id, channels, rate, FAT date, chunks, markers,
// frames), 256 words of chunk sizes in samples, 101 words of marker frames,
// 24 reserved words, the session's name in 20 bytes, zeros up to 2048 bytes.
// countedMarkers is what its count says, which may lie.
std::string DeskMarkerFile(std::uint32_t rate, std::uint32_t channels, std::uint32_t frames,
                           const std::vector<std::uint32_t>& chunkFrames,
                           const std::vector<std::uint32_t>& markers, std::uint32_t countedMarkers);
