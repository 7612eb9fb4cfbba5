// The desk's marker file beside a session's chunks: markers come only from
// a sound file, each within the session, and a damaged file gives none but
// a sentence naming it.
//
// Input: the session's length in frames and its rate (two numbers apart by
// a blank), a newline, then the marker file's bytes.
#include "FuzzSupport.h"

#include "files/DeskMarkers.h"

#include <wx/filename.h>

#include <cstdint>
#include <sstream>
#include <string>

namespace {
void CheckMarkers(const DeskMarkers& found, const wxString& path, std::int64_t frames)
{
    FUZZ_REQUIRE(found.path == path);
    if (!found.problem.empty()) {
        FUZZ_REQUIRE(found.markers.empty());
        FUZZ_REQUIRE(found.problem.StartsWith(path + ": "));
        return;
    }
    FUZZ_REQUIRE(found.markers.size() <= 100);
    for (size_t i = 0; i < found.markers.size(); ++i) {
        FUZZ_REQUIRE(found.markers[i].frame >= 0 && found.markers[i].frame <= frames);
        FUZZ_REQUIRE(found.markers[i].name == wxString::Format("Marker %zu", i + 1));
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const FirstLine input = SplitFirstLine(std::string(reinterpret_cast<const char*>(data), size));
    std::istringstream numbers(input.line);
    long long frames = 0;
    int rate = 0;
    if (!(numbers >> frames >> rate) || frames < 0)
        return 0;

    FuzzFolder();
    const wxString path = FuzzFile("SE_LOG.BIN", input.rest);
    const DeskMarkers fromBytes = ReadDeskMarkerBytes(path, input.rest, frames, rate);
    CheckMarkers(fromBytes, path, frames);

    // Found beside a session's first chunk, the file reads as its bytes do.
    const wxString chunk = wxFileName(wxFileName(path).GetPath(), "00000001.WAV").GetFullPath();
    const DeskMarkers beside = ReadDeskMarkers({chunk}, frames, rate);
    FUZZ_REQUIRE(wxFileName(beside.path).GetFullName() == "SE_LOG.BIN");
    CheckMarkers(beside, beside.path, frames);
    if (input.rest.size() <= 64 * 1024) {
        FUZZ_REQUIRE(beside.problem.empty() == fromBytes.problem.empty());
        FUZZ_REQUIRE(beside.markers.size() == fromBytes.markers.size());
    }
    return 0;
}
