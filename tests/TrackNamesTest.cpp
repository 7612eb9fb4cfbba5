/*
 * Checks how track names go from iXML to the names of profile entries, in the two steps
 * ParseTrackNames and EntryNames. The first maps channel numbers to names from texts that range
 * from well formed to cut short. The second turns such a map into one clean, unique name per
 * channel, with "Channel N" where no usable name is left. A third group passes EntryNames a
 * NameRoom as well, which reserves names and limits their length.
 */
#include "core/TrackNames.h"
#include "TestSupport.h"

#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {
// An iXML text and the names it should give, keyed by channel counted from 1. A channel without a
// name is absent from the map.
struct ParseCase
{
    const char* name;
    std::string ixml;
    std::map<int, wxString> expected;
};

void PrintTo(const ParseCase& c, std::ostream* out)
{
    *out << c.name;
}

// The interleave index decides the key where there is one: channel index 5 with interleave 1 gives
// channel 1. A track without it falls back to the channel index, as 7 does. In the Latin-1 case
// the byte FC is not valid UTF-8, yet must be read as a letter. Text that stops inside a name
// still gives what was there.
const ParseCase kParseCases[] = {
    {"a recorder's track list",
     IxmlTrackList({{1, "Kick"}, {2, "Snare"}, {8, "Tom 3"}}),
     {{1, "Kick"}, {2, "Snare"}, {8, "Tom 3"}}},
    {"the place in the file counts, not the recorder's track",
     "<BWFXML><TRACK_LIST><TRACK><CHANNEL_INDEX>5</CHANNEL_INDEX>"
     "<INTERLEAVE_INDEX>1</INTERLEAVE_INDEX><NAME>Boom</NAME></TRACK>"
     "<TRACK><CHANNEL_INDEX>7</CHANNEL_INDEX><NAME>Lav</NAME></TRACK></TRACK_LIST></BWFXML>",
     {{1, "Boom"}, {7, "Lav"}}},
    {"tags in lower case, with blanks and attributes",
     "<bwfxml><track_list>\n  <track id=\"a\">\n    <channel_index> 2 </channel_index>\n"
     "    <name >Bass DI</name>\n  </track>\n</track_list></bwfxml>",
     {{2, "Bass DI"}}},
    {"entities, character references and CDATA",
     "<TRACK_LIST><TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX><NAME>Vox &amp; Keys &#x263A;</NAME>"
     "</TRACK><TRACK><CHANNEL_INDEX>2</CHANNEL_INDEX><NAME><![CDATA[<Gtr> & Co]]></NAME>"
     "</TRACK></TRACK_LIST>",
     {{1, wxString::FromUTF8("Vox & Keys \xE2\x98\xBA")}, {2, "<Gtr> & Co"}}},
    {"tracks without a usable index or a name are left out",
     "<TRACK_LIST><TRACK><NAME>Nowhere</NAME></TRACK>"
     "<TRACK><CHANNEL_INDEX>x</CHANNEL_INDEX><NAME>Bad</NAME></TRACK>"
     "<TRACK><CHANNEL_INDEX>0</CHANNEL_INDEX><NAME>Zero</NAME></TRACK>"
     "<TRACK><CHANNEL_INDEX>3</CHANNEL_INDEX></TRACK>"
     "<TRACK><CHANNEL_INDEX>4</CHANNEL_INDEX><NAME>  </NAME></TRACK>"
     "<TRACK><CHANNEL_INDEX>5</CHANNEL_INDEX><NAME/></TRACK>"
     "<TRACK><CHANNEL_INDEX>6</CHANNEL_INDEX><NAME>Kept</NAME></TRACK></TRACK_LIST>",
     {{6, "Kept"}}},
    {"the first name of a channel counts",
     "<TRACK_LIST><TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX><NAME>First</NAME></TRACK>"
     "<TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX><NAME>Second</NAME></TRACK></TRACK_LIST>",
     {{1, "First"}}},
    {"a name outside a track is no track name",
     "<BWFXML><PROJECT>Gig</PROJECT><NAME>Scene</NAME><TRACK_LIST>"
     "<TRACK_COUNT>1</TRACK_COUNT></TRACK_LIST></BWFXML>",
     {}},
    {"Latin-1 text",
     "<TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX><NAME>B\xFChne</NAME></TRACK>",
     {{1, wxString::FromUTF8("B\xC3\xBChne")}}},
    {"a document cut off inside a name",
     "<TRACK_LIST><TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX><NAME>Kick</NAME></TRACK>"
     "<TRACK><CHANNEL_INDEX>2</CHANNEL_INDEX><NAME>Sna",
     {{1, "Kick"}, {2, "Sna"}}},
    {"no iXML at all", "", {}},
};

class ParseTrackNamesTest : public testing::TestWithParam<ParseCase>
{
};

