/*
 * Splits small test recordings through the window's demux code and both command line engines, and
 * checks that a run which must not or cannot finish leaves the recordings' folder as it was. Most
 * cases plant files, links, locks or faulty SoX scripts, take a snapshot or note contents, run the
 * split, then look at the verdict, the message and the files. The fixture brings the window's
 * failure count and the command line's exit code to one outcome, so the same expectations serve
 * each way. Tests that need a signal, a file size limit or special options start the program
 * themselves, and the last one asks the write check directly with a hand-made plan. Where the
 * system cannot set up a case, it is skipped.
 */
#include "CliRunner.h"
#include "Planting.h"
#include "platform/FileAccess.h"
#include "platform/Platform.h"
#include "core/Plan.h"
#include "core/RecordingSet.h"
#include "files/AtomicOutput.h"
#include "sox/SoxRuns.h"
#include "window/LogRuns.h"
#include "platform/Subprocess.h"
#include "core/WriteChecks.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {
// The three ways a set is split: the window's run, and both engines of the
// command line. Each case is tried on every way it concerns.
enum class Way { Window, Builtin, Sox };

// Serves twice: as the label in failure messages and, for the two engines, as the value Split
// passes to --engine. Rewording "builtin" or "sox" therefore changes the command that is run.
const char* NameOf(Way way)
{
    switch (way) {
    case Way::Window:
        return "window";
    case Way::Builtin:
        return "builtin";
    case Way::Sox:
        return "sox";
    }
    return "";
}

// Has three states, not two: refused before the work, succeeded, or both flags false for a run
// that started and then failed. A test that expects a failure midway asks for succeeded to be
// false and does not ask for refused.
struct Outcome
{
    bool refused = false;
    bool succeeded = false;
    wxString text; // the log, or what the command line said
};

class WriteSafetyTest : public CliTest
{
protected:
    // Runs one split and waits for its end. The caller puts the recordings in place first; file is
    // a name inside recordings. For a numbered set one part is enough: "Gig_1.wav" also brings in
    // Gig_2.wav.
    Outcome Split(Way way, const wxString& file, const std::string& profile)
    {
        // The profile is written anew at each call and stays in app afterwards, so a later direct
        // call of the command line can use it again. It is kept apart from recordings, where the
        // tests compare files.
        WriteTextFile(app / "profile.txt", profile);
        Outcome outcome;
        if (way == Way::Window) {
            DemuxState state;
            state.soxDirectory = soxDirectory;
            StringLog log;
            DetectRecordingSet(wxArrayString(1, recordings / file), state, log);
            // Detection logs too. Clearing here leaves just RunDemux's own words in the outcome,
            // so a message found or missed there comes from the run itself.
            log.text.clear();
            DemuxOptions options;
            options.profilePath = app / "profile.txt";
            const int failures = RunDemux(state, options, log);
            // RunDemux gives a negative number when it refuses and otherwise the count of
            // failures: -1 is refused, 0 succeeded, and 2 leaves both flags false.
            outcome.refused = failures < 0;
            outcome.succeeded = failures == 0;
            outcome.text = log.text;
            return outcome;
        }
        const ProgramResult result = Cli(
            {"--engine", NameOf(way), "--profile-file", app / "profile.txt", recordings / file});
        // The exit codes carry the same three states: 2 is refused, 0 succeeded, and 1, a run that
        // failed on the way, sets neither flag.
        outcome.refused = result.exitCode == 2;
        outcome.succeeded = result.exitCode == 0;
        outcome.text = wxString::FromUTF8(result.err.c_str());
        return outcome;
    }

    // The window's run takes its SoX from soxDirectory, so installing the script is not enough:
    // the field has to point at the script's folder as well, or the window's run would go on using
    // the real SoX.
    void UseStandIn(const std::string& body)
    {
        UseStandInSox(body);
        soxDirectory = app / "bin";
    }

    // Lets one test try several ways and cases from the same start. It unlinks names, so a planted
    // link goes and its target stays. A folder is not removed this way; tests that plant one call
    // wxRmdir themselves.
    void Clear()
    {
        for (const wxString& name : FileNames())
            wxRemoveFile(recordings / name);
    }

