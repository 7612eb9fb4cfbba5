/*
 * Runs the command line program on a small two-part recording and checks how it treats what
 * already stands in the output folder, and how it warns of profile lines that lack a comma. The
 * fixture writes the recordings and the profile, Split or Cli runs the program, and the tests read
 * its exit code, its messages and the folder afterwards. One table of lines without a comma serves
 * both a direct test of LooksLikeEntry and one through the program.
 */
#include "CliRunner.h"
#include "Planting.h"
#include "core/Profile.h"

#include <gtest/gtest.h>
#include <wx/filefn.h>

#include <functional>

namespace {
constexpr int kFrames = 300;

class EarlierStemsTest : public CliTest
{
protected:
    // A set of two parts of four channels, and a profile writing three stems.
    EarlierStemsTest()
    {
        WriteTestWav(recordings / "Show_1.wav", 4, kFrames, 1);
        WriteTestWav(recordings / "Show_2.wav", 4, kFrames, 2);
        WriteProfile("Band", "Kick, 1\nSnare, 2\nHat, 3 4\n");
    }

    // Only Show_1.wav is named, yet the stems come out two parts long: the program finds
    // Show_2.wav itself. The prefix option makes the outputs Show_Kick.wav, Show_Snare.wav and
    // Show_Hat.wav.
    ProgramResult Split(std::vector<wxString> options)
    {
        std::vector<wxString> arguments{"--profile", "Band", "--prefix", "filename"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back("Show_1.wav");
        return Cli(arguments);
    }

    // Every channel of the stem holds what the recording's channels hold.
    void ExpectWhole(const wxString& stem, const std::vector<int>& channels)
    {
        // The expected samples are part 1's 300 frames followed by part 2's, 600 in all, for the
        // recording channel that belongs to each stem channel. The channel count is asserted first
        // because the loop indexes wav.samples by it; a failure there leaves only this helper, not
        // the calling test.
        const WavContent wav = ReadWav(recordings / stem);
        ASSERT_EQ(wav.channels, static_cast<int>(channels.size())) << stem;
        for (size_t c = 0; c < channels.size(); ++c) {
            std::vector<int> expected;
            for (int part = 1; part <= 2; ++part) {
                for (int f = 0; f < kFrames; ++f)
                    expected.push_back(TestSample(channels[c], part, f));
            }
            EXPECT_EQ(wav.samples[c], expected) << stem;
        }
    }
};

bool Has(const std::string& text, const wxString& part)
{
    return text.find(part.utf8_string()) != std::string::npos;
}

std::uint64_t InodeOf(const wxString& path)
{
    return FileNumber(path);
}

// What stood at Show_Snare.wav before a run with --existing keep, and
// whether that run leaves it.
struct EarlierSnare
{
    const char* name;
    std::function<void(const wxString& path, const std::string& complete)> make;
    // Matched as a part of the output, so the last case can stop before the reason why the file
    // cannot be read.
    const char* line; // what the run says of it
};

const EarlierSnare kSnares[] = {
    {"complete",
     [](const wxString& path, const std::string& complete) { WriteTextFile(path, complete); },
     "Show_Snare.wav is complete: kept as it is"},
    {"cut short, its header unchanged",
     [](const wxString& path, const std::string& complete) {
         // A 16-bit mono frame takes 2 bytes, so 100 bytes off the end are 50 frames: 550 of 600
         // remain while the header still counts 600. A check of the header alone would pass this
         // file.
         WriteTextFile(path, complete.substr(0, complete.size() - 100));
     },
     "Show_Snare.wav is not complete (it holds 550 frames, not 600): written again"},
    {"of another length",
     [](const wxString& path, const std::string&) { WriteTestWav(path, 1, 2 * kFrames - 1, 1); },
     "Show_Snare.wav is not complete (it holds 599 frames, not 600): written again"},
    {"of another sample type",
     [](const wxString& path, const std::string&) {
         WriteTestWav(path, 1, 2 * kFrames, 1, SF_FORMAT_PCM_24);
     },
     "Show_Snare.wav is not complete (it holds 24-bit integer samples, not 16-bit integer): "
     "written again"},
    {"stereo",
     [](const wxString& path, const std::string&) { WriteTestWav(path, 2, 2 * kFrames, 1); },
     "Show_Snare.wav is not complete (it has 2 channel(s), not 1): written again"},
    {"no sound file", [](const wxString& path, const std::string&) { WriteTextFile(path, "RIFF"); },
     "Show_Snare.wav is not complete (it cannot be read: "},
};

TEST_F(EarlierStemsTest, KeepLeavesCompleteStemsAndWritesTheOthersWithEitherEngine)
{
    for (const char* engine : {"builtin", "sox"}) {
        ASSERT_EQ(Split({"--engine", engine}).exitCode, 0);
        const std::string completeSnare = ReadTextFile(recordings / "Show_Snare.wav");
        for (const EarlierSnare& c : kSnares) {
            SCOPED_TRACE(std::string(engine) + ", " + c.name);
            // A run stopped before Hat: Kick finished, Snare as the case has it.
            ASSERT_EQ(Split({"--engine", engine}).exitCode, 0);
            ASSERT_TRUE(wxRemoveFile(recordings / "Show_Hat.wav"));
            c.make(recordings / "Show_Snare.wav", completeSnare);
            const std::string kick = ReadTextFile(recordings / "Show_Kick.wav");
            // The file number is taken besides the bytes because writing the same stem again could
            // give equal bytes.
            const std::uint64_t kickInode = InodeOf(recordings / "Show_Kick.wav");
            // Hangs on the case's name: renaming the complete row would turn the expectation below
            // around.
            const bool snareKept = std::string(c.name) == "complete";
            // Read after make, which may itself have put a new file there; the run is measured
            // against the planted one.
            const std::uint64_t snareInode = InodeOf(recordings / "Show_Snare.wav");

            const ProgramResult result = Split({"--engine", engine, "--existing", "keep"});
            ASSERT_EQ(result.exitCode, 0) << result.err;
            EXPECT_TRUE(Has(result.err, "Show_Kick.wav is complete: kept as it is\n"))
                << result.err;
            EXPECT_TRUE(Has(result.err, c.line)) << result.err;
            EXPECT_FALSE(Has(result.err, "Show_Hat.wav is")) << result.err;
            EXPECT_TRUE(Has(result.err, "Done!")) << result.err;
            // Left alone: the same file, byte for byte.
            EXPECT_EQ(ReadTextFile(recordings / "Show_Kick.wav"), kick);
            EXPECT_EQ(InodeOf(recordings / "Show_Kick.wav"), kickInode);
            // Works both ways: a kept Snare has the same file number, and a rewritten one must
            // have another, so writing into the old file in place would fail here too.
            EXPECT_EQ(InodeOf(recordings / "Show_Snare.wav") == snareInode, snareKept);
            ExpectWhole("Show_Snare.wav", {2});
            ExpectWhole("Show_Hat.wav", {3, 4});
        }
        // Every stem complete: nothing is written, and that is no failure.
        const auto before = Snapshot();
        const ProgramResult all = Split({"--engine", engine, "--existing", "keep"});
        EXPECT_EQ(all.exitCode, 0) << all.err;
        EXPECT_TRUE(Has(all.err, "every stem is complete, nothing to write")) << all.err;
        EXPECT_EQ(Snapshot(), before);
    }
}

TEST_F(EarlierStemsTest, RefuseWritesNothingWhileAnEarlierStemStands)
{
    // Nothing there yet: the run writes as usual.
    ProgramResult result = Split({"--existing", "refuse"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    ASSERT_TRUE(wxRemoveFile(recordings / "Show_Kick.wav"));
    // With Kick gone, Snare complete and Hat mere text, the runs below show that refuse goes by
    // presence, not by whether a stem is complete.
    WriteTextFile(recordings / "Show_Hat.wav", "not even a sound file");

    for (const char* engine : {"builtin", "sox"}) {
        SCOPED_TRACE(engine);
        for (const bool dryRun : {false, true}) {
            const auto before = Snapshot();
            std::vector<wxString> options{"--engine", engine, "--existing", "refuse"};
            if (dryRun)
                options.push_back("--dry-run");
            result = Split(options);
            EXPECT_EQ(result.exitCode, 2);
            EXPECT_EQ(result.out, "");
            EXPECT_TRUE(Has(result.err, "drelmark-cli: " + recordings / "Show_Snare.wav" +
                                            " is there from an earlier run\n"))
                << result.err;
            // The rest of the message is joined on as if it were part of the file name, which
            // yields folder, name and text in one string.
            EXPECT_TRUE(Has(result.err, recordings / "Show_Hat.wav is there from an earlier run"));
            EXPECT_FALSE(Has(result.err, "Show_Kick.wav"));
            EXPECT_TRUE(
                Has(result.err, "--existing refuse writes over no earlier stem - aborting!"));
            EXPECT_EQ(Snapshot(), before);
        }
    }
    result = Split({"--existing", "whatever"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(
        Has(result.err, "unknown choice 'whatever' for --existing (replace, keep or refuse)"));
}

TEST_F(EarlierStemsTest, EarlierOutputsTheProfileNoLongerWritesAreNamedAndLeftAlone)
{
    // The first run leaves Show_Gtr.wav and Show_Bass.wav. Once the entry is renamed to Guitar, no
    // entry accounts for Gtr any more, while Bass is written again.
    WriteProfile("Band", "Gtr, 1\nBass, 2\n");
    ASSERT_EQ(Split({}).exitCode, 0);
    // What else the folder holds: a part file an earlier failed join kept,
    // a FLAC stem of an earlier run, a file without the set's prefix and a
    // hidden file.
    WriteTestWav(recordings / "Show_Guitar_7.wav", 1, 10);
    WriteTestWav(recordings / "Show_Keys.flac", 1, 10);
    WriteTestWav(recordings / "Other_Gtr.wav", 1, 10);
    WriteTestWav(recordings / ".Show_Tmp.wav", 1, 10);
    WriteTextFile(recordings / "Show_Notes.txt", "set list");

    WriteProfile("Band", "Guitar, 1\nBass, 2\n");
    const std::string gtr = ReadTextFile(recordings / "Show_Gtr.wav");
    for (const char* engine : {"builtin", "sox"}) {
        SCOPED_TRACE(engine);
        const ProgramResult result = Split({"--engine", engine});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const wxString err = wxString::FromUTF8(result.err);
        // The ending starts at Done!, so one more line after it, for Show_Guitar_7.wav or the
        // recordings themselves, would fail the check. The order of the two names is fixed too.
        EXPECT_TRUE(err.EndsWith("Done!\nnot written by this profile: Show_Gtr.wav\n"
                                 "not written by this profile: Show_Keys.flac\n"))
            << err;
        EXPECT_EQ(ReadTextFile(recordings / "Show_Gtr.wav"), gtr);
        EXPECT_TRUE(FileExists(recordings / "Show_Keys.flac"));
    }
    // Without a prefix no file can be told for an output of the set.
    const ProgramResult bare = Cli({"--profile", "Band", "Show_1.wav"});
    ASSERT_EQ(bare.exitCode, 0) << bare.err;
    EXPECT_FALSE(Has(bare.err, "not written by this profile")) << bare.err;
}

// Lines without a comma, and whether they read as entries that lost it.
struct LineCase
{
    const char* line;
    bool warns;
};

// A number at the end is not enough, nor is a semicolon: "Hat 3" warns but "Take 2" does not, and
// "Snare; 2" warns but "Notes; Friday show" does not. Lines that begin with # stay silent, and "1
// 2" has no name. Both tests below use the table, so a new row is checked directly and through the
// program.
const LineCase kLines[] = {
    {"Snare; 2", true},
    {"Snare;2", true},
    {"Keys ; 11 12", true},
    {"Hat\t3", true},
    {"  Lead Vocal\t13", true},
    {"Hat 3", true},
    {"Overheads 6 7", true},
    {"Backing Vocal 1 14", true},
    {"Both 1-2", true},
    {"Room mic 16", true},
    {"Snare 2v0.5", true},
    {"Recorded at the Roxy", false},
    {"Kick drum on input 1", false},
    {"Tom 1 on input 6", false},
    {"Click on input 31", false},
    {"Trumpet on input 20", false},
    {"Backing vocals on inputs 14 and 15", false},
    {"Overheads left and right on inputs 6 and 7 - one stereo file", false},
    {"Podcast with two voices", false},
    {"Take 2", false},
    {"# Kick 1", false},
    {"# channel 3", false},
    {"# silent: Tom 3 = 8", false},
    {"Notes; Friday show", false},
    {"Rig with 32 inputs", false},
    {"", false},
    {"1 2", false},
};

TEST(ProfileLookAlikeTest, LinesThatLookLikeEntriesAreToldFromNotes)
{
    for (const LineCase& c : kLines)
        EXPECT_EQ(LooksLikeEntry(c.line), c.warns) << c.line;
}

TEST_F(EarlierStemsTest, LinesThatLookLikeEntriesAreWarnedAboutWithTheirFileAndLine)
{
    std::string profile = "Kick, 1\n";
    for (const LineCase& c : kLines)
        profile += std::string(c.line) + "\n";
    WriteProfile("Band", profile);
    wxArrayString expected;
    for (size_t i = 0; i < std::size(kLines); ++i) {
        if (!kLines[i].warns)
            continue;
        wxString text = kLines[i].line;
        // The message shows the line trimmed and with tabs as spaces: row 4, Lead Vocal with two
        // spaces before it and a tab before 13, is expected as Band.txt:6 with the text "Lead
        // Vocal 13".
        text.Trim().Trim(false);
        text.Replace("\t", " ");
        expected.Add(wxString::Format("drelmark-cli: Band.txt:%zu: looks like an entry, but "
                                      "without a comma it is a note: %s\n",
                                      i + 2, text));
    }
    wxString warnings;
    for (const wxString& line : expected)
        warnings += line;

    // The warnings must come the same way from a split, a dry run, a report and a profile given by
    // its path, which is still named Band.txt without its folder. They do not turn the exit code
    // into a failure.
    const struct
    {
        const char* name;
        std::vector<wxString> arguments;
        int exitCode;
    } runs[] = {
        {"split", {"--profile", "Band", "Show_1.wav"}, 0},
        {"dry run", {"--profile", "Band", "--dry-run", "Show_1.wav"}, 0},
        {"report", {"--report", "--profile", "Band", "Show_1.wav"}, 0},
        {"profile file", {"--profile-file", app / "Profiles/Band.txt", "Show_1.wav"}, 0},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        const ProgramResult result = Cli(run.arguments);
        EXPECT_EQ(result.exitCode, run.exitCode) << result.err;
        // StartsWith on the joined text checks number, order and wording at once, and that nothing
        // comes before the warnings; what follows them is left open.
        EXPECT_TRUE(wxString::FromUTF8(result.err).StartsWith(warnings)) << result.err;
    }
    // The lines stay notes: Kick is written, and nothing else.
    EXPECT_TRUE(FileExists(recordings / "Kick.wav"));
    // "Snare; 2" is in the profile; had it been taken as an entry, this file would exist.
    EXPECT_FALSE(FileExists(recordings / "Snare.wav"));
    // Quiet says nothing of them.
    const ProgramResult quiet = Cli({"--quiet", "--profile", "Band", "Show_1.wav"});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.err, "");
    // A profile of such lines alone has no entry: the warnings say why.
    WriteProfile("Band", "Kick; 1\nSnare\t2\n");
    const ProgramResult none = Cli({"--profile", "Band", "Show_1.wav"});
    // Here the run does fail, for want of an entry, but both warnings still have to be in its
    // output.
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_TRUE(Has(none.err, "Band.txt:1: looks like an entry, but without a comma it is a "
                              "note: Kick; 1\n"))
        << none.err;
    EXPECT_TRUE(Has(none.err, "Band.txt:2: looks like an entry, but without a comma it is a "
                              "note: Snare 2\n"));
}
} // namespace