TEST_P(ParseTrackNamesTest, GivesTheNamesByChannel)
{
    EXPECT_EQ(ParseTrackNames(GetParam().ixml), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseTrackNamesTest, testing::ValuesIn(kParseCases),
                         [](const testing::TestParamInfo<ParseCase>& test) {
                             return CaseName(test.param.name);
                         });

// The channel count is separate from the map, since it alone sets how many names come back.
struct NamesCase
{
    const char* name;
    std::map<int, wxString> tracks;
    int channels;
    std::vector<wxString> expected;
};

void PrintTo(const NamesCase& c, std::ostream* out)
{
    *out << c.name;
}

// Names are compared without regard to case and in channel order. "tom" follows "Tom" and becomes
// "tom 2", "TOM" finds 2 taken and becomes "TOM 3", and the track really called "Tom 2" then has
// to become "Tom 2 2". The numbered names count too: channel 1 without a name takes "Channel 1"
// before the track of that name is reached.
const NamesCase kNamesCases[] = {
    {"unnamed channels are numbered", {{2, "Snare"}}, 3, {"Channel 1", "Snare", "Channel 3"}},
    {"names past the last channel are not used",
     {{1, "Kick"}, {3, "Ghost"}},
     2,
     {"Kick", "Channel 2"}},
    {"separators, commas and control characters go",
     {{1, "Vox 1/2"}, {2, "Lead, Main"}, {3, "Tab\there\nnow"}, {4, "  padded  "}},
     4,
     {"Vox 1-2", "Lead Main", "Tab here now", "padded"}},
    {"a name that cleans to nothing is numbered",
     {{1, " , "}, {2, "\t"}},
     2,
     {"Channel 1", "Channel 2"}},
    {"a leading hash goes", {{1, "# 1 Kick"}, {2, "##"}}, 2, {"1 Kick", "Channel 2"}},
    {"duplicates are numbered whatever their letter case",
     {{1, "Tom"}, {2, "tom"}, {3, "TOM"}, {4, "Tom 2"}},
     4,
     {"Tom", "tom 2", "TOM 3", "Tom 2 2"}},
    {"a track named like a numbered channel", {{2, "Channel 1"}}, 2, {"Channel 1", "Channel 1 2"}},
    {"C1 controls and direction overrides go",
     {{1, wxString::FromUTF8("Kick\xC2\x85In")},
      {2, wxString::FromUTF8("\xE2\x80\xAEkciK")},
      {3, wxString::FromUTF8("\xE2\x81\xA6Vox\xE2\x81\xA9 1")}},
     3,
     {"Kick In", "kciK", "Vox 1"}},
    {"dots that would hide the file or end its name go",
     {{1, "."}, {2, ".."}, {3, ".hidden"}, {4, "Vox."}, {5, "# . Tom . "}, {6, "Gtr. 1"}},
     6,
     {"Channel 1", "Channel 2", "hidden", "Vox", "Tom", "Gtr. 1"}},
};

class EntryNamesTest : public testing::TestWithParam<NamesCase>
{
};

// Cleaning comes before the fallback and the numbering: "##" cleans to nothing and turns into
// "Channel 2". Dots go from the ends only, so "Gtr. 1" keeps its dot. A direction override is
// removed without reordering the letters, which is why "kciK" stays as it is.
TEST_P(EntryNamesTest, GivesPlainUniqueNames)
{
    EXPECT_EQ(EntryNames(GetParam().tracks, GetParam().channels), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, EntryNamesTest, testing::ValuesIn(kNamesCases),
                         [](const testing::TestParamInfo<NamesCase>& test) {
                             return CaseName(test.param.name);
                         });

// Names a profile of a set may give: none that is the set's own, none too
// long for the prefix and part number a run adds.
struct RoomCase
{
    const char* name;
    std::map<int, wxString> tracks;
    // The names already taken, then the longest length allowed.
    NameRoom room;
    std::vector<wxString> expected;
};

void PrintTo(const RoomCase& c, std::ostream* out)
{
    *out << c.name;
}

// Reserved names count as used: "gig" meets "Gig" and becomes "gig 2". With room for 10,
// "Overheads left" is cut to "Overheads " and loses the blank. "Overheads right" is cut to the
// same name, so it gives up one more letter for its number: "Overhead 2" is 8 + 2. Six two-byte
// letters take 12 bytes, so five remain, while as UTF-16 they are 6 units and all fit.
const RoomCase kRoomCases[] = {
    {"the set's own names are not taken",
     {{1, "Gig_1"}, {2, "gig"}, {3, "1"}, {4, "GIG_1"}},
     {{"Gig_1", "Gig", "1"}, 255},
     {"Gig_1 2", "gig 2", "1 2", "GIG_1 3"}},
    {"long names are cut at a character's end",
     {{1, "Overheads left"},
      {2, wxString::FromUTF8("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9")},
      {3, "Room......xyz"},
      {4, "Overheads right"}},
     {{}, 10},
     // A name's room is bytes here, UTF-16 units on Windows.
     {"Overheads",
      wxString::FromUTF8(Platform::kWindowsNames
                             ? "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                             : "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"),
      "Room", "Overhead 2"}},
};

class NameRoomTest : public testing::TestWithParam<RoomCase>
{
};

TEST_P(NameRoomTest, LeavesTheRoomFree)
{
    const RoomCase& c = GetParam();
    // Taken from the expected list, so a case needs one expected name for each channel it means to
    // check.
    const int channels = static_cast<int>(c.expected.size());
    EXPECT_EQ(EntryNames(c.tracks, channels, c.room), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, NameRoomTest, testing::ValuesIn(kRoomCases),
                         [](const testing::TestParamInfo<RoomCase>& test) {
                             return CaseName(test.param.name);
                         });
} // namespace