    wxString soxDirectory = wxFileName(RealSox()).GetPath();
};

const std::vector<Way> kAllWays{Way::Window, Way::Builtin, Way::Sox};

// Each profile holds an entry whose output or part file could not be written under a plain, unique
// name, or a channel list that is no remix specification. The run has to name the reason and leave
// the folder's snapshot unchanged.
TEST_F(WriteSafetyTest, HostileNamesAreRefusedBeforeAnythingIsWritten)
{
    const struct
    {
        // More than a label: the loop below searches this text for "part file" to choose the cases
        // the builtin engine is not held to, so rewording a name can change what is checked.
        const char* name;
        // A std::string because one profile contains a NUL. "In.wav", the NUL and "x, 1" with its
        // newline make 12 bytes; without that length the string would end at "In.wav" and the case
        // would test nothing. The 250 letter name makes "K...K.wav" with 254 bytes, within the
        // usual limit of 255, but its part file "K...K_1.wav" has 256.
        std::string profile;
        const char* message;
    } cases[] = {
        {"NUL cutting the name short", std::string("In.wav\0x, 1\n", 12), "not a plain file name"},
        {"newline inside a name", "Kick\x0bTwo, 1\n", "not a plain file name"},
        {"tab inside a name", "Kick\tTwo, 1\n", "not a plain file name"},
        {"C1 control inside a name", "Kick\xC2\x85Two, 1\n", "not a plain file name"},
        {"right-to-left override", "\xE2\x80\xAEvaw.kciK, 1\n", "not a plain file name"},
        {"isolate around a name", "\xE2\x81\xA6Kick\xE2\x81\xA9, 1\n", "not a plain file name"},
        {"a name that is a dot", "Kick, 1\n., 2\n", "not a plain file name: ."},
        {"a name that is two dots", "..,1\n", "not a plain file name: .."},
        {"a name of dots and blanks", ". ., 1\n", "not a plain file name: . ."},
        {"a name that ends in a dot", "Kick., 1\n", "not a plain file name: Kick."},
        {"a name that hides its output", ".Kick, 1\n", "not a plain file name: .Kick.wav"},
        {"no name and no prefix", " , 1\n", "not a plain file name: .wav"},
        {"name too long for its part files", std::string(250, 'K') + ", 1\nBoth, 1-2\n",
         "not a plain file name"},
        {"part file of one entry is the output of another", "Vox_2, 1\nVox, 1-2\n",
         "Vox_2.wav would be written as the output of Vox_2 and as a part file of Vox"},
        {"word SoX refuses", "Kick, 1 trim 0 1\n", "not a remix specification"},
    };
    for (const auto& c : cases) {
        for (Way way : kAllWays) {
            Clear();
            // Two numbered files make a set of two parts, so the mix "1-2" has part files. That is
            // what lets Vox's second one, Vox_2.wav, collide with the output of the entry Vox_2.
            WriteTestWav(recordings / "In_1.wav", 2, 40, 1);
            WriteTestWav(recordings / "In_2.wav", 2, 40, 2);
            const auto before = Snapshot();
            const Outcome outcome = Split(way, "In_1.wav", c.profile);
            const bool partFilesOnly =
                std::string(c.name).find("part file") != std::string::npos ||
                std::string(c.name).find("its part files") != std::string::npos;
            if (way == Way::Builtin && partFilesOnly) {
                // The one pass writes no part files for entries that only
                // select channels; the mix still goes through SoX.
                continue;
            }
            EXPECT_TRUE(outcome.refused) << c.name << ", " << NameOf(way) << ": " << outcome.text;
            EXPECT_NE(outcome.text.Find(c.message), wxNOT_FOUND)
                << c.name << ", " << NameOf(way) << ": " << outcome.text;
            EXPECT_EQ(Snapshot(), before) << c.name << ", " << NameOf(way);
        }
    }
}

