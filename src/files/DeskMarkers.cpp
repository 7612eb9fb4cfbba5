#include "files/DeskMarkers.h"

#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <algorithm>

namespace {
// The marker file's layout, as public descriptions of the file give it:
// little-endian 32-bit words, 2048 bytes in all.
//   0x000  the session's id        0x010  its number of chunks ("takes")
//   0x004  its channel count       0x014  its number of markers, up to 100
//   0x008  its rate                0x018  its length in frames
//   0x00C  its date (FAT format)   0x01C  each chunk's size in samples, 256 words
//   0x41C  each marker's frame from the session's start, 101 words: the
//          word after the last marker is zero
//   0x610  the session's name, 20 bytes ending in zero
// Only the words up to the marker table are read.
constexpr size_t kRateAt = 0x008;
constexpr size_t kCountAt = 0x014;
constexpr size_t kLengthAt = 0x018;
constexpr size_t kMarkersAt = 0x41C;
constexpr std::uint32_t kMostMarkers = 100;
constexpr size_t kTableEnd = kMarkersAt + 4 * (kMostMarkers + 1);
// Larger than any such file: a file this large is not one.
constexpr std::int64_t kLargestFile = 64 << 10;

std::uint32_t WordAt(const std::string& bytes, size_t at)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t(b[3]) << 24;
}

bool OnlyDigits(const wxString& text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](wxUniChar c) { return c >= '0' && c <= '9'; });
}

// The marker file in folder, in whatever letter case the card gives it.
wxString MarkerFileIn(const wxString& folder)
{
    wxLogNull quiet;
    wxDir dir(folder);
    wxString name;
    if (!dir.IsOpened())
        return wxString();
    for (bool found = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES); found;
         found = dir.GetNext(&name)) {
        if (name.CmpNoCase(kDeskMarkerFile) == 0)
            return wxFileName(folder, name).GetFullPath();
    }
    return wxString();
}

DeskMarkers Damaged(DeskMarkers markers, const wxString& why)
{
    markers.markers.clear();
    markers.problem = markers.path + ": " + why + "; the stems go without its markers";
    return markers;
}
} // namespace

DeskMarkers ReadDeskMarkerBytes(const wxString& path, const std::string& bytes,
                                std::int64_t sessionFrames, int sampleRate)
{
    DeskMarkers found;
    found.path = path;
    if (bytes.size() < kTableEnd)
        return Damaged(
            found, wxString::Format("holds %zu bytes, too few for its marker table", bytes.size()));
    const std::uint32_t count = WordAt(bytes, kCountAt);
    if (count > kMostMarkers)
        return Damaged(found,
                       wxString::Format("counts %u markers, more than the %u it has room for",
                                        count, kMostMarkers));
    const std::uint32_t rate = WordAt(bytes, kRateAt);
    if (rate != static_cast<std::uint32_t>(sampleRate))
        return Damaged(found, wxString::Format("is of a session at %u Hz, its chunks are at %d Hz",
                                               rate, sampleRate));
    // Chunks cut short by a pulled card hold less than the file counts;
    // markers past what they hold have nothing to mark.
    const std::int64_t length = std::min<std::int64_t>(WordAt(bytes, kLengthAt), sessionFrames);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t frame = WordAt(bytes, kMarkersAt + 4 * i);
        if (frame > length)
            return Damaged(found,
                           wxString::Format("its marker %u lies at frame %u, past the session's "
                                            "%lld frames",
                                            i + 1, frame, static_cast<long long>(length)));
        found.markers.push_back({frame, wxString::Format("Marker %u", i + 1)});
    }
    return found;
}

DeskMarkers ReadDeskMarkers(const std::vector<wxString>& partPaths, std::int64_t sessionFrames,
                            int sampleRate)
{
    if (partPaths.empty() || !OnlyDigits(wxFileName(partPaths[0]).GetName()))
        return DeskMarkers();
    const wxString path = MarkerFileIn(wxFileName(partPaths[0]).GetPath(wxPATH_GET_VOLUME));
    if (path.empty())
        return DeskMarkers();
    DeskMarkers found;
    found.path = path;
    wxLogNull quiet;
    wxFFile file(path, "rb");
    const wxFileOffset size = file.IsOpened() ? file.Length() : -1;
    if (size < 0)
        return Damaged(found, "cannot be read");
    if (size > kLargestFile)
        return Damaged(found, wxString::Format("holds %lld bytes, more than a marker file does",
                                               static_cast<long long>(size)));
    std::string bytes(static_cast<size_t>(size), '\0');
    if (file.Read(bytes.data(), bytes.size()) != bytes.size())
        return Damaged(found, "cannot be read");
    return ReadDeskMarkerBytes(path, bytes, sessionFrames, sampleRate);
}
