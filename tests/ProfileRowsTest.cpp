/*
 * Checks the editing of profiles as rows: judging a row or a whole list, turning rows into profile
 * text and back, checking and saving profile files, and finding them in the program's and the
 * user's folders. The check functions return an optional refusal, so an empty result means that
 * all is well. Rows that pass are also sent through ProfileTextOf and RowsOfProfile to show that a
 * saved profile reads back the same. Files are written only to temporary folders.
 */
#include "TestSupport.h"
#include "core/AppPaths.h"
#include "core/ProfileCatalogue.h"
#include "core/ProfileRows.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/utils.h>

namespace {
struct RowCase
{
    // A comma in here is refused, since the line would be cut at the first one and the name would
    // end early.
    const char* name;
    // A comma is refused here as well: the line "Keys, 3,4" would be read with 4 alone as its
    // channels.
    const char* channels;
    const char* problem; // empty: the row is fine
};

// Every row that passes here is read back by the profile reader as typed
// and planned by a split; every one refused is refused in the words a
// split would use, or because the line would read otherwise.
const RowCase kRows[] = {
    {"Kick", "1", ""},
    {"  Keys  ", " 11 12 ", ""},
    {"Both", "-m 1-2", ""},
    {"Snare", "2v0.5", ""},
    {"Kick", "", "not a remix specification: "},
    {"Kick", "one", "not a remix specification: one"},
    {"Kick", "1 gain -3", "not a remix specification: 1 gain -3"},
    {"", "1", "not a plain file name: "},
    {"a/b", "1", "not a plain file name: a/b"},
    {".Kick", "1", "not a plain file name: .Kick"},
    {"Kick.", "1", "not a plain file name: Kick."},
    {"Kick, Snare", "1", "a profile line takes its name up to the first comma: Kick, Snare"},
    {"Keys", "3,4",
     "a profile line takes its channels after the last comma; use a range (3-5): 3,4"},
};

TEST(ProfileRowsTest, EachRowIsCheckedInTheCommandLinesWords)
{
    for (const RowCase& row : kRows) {
        SCOPED_TRACE(std::string(row.name) + " | " + row.channels);
        // No recording is given, so the channels are checked for their form only and not against a
        // channel count.
        const std::optional<Refusal> refusal = CheckRow({row.name, row.channels, wxString()});
        EXPECT_EQ(refusal ? refusal->message : wxString(), row.problem);
        if (refusal)
            continue;
        // What passes is read back as it was typed.
        const ProfileRows rows = RowsOfProfile(ProfileTextOf({{{row.name, row.channels, ""}}, ""}));
        ASSERT_EQ(rows.rows.size(), 1u);
        // White space around the values is not kept: "  Keys  " comes back as "Keys" and " 11 12 "
        // as "11 12", with the space inside intact.
        EXPECT_EQ(rows.rows[0].name, wxString(row.name).Trim(true).Trim(false));
        EXPECT_EQ(rows.rows[0].channels, wxString(row.channels).Trim(true).Trim(false));
    }
}

TEST(ProfileRowsTest, AChannelTheRecordingLacksIsNamedOnlyWhenTheRecordingIsKnown)
{
    const ProfileRow row{"Toms", "3-5", ""};
    EXPECT_FALSE(CheckRow(row));
    // The range 3-5 needs five channels, so a recording with exactly five passes and one with four
    // is refused at channel 5.
    EXPECT_FALSE(CheckRow(row, "Gig_1.wav", 5));
    const std::optional<Refusal> refusal = CheckRow(row, "Gig_1.wav", 4);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->message, "Gig_1.wav has 4 channels, but Toms (3-5) takes channel 5");
}

TEST(ProfileRowsTest, RowsTogetherNameTheRowAndTheOtherWriter)
{
    // The empty row in the middle is skipped but still counted, so the clash is between rows 1 and
    // 3. The message uses the spelling of the later row.
    const std::vector<ProfileRow> rows = {{"Kick", "1", ""}, {"", "", ""}, {"KICK", "2", ""}};
    std::optional<Refusal> refusal = CheckRows(rows);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->message, "rows 1 and 3 both write KICK.wav");
    // The line is that of the later of the two rows.
    EXPECT_EQ(refusal->line, 3);
    refusal = CheckRows({{"Kick", "1", ""}, {"Snare", "x", ""}});
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->line, 2);
    // Blank rows are allowed between others, but a list of nothing else has no entries and is
    // refused.
    refusal = CheckRows({{"", "", ""}});
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->message, "no entries: no row holds a name and channels");
    // A name of only white space with no channels counts as a blank row.
    EXPECT_FALSE(CheckRows({{"Kick", "1", ""}, {" ", "", ""}, {"Snare", "2", ""}}));
}

TEST(ProfileRowsTest, CommentsTravelWithTheRowAfterThemAndBlankRowsAreLeftOut)
{
    // CRLF and LF are mixed here; the comments come back with LF alone, and the blank line belongs
    // to the comments of the row after it.
    const wxString text = "# Band\r\n\nKick, 1\n# silent: Tom = 3\nBass, 4\n# end\n";
    ProfileRows rows = RowsOfProfile(text);
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_EQ(rows.rows[0].comments, "# Band\n\n");
    EXPECT_EQ(rows.rows[1].comments, "# silent: Tom = 3\n");
    EXPECT_EQ(rows.trailingComments, "# end\n");
    // Emptying a row removes its line from the text but not its comments: "# Band" then stands
    // before the comments of Bass.
    rows.rows[0].name.clear();
    rows.rows[0].channels.clear();
    // A row added at the end is written before the trailing comments, so "# end" stays last.
    rows.rows.push_back({"Keys", "5 6", ""});
    EXPECT_EQ(ProfileTextOf(rows), "# Band\n\n# silent: Tom = 3\nBass, 4\nKeys, 5 6\n# end\n");
}