// Plants a link or a second name at Kick.wav and expects a new file there after the run. Opening
// the name and writing into it would change the file behind it: a part of the recording itself, or
// a text outside the folder.
TEST_F(WriteSafetyTest, WhatStandsAtAnOutputNameIsReplacedNeverWrittenThrough)
{
    TempFolder outside;
    const struct
    {
        const char* name;
        std::function<bool()> plant; // puts something at Kick.wav; false when it cannot here
        // Looks at the file behind the planted name. For the link to a part, Gig_1.wav must still
        // have two channels; the mono stem of "Kick, 1" written through the link would leave it
        // with one.
        std::function<void()> check; // what must still hold afterwards
    } cases[] = {
        {"link to a part", [&] { return MakeSymbolicLink("Gig_1.wav", recordings / "Kick.wav"); },
         [&] { EXPECT_EQ(ReadWav(recordings / "Gig_1.wav").channels, 2); }},
        // A second name of a part is the part itself: refused (PathSpellingTest).
        {"second name of a file that is no input",
         [&] {
             WriteTextFile(outside / "notes.txt", "keep these");
             return MakeSecondName(outside / "notes.txt", recordings / "Kick.wav");
         },
         [&] { EXPECT_EQ(ReadTextFile(outside / "notes.txt"), "keep these"); }},
        {"link out of the folder",
         [&] {
             WriteTextFile(outside / "diary.txt", "keep me");
             return MakeSymbolicLink(outside / "diary.txt", recordings / "Kick.wav");
         },
         [&] { EXPECT_EQ(ReadTextFile(outside / "diary.txt"), "keep me"); }},
    };
    for (const auto& c : cases) {
        for (Way way : kAllWays) {
            Clear();
            WriteTestWav(recordings / "Gig_1.wav", 2, 30, 1);
            WriteTestWav(recordings / "Gig_2.wav", 2, 20, 2);
            // Both parts are read as raw bytes before planting, so the comparison after the run
            // also notices a change that leaves the channels and length alone.
            const std::string part1 = ReadTextFile(recordings / "Gig_1.wav");
            const std::string part2 = ReadTextFile(recordings / "Gig_2.wav");
            if (!c.plant()) {
                // Only where links cannot be made at all.
                EXPECT_STRNE(NoSymbolicLinks(), "") << c.name;
                wxRemoveFile(recordings / "Kick.wav");
                continue;
            }
            // The mix goes through SoX in both engines.
            const Outcome outcome = Split(way, "Gig_1.wav", "Kick, 1\nBoth, 1-2\n");
            EXPECT_TRUE(outcome.succeeded) << c.name << ", " << NameOf(way) << ": " << outcome.text;
            c.check();
            EXPECT_EQ(ReadTextFile(recordings / "Gig_1.wav"), part1)
                << c.name << ", " << NameOf(way);
            EXPECT_EQ(ReadTextFile(recordings / "Gig_2.wav"), part2)
                << c.name << ", " << NameOf(way);
            EXPECT_FALSE(Platform::IsLink(recordings / "Kick.wav"))
                << c.name << ", " << NameOf(way);
            EXPECT_EQ(Platform::KindOf(recordings / "Kick.wav"), Platform::PathKind::File)
                << c.name << ", " << NameOf(way);
            // Two hard links to one file share its file number. Neither IsLink nor KindOf can tell
            // such a second name from a file of its own, so a differing number is what shows that
            // the name was given a new file.
            EXPECT_NE(FileNumber(recordings / "Kick.wav"), FileNumber(outside / "notes.txt"))
                << c.name << ", " << NameOf(way);
            // The stems join both parts: 30 frames of Gig_1.wav and 20 of Gig_2.wav make 50. A
            // result of 30 or 20 would mean that a part was left out.
            EXPECT_EQ(ReadWav(recordings / "Kick.wav").samples[0].size(), 50u);
            EXPECT_EQ(ReadWav(recordings / "Both.wav").samples[0].size(), 50u);
        }
    }
}

