/*
 * Runs the command-line program on small generated WAV files and checks which folder its outputs
 * land in, and that it refuses a run the target disk cannot hold. A test writes recordings and a
 * profile into the folders of the fixture, calls Cli, then judges the exit code (0 for done, 2 for
 * refused), the error text and the files found. The tests that mount a small disk keep a fixed
 * order: mount, run, list what is there, unmount, and only then judge.
 */
#include "CliRunner.h"
#include "Planting.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <ostream>

namespace {
TEST_F(CliTest, OutputFolderIsMadeAndTakesEveryFileTheRunWrites)
{
    // Only Gig_1.wav is named on the command line, yet Gig_2.wav must be joined to it as the
    // second part: 30 and 20 frames give outputs of 50.
    WriteTestWav(recordings / "Gig_1.wav", 2, 30, 1);
    WriteTestWav(recordings / "Gig_2.wav", 2, 20, 2);
    WriteTextFile(app / "profile.txt", "Kick, 1\nBoth, 1-2\n");
    TempFolder elsewhere;
    for (const char* engine : {"builtin", "sox"}) {
        const auto before = Snapshot();
        // The division binds before the plus, so this is <elsewhere>/builtin/stems. Neither of the
        // last two levels exists yet; the run has to make both.
        const wxString stems = elsewhere / wxString(engine) + "/stems";
        const ProgramResult result = Cli({"--engine", engine, "--profile-file", app / "profile.txt",
                                          "--output-dir", stems, "Gig_1.wav"});
        EXPECT_EQ(result.exitCode, 0) << engine << ": " << result.err;
        // With an output folder given, the run must leave what Snapshot covers just as it was
        // before.
        EXPECT_EQ(Snapshot(), before) << engine;
        EXPECT_EQ(FileNamesIn(stems), (std::vector<wxString>{"Both.wav", "Kick.wav"})) << engine;
        const WavContent kick = ReadWav(stems + "/Kick.wav");
        // An ASSERT, not an EXPECT: the next line reads index 35 and must not run on a shorter
        // output.
        ASSERT_EQ(kick.samples[0].size(), 50u) << engine;
        // Frame 35 of the output lies past the 30 frames of part 1, so it is frame 35 - 30 = 5 of
        // part 2, on channel 1.
        EXPECT_EQ(kick.samples[0][35], TestSample(1, 2, 5)) << engine;
    }
}

TEST_F(CliTest, AnOutputFolderWhoseNameEndsInAStarIsTakenAsItIs)
{
    WriteTestWav(recordings / "Early.wav", 2, 30);
    WriteTextFile(app / "profile.txt", "Kick, 1\n");
    TempFolder stems;
    const ProgramResult result =
        Cli({"--profile-file", app / "profile.txt", "--output-dir", stems / "Gigs*", "Early.wav"});
    // An ordinary if on a constant, so both branches are compiled on every platform and only one
    // is run.
    if (Platform::kWindowsNames) {
        // Windows holds no star in a name: refused, naming the folder.
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_NE(result.err.find("cannot make the folder " + PathBytes(stems / "Gigs*")),
                  std::string::npos)
            << result.err;
        EXPECT_TRUE(FileNamesIn(stems.Path()).empty());
        return;
    }
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Reading back through the literal name shows that the star became part of the folder's name
    // and was not matched as a pattern.
    EXPECT_EQ(ReadWav(stems / "Gigs*/Kick.wav").samples[0].size(), 30u);
}

TEST_F(CliTest, SetsWhoseOutputsShareNamesGetAFolderEach)
{
    // Different lengths, 30 and 40 frames, tell below which recording each Kick.wav came from.
    WriteTestWav(recordings / "Early.wav", 2, 30);
    WriteTestWav(recordings / "Late.wav", 2, 40);
    WriteTextFile(app / "profile.txt", "Kick, 1\n");
    TempFolder stems;
    const ProgramResult result = Cli({"--profile-file", app / "profile.txt", "--output-dir",
                                      stems.Path(), "Early.wav", "Late.wav"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Both sets would write Kick.wav into the same folder, so each gets a subfolder named after
    // its set. A run with a single set, as in the tests above, writes straight into the output
    // folder.
    EXPECT_EQ(ReadWav(stems / "Early/Kick.wav").samples[0].size(), 30u);
    EXPECT_EQ(ReadWav(stems / "Late/Kick.wav").samples[0].size(), 40u);
}

TEST_F(CliTest, SetsNamedByDotsGetAFolderOfAPlainName)
{
    // "...wav" is the set "..": its folder would be the one above.
    WriteTestWav(recordings / "...wav", 2, 30);
    WriteTestWav(recordings / ".Early.wav", 2, 40);
    WriteTestWav(recordings / "Late..wav", 2, 50);
    WriteTextFile(app / "profile.txt", "Kick, 1\n");
    TempFolder stems;
    const ProgramResult result = Cli({"--profile-file", app / "profile.txt", "--output-dir",
                                      stems / "sub", "...wav", ".Early.wav", "Late..wav"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Had the set ".." been used as a folder name, sub/../Kick.wav would have landed here, one
    // level above the folder asked for.
    EXPECT_TRUE(FileNamesIn(stems.Path()).empty());
    EXPECT_TRUE(FileNamesIn(stems / "sub").empty());
    // Nothing is left of ".." once its dots are dropped, so that set falls back to "Recording".
    // The other two lose only the dot at the start or the end: ".Early" becomes "Early" and
    // "Late." becomes "Late".
    EXPECT_EQ(ReadWav(stems / "sub/Recording/Kick.wav").samples[0].size(), 30u);
    EXPECT_EQ(ReadWav(stems / "sub/Early/Kick.wav").samples[0].size(), 40u);
    EXPECT_EQ(ReadWav(stems / "sub/Late/Kick.wav").samples[0].size(), 50u);
}

TEST_F(CliTest, TooLittleRoomIsRefusedWithBothFigures)
{
    TempFolder small;
    // NoMounts gives a C string: empty where the test can mount, otherwise the reason shown for
    // skipping.
    if (*NoMounts())
        GTEST_SKIP() << NoMounts();
    if (!MountSmallDisk(small.Path(), 64))
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
    // The two outputs take one channel each: 48000 frames of 2 bytes are 96 kB, so 192 kB of the
    // 200 kB in the refusal are samples. The disk's 64 kB are 65536 bytes, which the message
    // counts in thousands and gives as 66 kB.
    WriteTestWav(recordings / "Live.wav", 4, 48000);
    WriteTextFile(app / "profile.txt", "Kick, 1\nSnare, 2\n");
    // The dry run has to meet the same refusal as the real one, so it goes through the same checks
    // below.
    const ProgramResult dryRun = Cli({"--dry-run", "--profile-file", app / "profile.txt",
                                      "--output-dir", small.Path(), "Live.wav"});
    const ProgramResult result =
        Cli({"--profile-file", app / "profile.txt", "--output-dir", small.Path(), "Live.wav"});
    // Listed while the disk is still mounted; after Unmount its files can no longer be seen
    // through this path. No ASSERT may stand between mounting and unmounting, as it would return
    // with the disk still mounted.
    const std::vector<wxString> written = FileNamesIn(small.Path());
    Unmount(small.Path());
    const std::string refusal = "not enough room in " + std::string(small.Path().utf8_str()) +
                                ": the run writes 200 kB, 66 kB are free - aborting!";
    for (const ProgramResult& run : {dryRun, result}) {
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(refusal), std::string::npos) << run.err;
    }
    EXPECT_TRUE(written.empty());
}

// Two sets whose outputs go to one file system: each fits its free room
// alone, both together do not. Named apart, so that only the room stands
// between them.
struct SharedRoomCase
{
    const char* description;
    // Gives the arguments naming the sets, made on the small file system.
    std::function<std::vector<wxString>(const wxString& disk)> sets;
};

// GoogleTest finds this overload by the argument's type and uses it to show the parameter in its
// messages.
void PrintTo(const SharedRoomCase& c, std::ostream* out)
{
    *out << c.description;
}

class SharedRoomTest : public CliTest, public testing::WithParamInterface<SharedRoomCase>
{
};

TEST_P(SharedRoomTest, TooLittleRoomForBothSetsIsRefused)
{
    TempFolder small;
    // 256 kB: two recordings of 96 kB leave 66 kB, where each set writes 56 kB.
    if (*NoMounts())
        GTEST_SKIP() << NoMounts();
    if (!MountSmallDisk(small.Path(), 256))
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
    // Called only after mounting, so that the recordings take up room on the small disk and not in
    // the folder beneath it.
    const std::vector<wxString> sets = GetParam().sets(small.Path());
    WriteTextFile(app / "profile.txt", "Kick, 1\nSnare, 2\n");
    // No output folder is given, so each set writes beside its recording. The prefix makes the
    // names Early_Kick.wav and Late_Kick.wav, which cannot clash even where both sets share a
    // folder.
    std::vector<wxString> arguments = {"--prefix", "filename", "--profile-file",
                                       app / "profile.txt"};
    arguments.insert(arguments.end(), sets.begin(), sets.end());
    const ProgramResult result = Cli(arguments);
    std::vector<wxString> found;
    for (const char* folder : {"/one", "/two"}) {
        for (const auto& [name, content] : FolderSnapshot(small.Path() + folder))
            found.push_back(name);
    }
    Unmount(small.Path());
    EXPECT_EQ(result.exitCode, 2) << result.err;
    // The figure is the sum for both sets, 56 + 56 = 112 kB, against 66 kB free. Checked one at a
    // time, each set would pass. The message names the folder of the first set.
    const std::string refusal = "not enough room in " + std::string(small.Path().utf8_str()) +
                                "/one: the run writes 112 kB, 66 kB are free - aborting!";
    EXPECT_NE(result.err.find(refusal), std::string::npos) << result.err;
    // Only the recordings themselves may be there, so a set written before the refusal would show
    // up. A name listed through both folders does no harm, as only the names are compared.
    for (const wxString& name : found)
        EXPECT_TRUE(name == "Early.wav" || name == "Late.wav") << name;
}

const SharedRoomCase kSharedRooms[] = {
    {"two folders on one file system",
     [](const wxString& disk) {
         MakeFolder(disk + "/one");
         MakeFolder(disk + "/two");
         WriteTestWav(disk + "/one/Early.wav", 4, 12000);
         WriteTestWav(disk + "/two/Late.wav", 4, 12000);
         return std::vector<wxString>{disk + "/one/Early.wav", disk + "/two/Late.wav"};
     }},
    {"one folder, the second set named through a link to it",
     [](const wxString& disk) {
         MakeFolder(disk + "/one");
         WriteTestWav(disk + "/one/Early.wav", 4, 12000);
         WriteTestWav(disk + "/one/Late.wav", 4, 12000);
         // The target is relative, so it resolves beside the link, to the folder "one" on the same
         // disk. The two paths differ as text but lead to one place, and the room must still be
         // added up.
         EXPECT_TRUE(MakeSymbolicLink("one", disk + "/two"));
         return std::vector<wxString>{disk + "/one/Early.wav", disk + "/two/Late.wav"};
     }},
};

INSTANTIATE_TEST_SUITE_P(Sets, SharedRoomTest, testing::ValuesIn(kSharedRooms),
                         [](const testing::TestParamInfo<SharedRoomCase>& test) {
                             // GoogleTest takes only letters, digits and underscores in a test
                             // name, while the descriptions hold spaces and a comma.
                             return CaseName(test.param.description);
                         });
} // namespace
