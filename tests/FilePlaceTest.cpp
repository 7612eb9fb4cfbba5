/*
 * Checks when two spellings of a path count as one place on disk. The fixture makes a folder and,
 * where the system allows, links and a bind mount that lead to it. The tests then compare folders
 * by FolderKey, look up an OutputPlace in a PlaceMap, or try to take a second FolderLock on a
 * folder already held. What could not be made is recorded in linked and bound, and the checks that
 * need it are passed over.
 */
#include "Planting.h"
#include "TestSupport.h"
#include "platform/FilePlace.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>
#include <wx/filefn.h>

namespace {
// A folder of recordings and, beside it, the other ways there: a link to
// it, a link into one of its folders, a bind mount of it.
class FilePlaceTest : public testing::Test
{
protected:
    FilePlaceTest()
    {
        MakeFolder(rec / "sub");
        WriteTextFile(rec / "Take.wav", "a recording");
        MakeFolder(other / "bound");
        // True only with both links made; the second is tried only after the first worked. If
        // either fails, NoSymbolicLinks has to return some text, so a failure it does not account
        // for fails the test.
        linked = MakeSymbolicLink(rec.Path(), other / "alias") &&
                 MakeSymbolicLink(rec / "sub", other / "into");
        if (!linked) {
            EXPECT_STRNE(NoSymbolicLinks(), "");
        }
        bound = BindMount(rec.Path(), other / "bound");
    }

    // A destructor's body runs before its members are destroyed, so the mount goes while both
    // folders still stand.
    ~FilePlaceTest() override
    {
        // Before the folders go: their removal would reach through the mount.
        if (bound)
            Unmount(other / "bound");
    }