// Here the thing in the way has to stay, unlike the links above: the run must refuse, say what
// stands there, and leave the snapshot equal. Most cases block Kick.wav; the last one blocks
// Both_1.wav, the part file that the mix "1-2" needs for Gig_1.wav.
TEST_F(WriteSafetyTest, OutputsThatMayNotBeReplacedAreRefused)
{
    const struct
    {
        const char* name;
        // Puts it at its name; false when this system cannot.
        std::function<bool()> plant;
        const char* message;
    } cases[] = {
        // Windows has no pipes nor devices in folders.
        {"pipe", [&] { return MakeNamedPipe(recordings / "Kick.wav"); },
         "Kick.wav is a pipe or device"},
        {"link to a device",
         [&] {
             return !Platform::kWindowsNames &&
                    MakeSymbolicLink("/dev/null", recordings / "Kick.wav");
         },
         "Kick.wav is a pipe or device"},
        {"folder",
         [&] {
             MakeFolder(recordings / "Kick.wav");
             return true;
         },
         "Kick.wav is a folder"},
        {"write-protected file",
         [&] {
             WriteTextFile(recordings / "Kick.wav", "mastered, keep");
             return SetWriteProtected(recordings / "Kick.wav", true);
         },
         "Kick.wav is write-protected"},
        {"unrelated file named like a part file",
         [&] {
             WriteTextFile(recordings / "Both_1.wav", "someone's take");
             return true;
         },
         "Both_1.wav is already in the folder, and a part file of Both would replace it"},
    };
    for (const auto& c : cases) {
        for (Way way : kAllWays) {
            Clear();
            // Clear does not remove the folder that the previous way left at this name, and
            // planting a file there afterwards would fail.
            if (wxDirExists(recordings / "Kick.wav"))
                wxRmdir(recordings / "Kick.wav");
            WriteTestWav(recordings / "Gig_1.wav", 2, 30, 1);
            WriteTestWav(recordings / "Gig_2.wav", 2, 20, 2);
            if (!c.plant()) {
                EXPECT_TRUE(Platform::kWindowsNames) << c.name;
                continue;
            }
            // Taken after planting, so the pipe, folder or file put in the way belongs to what
            // must be unchanged.
            const auto before = Snapshot();
            const Outcome outcome = Split(way, "Gig_1.wav", "Kick, 1\nBoth, 1-2\n");
            // The builtin engine mixes in its pass and writes no part file.
            if (way == Way::Builtin && wxString(c.name).Contains("part file")) {
                // For this engine the clash does not exist, so the run must succeed and still
                // leave the other file's text alone. The choice hangs on the words "part file" in
                // the case's name.
                EXPECT_TRUE(outcome.succeeded) << c.name << ": " << outcome.text;
                EXPECT_EQ(ReadTextFile(recordings / "Both_1.wav"), "someone's take");
                continue;
            }
            EXPECT_TRUE(outcome.refused) << c.name << ", " << NameOf(way) << ": " << outcome.text;
            EXPECT_NE(outcome.text.Find(c.message), wxNOT_FOUND)
                << c.name << ", " << NameOf(way) << ": " << outcome.text;
            EXPECT_EQ(Snapshot(), before) << c.name << ", " << NameOf(way);
            // Lifts the protection the case may have set, since Windows does not delete a
            // read-only file and the next Clear has to.
            SetWriteProtected(recordings / "Kick.wav", false);
        }
    }
}

// The obstacle shows up when the finished stem is to take its place, so the run counts as failed
// and not as refused. Each way must leave the folder as it found it, which is why the loop needs
// no Clear between them.
TEST_F(WriteSafetyTest, AnOutputAnotherProgramHoldsOpenIsKeptAndTheRunFails)
{
    WriteTestWav(recordings / "Live.wav", 2, 40);
    WriteTextFile(recordings / "Kick.wav", "an earlier output");
    // Must live until the loop ends, because its destruction ends the hold. Systems that let an
    // open file be replaced report no hold, and the test is skipped there.
    const HeldOpen player(recordings / "Kick.wav");
    if (!player.Holds())
        GTEST_SKIP() << "here a file open in another program is replaced all the same";
    for (Way way : kAllWays) {
        const Outcome outcome = Split(way, "Live.wav", "Kick, 1\n");
        EXPECT_FALSE(outcome.succeeded) << NameOf(way) << ": " << outcome.text;
        EXPECT_NE(outcome.text.Find("another program holds it open"), wxNOT_FOUND)
            << NameOf(way) << ": " << outcome.text;
        EXPECT_EQ(outcome.text.Find("Done!"), wxNOT_FOUND) << NameOf(way) << ": " << outcome.text;
        EXPECT_EQ(ReadTextFile(recordings / "Kick.wav"), "an earlier output") << NameOf(way);
        // The finished stem is not left behind under a temporary name either.
        EXPECT_EQ(FileNames(), (std::vector<wxString>{"Kick.wav", "Live.wav"})) << NameOf(way);
    }
}