TEST(ProfileRowsTest, AProfileFileIsCheckedAsASplitWouldCheckIt)
{
    TempFolder folder;
    const struct
    {
        const char* file;
        // A std::string and not a plain pointer, because the UTF-16 text contains zero bytes, at
        // which a C string would end.
        std::string text;
        const char* refusal; // as located text; empty: fine
    } cases[] = {
        {"Good.txt", "# drums\nKick, 1\n  Snare, 2\nKeys, 3 4\n", ""},
        {"Remix.txt", "Kick, 1\n\nShow, Friday show\n",
         "Remix.txt:3: not a remix specification: Friday show"},
        {"Empty.txt", "",
         "Empty.txt: no entries: no line holds a name, a comma and remix arguments"},
        {"Twice.txt", "Kick, 1\nkick, 2\n", "Twice.txt:1 and Twice.txt:2 both write kick.wav"},
        {"Slash.txt", "a/b, 1\n", "Slash.txt:1: not a plain file name: a/b"},
        {"Wide.txt", Utf16("Kick, x\n", true), "Wide.txt:1: not a remix specification: x"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.file);
        WriteTextFile(folder / item.file, item.text);
        // The refusal must start with the file's own name, and with the line where one line is to
        // blame, so each case has its own file.
        const std::optional<Refusal> refusal = CheckProfileFile(folder / item.file);
        EXPECT_EQ(refusal ? refusal->LocatedText() : wxString(), item.refusal);
    }
    const std::optional<Refusal> missing = CheckProfileFile(folder / "missing.txt");
    ASSERT_TRUE(missing);
    // A file that cannot be read is named by its full path in the message itself.
    EXPECT_EQ(missing->message, "cannot read the profile file " + folder / "missing.txt");
}

TEST(ProfileRowsTest, SaveWritesTheWholeFileOrLeavesTheOldOne)
{
    TempFolder folder;
    // Neither of the two folder levels exists yet; the first save has to make both.
    const wxString own = folder / "deeper/Profiles";
    ASSERT_FALSE(SaveProfile(own, "Rig", "Kick, 1\n"));
    EXPECT_EQ(ReadTextFile(own + "/Rig.txt"), "Kick, 1\n");
    // Saving under the same name replaces the content, and the text is written as UTF-8, with the
    // last letter of the name taking two bytes.
    ASSERT_FALSE(SaveProfile(own, "Rig", wxString::FromUTF8("Caf\xC3\xA9, 2\n")));
    EXPECT_EQ(ReadTextFile(own + "/Rig.txt"), "Caf\xC3\xA9, 2\n");
    // The folder holds the profile alone, so saving leaves no helper file behind.
    EXPECT_EQ(FileNamesIn(own), std::vector<wxString>{"Rig.txt"});
    // The blank before Rig is refused and not trimmed, unlike white space around the name in a
    // row.
    for (const char* name : {"", "a/b", ".Rig", " Rig"}) {
        const std::optional<Refusal> refusal = SaveProfile(own, name, "Kick, 1\n");
        ASSERT_TRUE(refusal) << name;
        EXPECT_EQ(refusal->message, wxString("not a plain file name for a profile: ") + name);
    }
    EXPECT_EQ(FileNamesIn(own), std::vector<wxString>{"Rig.txt"});
}

// The program's profiles are listed first, then the user's others. Band exists in both folders: it
// keeps its place among the program's but its path leads to the user's file.
TEST(ProfileRowsTest, OwnProfilesFollowTheProgramsAndTakeTheirPlaceByName)
{
    TempFolder program;
    TempFolder own;
    for (const char* name : {"Band.txt", "Rig.txt"})
        WriteTextFile(program / name, "Kick, 1\n");
    for (const char* name : {"Band.txt", "Acoustic.txt", "Zoo.TXT"})
        WriteTextFile(own / name, "Kick, 2\n");
    const wxArrayString names = ScanProfiles(program.Path(), own.Path());
    EXPECT_EQ(std::vector<wxString>(names.begin(), names.end()),
              (std::vector<wxString>{"Band", "Rig", "Acoustic", "Zoo"}));
    EXPECT_EQ(ProfilePath(program.Path(), own.Path(), "Band"), own / "Band.txt");
    EXPECT_EQ(ProfilePath(program.Path(), own.Path(), "Rig"), program / "Rig.txt");
    // The ending is matched in any letter case, and the path keeps it as it is on disk.
    EXPECT_EQ(ProfilePath(program.Path(), own.Path(), "Zoo"), own / "Zoo.TXT");
    // No folder of one's own: the program's alone, as before.
    EXPECT_EQ(ScanProfiles(program.Path(), own / "missing"), ScanProfiles(program.Path()));

#ifndef __WINDOWS__
    // The environment belongs to the whole process, so the variable is removed again; the check
    // after that needs it gone to see the fallback in the home folder.
    wxSetEnv("XDG_DATA_HOME", own.Path());
    EXPECT_EQ(UserProfilesFolder(), own / "drelmark/Profiles");
    wxUnsetEnv("XDG_DATA_HOME");
    EXPECT_EQ(UserProfilesFolder(), wxFileName::GetHomeDir() + "/.local/share/drelmark/Profiles");
#endif
}
} // namespace
