// The iXML of a recording, rewritten for a stem: everything outside the
// track list stays as it was, and the new list counts the stem's channels.
//
// Input: the stem's channels (numbers apart by blanks), a newline, the
// stem's name, a newline, then the recording's iXML.
#include "FuzzSupport.h"

#include "engine/IxmlTracks.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {
constexpr size_t npos = std::string::npos;

// Where the stem's list goes: the recording's TRACK_LIST element, its empty
// tag, or before the root's end.
struct ListPlace
{
    size_t begin = npos;
    size_t end = npos;
};

ListPlace ListIn(const std::string& text)
{
    const size_t open = text.find("<TRACK_LIST>");
    if (open != npos) {
        const size_t close = text.find("</TRACK_LIST>", open + 12);
        if (close != npos)
            return {open, close + 13};
    }
    const size_t empty = text.find("<TRACK_LIST/>");
    if (empty != npos)
        return {empty, empty + 13};
    const size_t root = text.rfind("</BWFXML>");
    return {root, root};
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    FuzzFolder(); // sets up the toolkit
    const FirstLine first = SplitFirstLine(std::string(reinterpret_cast<const char*>(data), size));
    const FirstLine second = SplitFirstLine(first.rest);
    std::vector<int> channels;
    std::istringstream numbers(first.line);
    for (int channel = 0; channels.size() < 64 && numbers >> channel;)
        channels.push_back(channel);
    const wxString stemName = wxString::FromUTF8(second.line);
    const std::string& recording = second.rest;

    const std::string stem = StemIxml(recording, channels, stemName);
    if (recording.rfind("</BWFXML>") == npos) {
        FUZZ_REQUIRE(stem.empty());
        return 0;
    }
    const ListPlace place = ListIn(recording);
    const size_t kept = recording.size() - (place.end - place.begin);
    FUZZ_REQUIRE(stem.size() > kept);
    const size_t listBytes = stem.size() - kept;
    FUZZ_REQUIRE(stem.compare(0, place.begin, recording, 0, place.begin) == 0);
    FUZZ_REQUIRE(stem.compare(place.begin + listBytes, npos, recording, place.end, npos) == 0);
    std::string list = stem.substr(place.begin, listBytes);
    if (place.begin == place.end) {
        FUZZ_REQUIRE(list.back() == '\n');
        list.pop_back();
    }
    FUZZ_REQUIRE(list.compare(0, 12, "<TRACK_LIST>") == 0);
    FUZZ_REQUIRE(list.size() >= 25 && list.compare(list.size() - 13, 13, "</TRACK_LIST>") == 0);
    FUZZ_REQUIRE(list.find("<TRACK_COUNT>" + std::to_string(channels.size()) + "</TRACK_COUNT>") !=
                 npos);
    return 0;
}