    TempFolder rec;
    TempFolder other;
    bool linked = false;
    bool bound = false;
};

// A case that needs what this system cannot make is left out.
bool Possible(const char* description, bool linked, bool bound)
{
    // Goes by the words in the description: a case that uses alias, into or Pointer.wav must say
    // "link", and one that uses bound must say "bind", or it runs where they do not exist.
    const wxString text(description);
    return (linked || !text.Contains("link")) && (bound || !text.Contains("bind"));
}

TEST_F(FilePlaceTest, FolderSpellingsLeadingToOneFolderAreOnePlace)
{
    // into leads to rec/sub, so into/.. is rec; shortening the path as text would give other.
    // Folders that do not exist yet are compared as well, and new and newer must stay apart though
    // one name begins the other.
    const struct
    {
        const char* description;
        wxString a;
        wxString b;
        bool same;
    } cases[] = {
        {"a link to the folder", other / "alias", rec.Path(), true},
        {"a link and a trailing separator", other / "alias/", rec.Path() + "/", true},
        {"dot-dot inside the folder", rec / "sub/..", rec.Path(), true},
        // Up from where the link leads, not up from the link.
        {"dot-dot after a link", other / "into/..", rec.Path(), true},
        {"dot-dot after a link is not the link's folder", other / "into/..", other.Path(), false},
        {"a bind mount", other / "bound", rec.Path(), true},
        {"a folder not made yet, through a link", other / "alias/new", rec / "new", true},
        {"a folder not made yet and dot-dot", rec / "new/deeper/..", rec / "new", true},
        // Made and left again, it leads where the letters say.
        {"dot-dot out of a folder not made yet", rec / "new/../sub", rec / "sub", true},
        // A card would make them one folder.
        {"folders not made yet in other letter case", rec / "New", rec / "new", true},
        {"two folders", rec / "sub", rec.Path(), false},
        {"two folders not made yet", rec / "new", rec / "newer", false},
    };
    for (const auto& c : cases) {
        if (!Possible(c.description, linked, bound))
            continue;
        EXPECT_EQ(FolderKey(c.a) == FolderKey(c.b), c.same) << c.description;
    }
}

TEST_F(FilePlaceTest, AnInputMeetsWhatWouldBeWrittenOverItHoweverEitherIsSpelled)
{
    EXPECT_TRUE(MakeSecondName(rec / "Take.wav", other / "Second name.wav"));
    if (linked) {
        EXPECT_TRUE(MakeSymbolicLink(rec / "Take.wav", other / "Pointer.wav"));
    }
    // The two sides differ on a link at the last name: Pointer.wav as input is Take.wav, but as
    // output it is only itself. A link among the folders is followed on both sides. A second name
    // meets the input although folder and name both differ.
    const struct
    {
        const char* description;
        wxString input;
        wxString output;
        bool meets;
    } cases[] = {
        {"the same path", rec / "Take.wav", rec / "Take.wav", true},
        {"another letter case", rec / "Take.wav", rec / "TAKE.WAV", true},
        {"output through a link to the folder", rec / "Take.wav", other / "alias/Take.wav", true},
        {"input through a link to the folder", other / "alias/Take.wav", rec / "Take.wav", true},
        {"output through dot-dot after a link", rec / "Take.wav", other / "into/../Take.wav", true},
        {"input through a link to the file", other / "Pointer.wav", rec / "Take.wav", true},
        {"a second name of the input", rec / "Take.wav", other / "Second name.wav", true},
        // Renamed over, the link goes and the recording stays.
        {"a link to the input at the output's name", rec / "Take.wav", other / "Pointer.wav",
         false},
        {"another file", rec / "Take.wav", rec / "Kick.wav", false},
        {"the same name in another folder", rec / "Take.wav", other / "Take.wav", false},
    };
    for (const auto& c : cases) {
        if (!Possible(c.description, linked, bound))
            continue;
        // A fresh map for each case, so an earlier input cannot answer for this one.
        PlaceMap<bool> inputs;
        inputs.Add(InputPlace(c.input), true);
        EXPECT_EQ(inputs.Find(OutputPlace(c.output)) != nullptr, c.meets) << c.description;
    }
}

// Windows spells one path in many ways: either separator, any letter case,
// the drive letter in either case, "." and "..", and the short 8.3 names.
TEST_F(FilePlaceTest, WindowsSpellingsOfOneFileAreOnePlace)
{
    if (!Platform::kWindowsNames)
        GTEST_SKIP() << "backslashes, drive letters and short names spell nothing special here";
    MakeFolder(rec / "A long folder name");
    WriteTextFile(rec / "A long folder name/Take.wav", "a recording");
    const wxString take = rec / "A long folder name\\Take.wav";
    wxString forward = take;
    forward.Replace("\\", "/");
    // Left(1) is the drive letter, so only that one character changes.
    const wxString driveInLowerCase = take.Left(1).Lower() + take.Mid(1);
    const wxString shortFolder = ShortName(rec / "A long folder name");
    const struct
    {
        const char* description;
        wxString spelling;
    } cases[] = {
        {"forward slashes", forward},
        {"the drive letter in lower case", driveInLowerCase},
        {"every letter in upper case", take.Upper()},
        {"a dot folder", rec / "A long folder name\\.\\Take.wav"},
        {"dot-dot", rec / "sub\\..\\A long folder name\\Take.wav"},
        {"doubled separators", rec.Path() + "\\\\A long folder name\\Take.wav"},
        {"the folder's short name", shortFolder + "\\Take.wav"},
    };
    for (const auto& c : cases) {
        // An empty short name leaves just \Take.wav, which no longer names the folder under test.
        if (c.spelling.StartsWith("\\")) // no short name
            continue;
        PlaceMap<bool> inputs;
        inputs.Add(InputPlace(take), true);
        EXPECT_NE(inputs.Find(OutputPlace(c.spelling)), nullptr)
            << c.description << ": " << c.spelling;
        EXPECT_EQ(FolderKey(wxPathOnly(c.spelling)), FolderKey(rec / "A long folder name"))
            << c.description << ": " << c.spelling;
        // Both locks live for one round: the next round's ASSERT_TRUE passes only if this one is
        // let go at the end of the loop body.
        Platform::FolderLock first;
        ASSERT_TRUE(first.Acquire(rec / "A long folder name"));
        Platform::FolderLock second;
        EXPECT_FALSE(second.Acquire(wxPathOnly(c.spelling))) << c.description;
    }
}

TEST_F(FilePlaceTest, TwoNamesOfOneFileAreTwoOutputsWhenNamesOnlyCount)
{
    WriteTextFile(other / "Kick.wav", "an earlier output");
    EXPECT_TRUE(MakeSecondName(other / "Kick.wav", rec / "Kick.wav"));
    PlaceMap<bool> written;
    // NamesOnly sets aside that both names lead to one file, which made a second name meet the
    // input in the test further up. Letter case is still ignored, so KICK.wav finds Kick.wav.
    written.Add(OutputPlace(other / "Kick.wav").NamesOnly(), true);
    EXPECT_EQ(written.Find(OutputPlace(rec / "Kick.wav").NamesOnly()), nullptr);
    EXPECT_NE(written.Find(OutputPlace(other / "KICK.wav").NamesOnly()), nullptr);
}

TEST_F(FilePlaceTest, AFolderHeldUnderOneSpellingIsHeldUnderEveryOther)
{
    Platform::FolderLock first;
    // Held through the link where there is one, so the plain path below is already a different
    // spelling.
    ASSERT_TRUE(first.Acquire(linked ? other / "alias" : rec.Path()));
    std::vector<wxString> spellings{rec.Path(), rec / "sub/.."};
    if (linked)
        spellings.push_back(other / "into/..");
    // Where letter case counts, the path in capitals would not name this folder.
    if (Platform::kNamesIgnoreCase)
        spellings.push_back(rec.Path().Upper());
    for (const wxString& spelling : spellings) {
        Platform::FolderLock second;
        EXPECT_FALSE(second.Acquire(spelling)) << spelling;
    }
    if (bound) {
        Platform::FolderLock second;
        EXPECT_FALSE(second.Acquire(other / "bound"));
    }
}
} // namespace