// An exit code of 0 does not prove a whole stem. The run has to compare the frames written with
// those it asked for, report 10 of 40, and keep the earlier output instead of the short one.
TEST_F(WriteSafetyTest, ShortOutputOfASoxThatSaysItSucceededIsNeverDone)
{
    if (*NoStandInSox())
        GTEST_SKIP() << NoStandInSox();
    // Writes only the first 10 frames of what it was asked for, and exits 0.
    UseStandIn("out=\"\"; n=0; for a in \"$@\"; do n=$((n+1)); [ \"$a\" = remix ] && break; "
               "out=\"$a\"; done\n"
               "exec \"" +
               std::string(RealSox().utf8_str()) + "\" \"$@\" trim 0 10s\n");
    // The builtin engine is left out because "Kick, 1" just selects a channel, which it does in
    // its own pass without starting SoX.
    for (Way way : {Way::Window, Way::Sox}) {
        Clear();
        WriteTestWav(recordings / "Live.wav", 2, 40);
        WriteTextFile(recordings / "Kick.wav", "an earlier output");
        const Outcome outcome = Split(way, "Live.wav", "Kick, 1\n");
        EXPECT_FALSE(outcome.succeeded) << NameOf(way);
        EXPECT_NE(outcome.text.Find("SoX failed (exit code 0): wrote 10 of 40 frames"), wxNOT_FOUND)
            << NameOf(way) << ": " << outcome.text;
        EXPECT_EQ(outcome.text.Find("Done!"), wxNOT_FOUND) << NameOf(way) << ": " << outcome.text;
        EXPECT_EQ(ReadTextFile(recordings / "Kick.wav"), "an earlier output") << NameOf(way);
        EXPECT_EQ(FileNames(), (std::vector<wxString>{"Kick.wav", "Live.wav"})) << NameOf(way);
    }
}

TEST_F(WriteSafetyTest, FullDiskDuringASoxRunLeavesEarlierOutputs)
{
    // A file size limit stands in for a full disk: SoX's writes fail, and
    // SoX still exits 0.
    if (Platform::kWindowsNames)
        GTEST_SKIP() << "Windows has no file size limit for a program to stand in for a full disk";
    // Long enough to pass the limit set below: 40000 frames of two channels are 80000 samples, so
    // even at one byte each the stem is larger than 64 blocks, whether the shell counts 512 or
    // 1024 bytes to a block.
    WriteTestWav(recordings / "Live.wav", 2, 40000);
    WriteTextFile(recordings / "Both.wav", "an earlier output");
    WriteTextFile(app / "profile.txt", "Both, 1 2\n");
    const ProgramResult result =
        ChildProcess({"/bin/sh", "-c", "ulimit -f 64; exec \"$0\" \"$@\"", Program(), "--engine",
                      "sox", "--profile-file", app / "profile.txt", "Live.wav"},
                     recordings.Path())
            .Wait();
    EXPECT_EQ(result.exitCode, 1) << result.err;
    // The text stops before the number on purpose of the check: SoX may report any exit code here,
    // and the run must call it a failure all the same.
    EXPECT_NE(result.err.find("SoX failed (exit code "), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("Done!"), std::string::npos) << result.err;
    EXPECT_EQ(ReadTextFile(recordings / "Both.wav"), "an earlier output");
    EXPECT_EQ(FileNames(), (std::vector<wxString>{"Both.wav", "Live.wav"}));
}

