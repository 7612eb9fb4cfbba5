#include "CliRunner.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace {
TEST_F(CliTest, OutputFolderIsMadeAndTakesEveryFileTheRunWrites)
{
    WriteTestWav(recordings / "Gig_1.wav", 2, 30, 1);
    WriteTestWav(recordings / "Gig_2.wav", 2, 20, 2);
    WriteTextFile(app / "profile.txt", "Kick, 1\nBoth, 1-2\n");
    TempFolder elsewhere;
    for (const char* engine : {"builtin", "sox"}) {
        const auto before = Snapshot();
        const wxString stems = elsewhere / wxString(engine) + "/stems";
        const ProgramResult result = Cli({"--engine", engine, "--profile-file", app / "profile.txt",
                                          "--output-dir", stems, "Gig_1.wav"});
        EXPECT_EQ(result.exitCode, 0) << engine << ": " << result.err;
        EXPECT_EQ(Snapshot(), before) << engine;
        EXPECT_EQ(FileNamesIn(stems), (std::vector<wxString>{"Both.wav", "Kick.wav"})) << engine;
        const WavContent kick = ReadWav(stems + "/Kick.wav");
        ASSERT_EQ(kick.samples[0].size(), 50u) << engine;
        EXPECT_EQ(kick.samples[0][35], TestSample(1, 2, 5)) << engine;
    }
}

TEST_F(CliTest, SetsWhoseOutputsShareNamesGetAFolderEach)
{
    WriteTestWav(recordings / "Early.wav", 2, 30);
    WriteTestWav(recordings / "Late.wav", 2, 40);
    WriteTextFile(app / "profile.txt", "Kick, 1\n");
    TempFolder stems;
    const ProgramResult result = Cli({"--profile-file", app / "profile.txt", "--output-dir",
                                      stems.Path(), "Early.wav", "Late.wav"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadWav(stems / "Early/Kick.wav").samples[0].size(), 30u);
    EXPECT_EQ(ReadWav(stems / "Late/Kick.wav").samples[0].size(), 40u);
}

TEST_F(CliTest, TooLittleRoomIsRefusedWithBothFigures)
{
    TempFolder small;
    if (mount("tmpfs", small.Path().fn_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
    WriteTestWav(recordings / "Live.wav", 4, 48000);
    WriteTextFile(app / "profile.txt", "Kick, 1\nSnare, 2\n");
    const ProgramResult dryRun = Cli({"--dry-run", "--profile-file", app / "profile.txt",
                                      "--output-dir", small.Path(), "Live.wav"});
    const ProgramResult result =
        Cli({"--profile-file", app / "profile.txt", "--output-dir", small.Path(), "Live.wav"});
    const std::vector<wxString> written = FileNamesIn(small.Path());
    umount(small.Path().fn_str());
    const std::string refusal = "not enough room in " + std::string(small.Path().utf8_str()) +
                                ": the run writes 200 kB, 66 kB are free - aborting!";
    for (const ProgramResult& run : {dryRun, result}) {
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(refusal), std::string::npos) << run.err;
    }
    EXPECT_TRUE(written.empty());
}
} // namespace
