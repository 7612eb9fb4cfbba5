/*
 * Checks name patterns, folder listings and the search for a file by name, which ignore letter
 * case, though the search prefers an exact name. The patterns are matched on strings alone; the
 * other two tests work on files in a temporary folder.
 */
#include "core/FileListing.h"
#include "TestSupport.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

namespace {
TEST(MatchesPatternTest, StarIsAnyRunAndLettersIgnoreCase)
{
    struct Case
    {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // The star also stands for nothing (Gig_.wav), and the whole name has to match, so a .bak
    // ending or a leading X fails. The last case is É against é; its literal is split because the
    // c of clair is a hex digit and would be taken into the escape.
    const Case cases[] = {
        {"Gig_*.wav", "Gig_1.wav", true},
        {"Gig_*.wav", "Gig_.wav", true},
        {"Gig_*.wav", "gig_2.WAV", true},
        {"Gig_*.wav", "Gig_1_Kick.wav", true},
        {"Gig_*.wav", "Gig_1.wav.bak", false},
        {"Gig_*.wav", "Gig1.wav", false},
        {"Gig_*.wav", "XGig_1.wav", false},
        {"*.txt", ".txt", true},
        {"*.txt", "Band.TXT", true},
        {"*.txt", "Band.text", false},
        {"*.txt", "Band.txt.bak", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXcYb", false},
        {"*", "", true},
        {"\xC3\x89*",
         "\xC3\xA9"
         "clair.txt",
         true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchesPattern(wxString::FromUTF8(c.pattern), wxString::FromUTF8(c.name)),
                  c.matches)
            << c.pattern << " against " << c.name;
    }
}

TEST(ListFilesTest, ListsOnlyVisibleRegularFilesDirectlyInTheFolder)
{
    TempFolder folder;
    WriteTextFile(folder / "Gig_1.wav", "");
    WriteTextFile(folder / "Gig_2.WAV", "");
    WriteTextFile(folder / ".Gig_3.wav", "");
    MakeFolder(folder / "Gig_4.wav");
    MakeFolder(folder / "sub");
    WriteTextFile(folder / "sub/Gig_5.wav", "");

    wxArrayString names = ListFiles(folder.Path(), "Gig_*.wav");
    // Sorted first, so the test does not depend on the order in which the folder is listed.
    names.Sort();
    EXPECT_EQ(names, wxArrayString(2, std::vector<wxString>{"Gig_1.wav", "Gig_2.WAV"}.data()));
    EXPECT_TRUE(ListFiles(folder / "missing", "*").empty());
}

TEST(FindFileIgnoringCaseTest, PrefersTheExactNameThenAnyCase)
{
    TempFolder folder;
    WriteTextFile(folder / "Gig_1.WAV", "");
    EXPECT_EQ(FindFileIgnoringCase(folder.Path(), "Gig_1.wav"), "Gig_1.WAV");
    // With no match in any letter case, the name asked for comes back unchanged, not an empty
    // string.
    EXPECT_EQ(FindFileIgnoringCase(folder.Path(), "Gig_2.wav"), "Gig_2.wav");
    if (Platform::kNamesIgnoreCase)
        GTEST_SKIP() << "a folder here holds no two names that differ in letter case alone";
    WriteTextFile(folder / "Gig_1.wav", "");
    EXPECT_EQ(FindFileIgnoringCase(folder.Path(), "Gig_1.wav"), "Gig_1.wav");
    EXPECT_EQ(FindFileIgnoringCase(folder.Path(), "Gig_2.wav"), "Gig_2.wav");
}
} // namespace