// One lock has to keep out both the window's run, which happens in this same process, and the
// command line's, which is another process. Refusing must come without waiting, since the lock is
// held here until the loop is over.
TEST_F(WriteSafetyTest, SecondRunOnAFolderIsRefusedAtOnce)
{
    WriteTestWav(recordings / "Live.wav", 2, 40);
    // Another run holds the folder.
    auto held = std::make_unique<Platform::FolderLock>();
    ASSERT_TRUE(held->Acquire(recordings.Path()));
    for (Way way : kAllWays) {
        const auto before = Snapshot();
        const Outcome outcome = Split(way, "Live.wav", "Kick, 1\n");
        EXPECT_TRUE(outcome.refused) << NameOf(way) << ": " << outcome.text;
        EXPECT_NE(outcome.text.Find("another run of Drelmark is writing into " + recordings.Path()),
                  wxNOT_FOUND)
            << NameOf(way) << ": " << outcome.text;
        EXPECT_EQ(Snapshot(), before) << NameOf(way);
    }
    // Destroying the lock frees the folder. The split after it shows that the refusals came from
    // the lock and that none of the refused runs left the folder locked.
    held.reset();
    EXPECT_TRUE(Split(Way::Sox, "Live.wav", "Kick, 1\n").succeeded);
}

// Makes the folder itself unwritable in two ways and expects the refusal before any demuxing, with
// the system's reason and the setting that chooses another folder.
TEST_F(WriteSafetyTest, FolderThatTakesNoFileIsRefusedBeforeDemuxing)
{
    const struct
    {
        const char* name;
        // Makes the recordings' folder take no new file; false when it
        // cannot here.
        std::function<bool(const wxString& folder)> protect;
        std::function<void(const wxString& folder)> release;
        const char* reason;
    } cases[] = {
        {"write bits taken away",
         [](const wxString& folder) {
             SetWriteProtected(folder, true);
             // The superuser writes there all the same, and so may a run; a
             // read-only folder takes new files on Windows.
             return TryCreatingFileIn(folder) != 0;
         },
         [](const wxString& folder) { SetWriteProtected(folder, false); }, "Permission denied"},
        {"a file system mounted read-only",
         [](const wxString& folder) { return RemountReadOnly(folder); },
         [](const wxString& folder) { Unmount(folder); }, "Read-only file system"},
    };
    // Counts the cases that could really be set up, so that a system where none can reports a skip
    // instead of a pass that checked nothing.
    int tried = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool mounted = std::string(c.name).find("mounted") != std::string::npos;
        // Mounting comes before the recordings are written, because a mount hides what was in the
        // folder. The disk must also be writable at first: the WAV file goes in, and then protect
        // remounts it read-only.
        if (mounted && !MountSmallDisk(recordings.Path(), 1024))
            continue;
        Clear();
        WriteTestWav(recordings / "Live.wav", 2, 40);
        if (!c.protect(recordings.Path())) {
            // Needed on this path too: write bits taken away or a mounted disk would otherwise
            // stay in place for the next case and for the removal of the folder.
            c.release(recordings.Path());
            continue;
        }
        ++tried;
        const auto before = Snapshot();
        for (Way way : kAllWays) {
            const Outcome outcome = Split(way, "Live.wav", "Kick, 1\nBoth, 1-2\n");
            EXPECT_TRUE(outcome.refused) << NameOf(way) << ": " << outcome.text;
            // The advice differs by way: the window names its menu entry, the command line its
            // option. The whole sentence is compared, so a change of wording in either has to be
            // made here as well.
            const wxString where =
                way == Way::Window ? "Options > Output folder..." : "--output-dir";
            EXPECT_NE(outcome.text.Find("cannot write into " + recordings.Path() + ": " + c.reason +
                                        "; choose another folder with " + where + " - aborting!"),
                      wxNOT_FOUND)
                << NameOf(way) << ": " << outcome.text;
            EXPECT_EQ(outcome.text.Find("Demuxing"), wxNOT_FOUND) << NameOf(way);
            EXPECT_EQ(Snapshot(), before) << NameOf(way);
        }
        // The same with the dry run, and with a folder to be made inside.
        for (const bool dryRun : {true, false}) {
            // Uses the profile that the last Split left in app. The folder "stems" does not exist,
            // so the check has to judge the folder it would be made in; the equal snapshot shows
            // that it was not created, with or without the dry run.
            std::vector<wxString> arguments{"--profile-file", app / "profile.txt", "--output-dir",
                                            recordings / "stems", "Live.wav"};
            if (dryRun)
                arguments.insert(arguments.begin(), "--dry-run");
            const ProgramResult result = Cli(arguments);
            EXPECT_EQ(result.exitCode, 2) << result.err;
            EXPECT_NE(result.err.find("cannot write into"), std::string::npos) << result.err;
            EXPECT_EQ(Snapshot(), before);
        }
        c.release(recordings.Path());
    }
    if (tried == 0)
        GTEST_SKIP() << "no folder here can be kept from taking a file";
}

