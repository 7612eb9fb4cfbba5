#include "TestSupport.h"
#include "platform/FilePlace.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
        EXPECT_EQ(symlink(rec.Path().fn_str(), (other / "alias").fn_str()), 0);
        EXPECT_EQ(symlink((rec / "sub").fn_str(), (other / "into").fn_str()), 0);
        bound =
            mount(rec.Path().fn_str(), (other / "bound").fn_str(), nullptr, MS_BIND, nullptr) == 0;
    }

    ~FilePlaceTest() override
    {
        // Before the folders go: their removal would reach through the mount.
        if (bound)
            umount((other / "bound").fn_str());
    }

    TempFolder rec;
    TempFolder other;
    bool bound = false;
};

TEST_F(FilePlaceTest, FolderSpellingsLeadingToOneFolderAreOnePlace)
{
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
        if (!bound && wxString(c.description).Contains("bind"))
            continue;
        EXPECT_EQ(FolderKey(c.a) == FolderKey(c.b), c.same) << c.description;
    }
}

TEST_F(FilePlaceTest, AnInputMeetsWhatWouldBeWrittenOverItHoweverEitherIsSpelled)
{
    EXPECT_EQ(link((rec / "Take.wav").fn_str(), (other / "Second name.wav").fn_str()), 0);
    EXPECT_EQ(symlink((rec / "Take.wav").fn_str(), (other / "Pointer.wav").fn_str()), 0);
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
        PlaceMap<bool> inputs;
        inputs.Add(InputPlace(c.input), true);
        EXPECT_EQ(inputs.Find(OutputPlace(c.output)) != nullptr, c.meets) << c.description;
    }
}

TEST_F(FilePlaceTest, TwoNamesOfOneFileAreTwoOutputsWhenNamesOnlyCount)
{
    WriteTextFile(other / "Kick.wav", "an earlier output");
    EXPECT_EQ(link((other / "Kick.wav").fn_str(), (rec / "Kick.wav").fn_str()), 0);
    PlaceMap<bool> written;
    written.Add(OutputPlace(other / "Kick.wav").NamesOnly(), true);
    EXPECT_EQ(written.Find(OutputPlace(rec / "Kick.wav").NamesOnly()), nullptr);
    EXPECT_NE(written.Find(OutputPlace(other / "KICK.wav").NamesOnly()), nullptr);
}

TEST_F(FilePlaceTest, AFolderHeldUnderOneSpellingIsHeldUnderEveryOther)
{
    Platform::FolderLock first;
    ASSERT_TRUE(first.Acquire(other / "alias"));
    for (const wxString& spelling : {rec.Path(), rec / "sub/..", other / "into/.."}) {
        Platform::FolderLock second;
        EXPECT_FALSE(second.Acquire(spelling)) << spelling;
    }
    if (bound) {
        Platform::FolderLock second;
        EXPECT_FALSE(second.Acquire(other / "bound"));
    }
}
} // namespace