// A leftover is recognised by its whole name and its kind: ".drelmark-", six letters or digits, a
// known ending, and a regular file. Anything else must survive, since the run deletes without
// asking.
TEST_F(WriteSafetyTest, WhatAKilledRunLeftIsRemovedByTheNextRunAndTold)
{
    TempFolder elsewhere;
    WriteTextFile(elsewhere / "Notes.txt", "not ours");
    // What a killed run leaves (the engine's and SoX's temporary files),
    // and what merely looks like it.
    const std::vector<wxString> left{".drelmark-Ab12Cd.tmp", ".drelmark-xY34zW.wav",
                                     ".drelmark-Pr0be9.probe"};
    // Each name misses the pattern in some way: a word in place of the six characters, five or
    // seven of them as in "Ab12C" and "Ab12Cde", another ending, another prefix, or no leading
    // dot.
    const std::vector<wxString> kept{".drelmark-notes.txt",   ".drelmark-Ab12C.tmp",
                                     ".drelmark-Ab12Cde.tmp", ".drelmark-Ab12Cd.flac",
                                     ".hidden.tmp",           "drelmark-Ab12Cd.tmp"};
    // This name and the folder's fit the pattern exactly, so what must save them is that one is a
    // link and the other a directory.
    const wxString link = recordings / ".drelmark-Lk56Mn.tmp";
    const wxString folder = recordings / ".drelmark-Dr78Pq.wav";
    for (Way way : kAllWays) {
        Clear();
        WriteTestWav(recordings / "Live.wav", 2, 40);
        for (const wxString& name : left)
            WriteTextFile(recordings / name, "half a stem");
        for (const wxString& name : kept)
            WriteTextFile(recordings / name, "someone's");
        const bool linked = MakeSymbolicLink(elsewhere / "Notes.txt", link);
        if (!linked) {
            EXPECT_STRNE(NoSymbolicLinks(), "");
        }
        MakeFolder(folder);

        const Outcome outcome = Split(way, "Live.wav", "Kick, 1\n");
        EXPECT_TRUE(outcome.succeeded) << NameOf(way) << ": " << outcome.text;
        // The count is that of the names in left: three. The fitting link and folder would make it
        // five if they were taken as well.
        EXPECT_NE(outcome.text.Find("removed 3 unfinished file(s) a stopped run left in " +
                                    recordings.Path() + "\n"),
                  wxNOT_FOUND)
            << NameOf(way) << ": " << outcome.text;
        for (const wxString& name : left)
            EXPECT_FALSE(FileExists(recordings / name)) << NameOf(way) << ": " << name;
        for (const wxString& name : kept)
            EXPECT_EQ(ReadTextFile(recordings / name), "someone's") << NameOf(way) << ": " << name;
        if (linked) {
            // Asks about the link itself without following it. Its target is checked separately
            // below, so removing either of the two would be noticed.
            EXPECT_TRUE(wxFileName::Exists(link, wxFILE_EXISTS_SYMLINK | wxFILE_EXISTS_NO_FOLLOW))
                << NameOf(way);
        }
        EXPECT_TRUE(wxFileName::DirExists(folder)) << NameOf(way);
        EXPECT_EQ(ReadTextFile(elsewhere / "Notes.txt"), "not ours");
        // Both are removed by hand, so that the next way can plant them again under the same
        // names.
        wxRemoveFile(link);
        wxRmdir(folder);

        // Nothing left over, nothing said.
        const Outcome again = Split(way, "Live.wav", "Kick, 1\n");
        EXPECT_TRUE(again.succeeded) << NameOf(way) << ": " << again.text;
        EXPECT_EQ(again.text.Find("unfinished"), wxNOT_FOUND) << NameOf(way) << ": " << again.text;
    }
}

// Stops a run while its SoX hangs. The signal must end the SoX process too, and the run must then
// die of that same signal with the folder unchanged.
TEST_F(WriteSafetyTest, TerminateReachesAHungSoxAndLeavesNothingBehind)
{
    if (*NoStandInSox())
        GTEST_SKIP() << NoStandInSox() << "; and " << NoSignals();
    // The script notes its process number and then turns into sleep through exec, which keeps that
    // number, so the file names the process that hangs. Writing to pid.new and renaming it means
    // the waiting test finds either no file or the complete number, not half of it.
    UseStandIn("echo $$ > \"$(dirname \"$0\")/pid.new\"\n"
               "mv \"$(dirname \"$0\")/pid.new\" \"$(dirname \"$0\")/pid\"\nexec sleep 600\n");
    WriteTestWav(recordings / "Gig_1.wav", 2, 30, 1);
    WriteTestWav(recordings / "Gig_2.wav", 2, 30, 2);
    WriteTextFile(recordings / "Both.wav", "an earlier output");
    WriteTextFile(app / "profile.txt", "Both, 1-2\n");
    const auto before = Snapshot();
    ChildProcess cli(
        {Program(), "--engine", "sox", "--profile-file", app / "profile.txt", "Gig_1.wav"},
        recordings.Path());
    // Waits for the run to have started SoX.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ReadTextFile(app / "bin/pid").empty() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(SendSignal(cli.Pid(), SIGTERM));
    // Without passing the signal on, the run would wait ten minutes for SoX.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (cli.Running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const pid_t sox = std::stoi(ReadTextFile(app / "bin/pid"));
    EXPECT_FALSE(cli.Running()) << "the run still waits for SoX";
    EXPECT_FALSE(ProcessLives(sox)) << "SoX still runs";
    // Comes after both checks and before Wait: if SoX did survive, killing it lets a run that
    // still waits for it end, so the test fails with a message instead of hanging.
    SendSignal(sox, SIGKILL);
    const ProgramResult result = cli.Wait();
    // The run has to be ended by the signal, not by an ordinary exit code, so that whoever started
    // it can see that it was terminated.
    EXPECT_EQ(result.signal, SIGTERM) << result.err;
    EXPECT_EQ(Snapshot(), before);
}
} // namespace

namespace {
// Needs no recordings of that size: the plan states the frame counts and CheckWrites works out the
// sizes from them. An empty result means that the writes may go ahead.
TEST(SoxSizeLimitTest, OutputsSoxWouldWrapPast4GiBAreRefusedUpFront)
{
    TempFolder folder;
    DemuxPlan plan;
    plan.set.directory = folder.Path();
    plan.set.baseName = "Show";
    plan.set.numbered = true;
    plan.set.partCount = 2;
    plan.set.partNames = {"Show_1.wav", "Show_2.wav"};
    plan.outputDirectory = folder.Path();
    plan.entries = {{"Kick", "1"}, {"Pair", "1 2"}};
    PartFormat part;
    part.sampleRate = 48000;
    // Makes each input large already in the first case: 57,600,000 frames of 32 channels at 3
    // bytes are about 5.5 GB. That plan still passes, so it is the size of the outputs that
    // counts.
    part.channels = 32;
    part.format.type = SampleType::Int24;
    part.format.container = Container::Wav;
    // Two parts of 20 minutes each: a mono stem of 330 MB, a stereo one of 660 MB...
    part.frames = 48000LL * 60 * 20;
    plan.parts = {part, part};
    EXPECT_FALSE(CheckWrites(plan, {0, 1}));
    // ...and of three hours each: the stereo stem passes 4 GiB, the mono one does not.
    plan.parts[0].frames = plan.parts[1].frames = 48000LL * 3600 * 3;
    const std::optional<Refusal> refusal = CheckWrites(plan, {0, 1});
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->message, "Pair.wav would pass 4 GiB, more than SoX can write in a WAV "
                                "file; the builtin engine of drelmark-cli writes it as RF64");
    // The second argument picks entries by index. With entry 0 alone, Pair is left out and Kick
    // fits, so the same plan passes.
    EXPECT_FALSE(CheckWrites(plan, {0}));
}
} // namespace
