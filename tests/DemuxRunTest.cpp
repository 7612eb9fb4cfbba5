/*
 * Runs RunDemux on small generated WAV files in temporary folders and checks its return value, its
 * exact log text and the files left behind. A test writes its recordings first, then lets Drop
 * fill the shared state from one of them, points options at a profile, and calls Run. A profile
 * line pairs an output name with a remix specification; a numbered set is split per part and then
 * joined. Later runs in the same test reuse state, options and log, so whatever differs between
 * runs must be reset by hand.
 */
#include "sox/SoxRuns.h"
#include "window/LogRuns.h"
#include "platform/Platform.h"
#include "platform/Subprocess.h"
#include "core/RecordingSet.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filename.h>

#include <map>

namespace {
// A recording folder, a profile and the state a drop leaves behind.
class DemuxTest : public testing::Test
{
protected:
    void Drop(const wxString& name)
    {
        // Detection messages go to a log of their own, so the member log holds only what Run
        // writes and can be compared as a whole.
        StringLog dropLog;
        DetectRecordingSet(wxArrayString(1, recordings / name), state, dropLog);
    }

    void UseProfile(const std::string& text)
    {
        // The same p.txt is written each time, so a second call in a test replaces the earlier
        // profile.
        WriteTextFile(profiles / "p.txt", text);
        options.profilePath = profiles / "p.txt";
    }

    int Run() { return RunDemux(state, options, log); }

    std::map<wxString, std::string> Snapshot() const { return FolderSnapshot(recordings.Path()); }
    std::vector<wxString> FileNames() const { return FileNamesIn(recordings.Path()); }

    // A stand-in for SoX: a shell script named like it, in its own folder.
    void UseStandInSox(const std::string& body)
    {
        // The script lives in the tools folder, outside recordings, so it never shows up in
        // FileNames or Snapshot.
        WriteStandInSox(tools.Path() + "/bin", body);
        state.soxDirectory = tools.Path() + "/bin";
    }

    TempFolder recordings;
    TempFolder profileFolder;
    TempFolder tools;
    const TempFolder& profiles = profileFolder;
    DemuxState state;
    // Left at its defaults, it adds no prefix: the tests that don't set prefixMode expect bare
    // names such as Kick_1.
    DemuxOptions options;
    StringLog log;
};

TEST_F(DemuxTest, NumberedSetIsSplitJoinedAndCleanedUp)
{
    // Four channels, 300 frames, part number 1. The part number goes into the sample values, so a
    // check can tell which recording a frame came from.
    WriteTestWav(recordings / "Gig_1.wav", 4, 300, 1);
    WriteTestWav(recordings / "Gig_2.wav", 4, 200, 2);
    Drop("Gig_1.wav");
    // The blank before the comma is not part of the name: "Keys , 3 4" gives Live_Keys, not
    // "Live_Keys ".
    UseProfile("Kick, 1\nKeys , 3 4\n");
    options.prefixMode = PrefixMode::Custom;
    options.customPrefix = "Live";

    EXPECT_EQ(Run(), 0);
    // Splitting goes through the parts in order and, within a part, through the profile lines.
    // Joining starts only after the last split.
    EXPECT_EQ(log.text, "\nStarting Demuxing\n"
                        "Gig_1 (1)->Live_Kick_1\n"
                        "Gig_1 (3 4)->Live_Keys_1\n"
                        "Gig_2 (1)->Live_Kick_2\n"
                        "Gig_2 (3 4)->Live_Keys_2\n"
                        "\nconcatenate files:\n"
                        "Live_Kick.wav\n"
                        "Live_Keys.wav\n"
                        "\nDone!\n");
    // The split files such as Live_Kick_1.wav are gone after a successful join, while the
    // recordings stay.
    EXPECT_EQ(FileNames(),
              (std::vector<wxString>{"Gig_1.wav", "Gig_2.wav", "Live_Keys.wav", "Live_Kick.wav"}));

    const WavContent kick = ReadWav(recordings / "Live_Kick.wav");
    ASSERT_EQ(kick.channels, 1);
    ASSERT_EQ(kick.samples[0].size(), 500u);
    // Parts must follow each other without gap or overlap: frame 299 is the last of part 1, and
    // frame 300 is frame 0 of part 2.
    for (int f = 0; f < 500; ++f)
        ASSERT_EQ(kick.samples[0][f], f < 300 ? TestSample(1, 1, f) : TestSample(1, 2, f - 300))
            << f;

    const WavContent keys = ReadWav(recordings / "Live_Keys.wav");
    ASSERT_EQ(keys.channels, 2);
    ASSERT_EQ(keys.samples[1].size(), 500u);
    EXPECT_EQ(keys.samples[0][10], TestSample(3, 1, 10));
    EXPECT_EQ(keys.samples[1][10], TestSample(4, 1, 10));
    // Frame 310 lies 10 frames into part 2, since part 1 has 300. Output channel index 1 carries
    // input channel 4.
    EXPECT_EQ(keys.samples[1][310], TestSample(4, 2, 10));
    EXPECT_EQ(keys.sampleRate, 48000);
}

TEST_F(DemuxTest, PrefixModesNameTheOutputs)
{
    // An empty custom prefix is not the same as no prefix: the underscore stays, giving _Kick.wav
    // instead of Kick.wav.
    const struct
    {
        PrefixMode mode;
        const char* custom;
        const char* output;
    } cases[] = {
        {PrefixMode::None, "", "Kick.wav"},
        {PrefixMode::FileName, "", "Solo set_Kick.wav"},
        {PrefixMode::Date, "", "2024-03-05_Kick.wav"},
        {PrefixMode::Custom, "", "_Kick.wav"},
#ifdef __WINDOWS__
        // Windows names hold no double quote.
        {PrefixMode::Custom, "Take '2' it's", "Take '2' it's_Kick.wav"},
#else
        {PrefixMode::Custom, "Take \"2\" it's", "Take \"2\" it's_Kick.wav"},
#endif
    };
    // A name without a number is a single recording, so the output gets no _1 suffix and the log
    // has no concatenate section. The upper-case extension is accepted, and the output still ends
    // in .wav.
    WriteTestWav(recordings / "Solo set.WAV", 2, 50);
    Drop("Solo set.WAV");
    UseProfile("Kick, 2\n");
    // One second before midnight, so a date shifted to the next day would show up in the file
    // name.
    options.startTime = wxDateTime(5, wxDateTime::Mar, 2024, 23, 59, 59);
    for (const auto& c : cases) {
        options.prefixMode = c.mode;
        options.customPrefix = c.custom;
        log.text.clear();
        EXPECT_EQ(Run(), 0) << log.text;
        const wxString output = recordings / c.output;
        EXPECT_EQ(log.text, "\nStarting Demuxing\nSolo set (2)->" + wxFileName(output).GetName() +
                                "\n\nDone!\n");
        ASSERT_TRUE(FileExists(output)) << c.output;
        EXPECT_EQ(ReadWav(output).samples[0][7], TestSample(2, 0, 7));
        wxRemoveFile(output);
    }
}

TEST_F(DemuxTest, SilentChannelAndEmptyName)
{
    WriteTestWav(recordings / "Live.wav", 2, 40);
    Drop("Live.wav");
    // The name is blank and trims to nothing, leaving "Live_" from the prefix alone. Channel 0 in
    // the remix stands for silence, so the first output channel is all zeros.
    UseProfile(" , 0 2\n");
    options.prefixMode = PrefixMode::FileName;
    EXPECT_EQ(Run(), 0) << log.text;
    const WavContent out = ReadWav(recordings / "Live_.wav");
    ASSERT_EQ(out.channels, 2);
    EXPECT_EQ(out.samples[0][5], 0);
    EXPECT_EQ(out.samples[1][5], TestSample(2, 0, 5));

    // Without a prefix the output would be the hidden ".wav".
    options.prefixMode = PrefixMode::None;
    const auto before = Snapshot();
    log.text.clear();
    EXPECT_NE(Run(), 0);
    EXPECT_EQ(log.text, "\n\nnot a plain file name: .wav - aborting!");
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(DemuxTest, WhiteSpaceBeforeANameStaysInTheWindow)
{
    WriteTestWav(recordings / "Live.wav", 2, 40);
    Drop("Live.wav");
    // Only the blanks after the name are dropped; the two in front become part of the file name.
    UseProfile("  Snare Top ,2  \n");
    EXPECT_EQ(Run(), 0) << log.text;
    EXPECT_EQ(ReadWav(recordings / "  Snare Top.wav").samples[0][5], TestSample(2, 0, 5));
}

TEST_F(DemuxTest, RunsWithoutSoxWorkWriteOnlyTheFrame)
{
    UseProfile("Kick, 1\n");
    // With no recording dropped there is nothing for SoX to do, so a folder without SoX is no
    // reason to refuse.
    state.soxDirectory = "/nowhere";
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(log.text, "\nStarting Demuxing\n\nDone!\n");

    WriteTestWav(recordings / "Gig_1.wav", 1, 10);
    WriteTestWav(recordings / "Gig_2.wav", 1, 10);
    Drop("Gig_1.wav");
    // A line without a comma defines no output. The set still has two parts, so the concatenate
    // heading appears with nothing under it.
    UseProfile("just a note\n");
    log.text.clear();
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(log.text, "\nStarting Demuxing\n\nconcatenate files:\n\nDone!\n");
    EXPECT_EQ(FileNames().size(), 2u);
}

TEST_F(DemuxTest, RefusalsTouchNothing)
{
    // Built from the platform's own separator and executable name, so the expected message matches
    // on every system.
    const wxString kMissingSoxFolder =
        Platform::JoinPath(Platform::PathSeparator() + "no", Platform::JoinPath("such", "sox"));
    WriteTestWav(recordings / "Gig_1.wav", 2, 20);
    WriteTestWav(recordings / "Gig_2.WAV", 2, 20);
    WriteTestWav(recordings / "Live_Kick.wav", 1, 20);
    // "1" with the prefix Gig is caught at the join: its split files would be Gig_1_1.wav and
    // Gig_1_2.wav, but the joined file would be Gig_1.wav, a recording. In "first refusal wins"
    // the prefix, the name, the remix and the SoX folder are all bad, and only the prefix is
    // reported.
    const struct
    {
        const char* name;
        std::string profile; // empty: no profile selected
        PrefixMode mode;
        const char* custom;
        const char* soxDirectory;
        wxString message;
    } cases[] = {
        {"no profile", "", PrefixMode::None, "", "", "\n\nno profile selected - aborting!"},
        {"custom prefix with a separator", "Kick, 1\n", PrefixMode::Custom, "../x", "",
         "\n\nnot a plain file name: ../x - aborting!"},
        {"output name with a separator", "Kick, 1\nsub/Kick, x\n", PrefixMode::None, "", "",
         "\n\nnot a plain file name: sub/Kick - aborting!"},
        {"further effect", "Kick, 1\nSnare, 2 trim 0 1\n", PrefixMode::None, "", "",
         "\n\nnot a remix specification: 2 trim 0 1 - aborting!"},
        {"blank remix", "Kick, \n", PrefixMode::None, "", "",
         "\n\nnot a remix specification:   - aborting!"},
        {"output is a part", "Kick, 1\nGig, 2\n", PrefixMode::None, "", "",
         "\n\nGig_1.wav would overwrite an input file - aborting!"},
        {"output differs only in case", "gig, 1\n", PrefixMode::None, "", "",
         "\n\ngig_1.wav would overwrite an input file - aborting!"},
        {"joined output is a part", "1, 1\n", PrefixMode::Custom, "Gig", "",
         "\n\nGig_1.wav would overwrite an input file - aborting!"},
        {"missing profile file", "<missing>", PrefixMode::None, "", "",
         "\n\ncouldn't open profile file - aborting!"},
        {"first refusal wins", "a/b, 1 trim\n", PrefixMode::Custom, "x/y", "/nowhere",
         "\n\nnot a plain file name: x/y - aborting!"},
        {"sox missing", "Kick, 1\n", PrefixMode::None, "", kMissingSoxFolder,
         "\n\nSoX not found: " +
             Platform::JoinPath(kMissingSoxFolder, Platform::SoxExecutableName()) + " - aborting!"},
    };
    Drop("Gig_1.wav");
    // Taken once before the loop, so every refusal is measured against the same untouched folder.
    const auto before = Snapshot();
    for (const auto& c : cases) {
        if (c.profile.empty())
            options.profilePath.clear();
        else if (c.profile == "<missing>")
            options.profilePath = profiles / "gone.txt";
        else
            UseProfile(c.profile);
        options.prefixMode = c.mode;
        options.customPrefix = c.custom;
        state.soxDirectory = c.soxDirectory;
        log.text.clear();
        EXPECT_EQ(Run(), -1) << c.name;
        EXPECT_EQ(log.text, c.message) << c.name;
        EXPECT_EQ(Snapshot(), before) << c.name;
    }
}
TEST_F(DemuxTest, MissingPartIsRefusedBeforeAnythingIsWritten)
{
    WriteTestWav(recordings / "Gig_1.wav", 2, 20);
    // Part 2 is left out on purpose: the gap between 1 and 3 must stop the run before part 1 is
    // split.
    WriteTestWav(recordings / "Gig_3.wav", 2, 20);
    Drop("Gig_1.wav");
    UseProfile("Kick, 1\n");
    const auto before = Snapshot();
    EXPECT_EQ(Run(), -1);
    // Only the start and end are compared; the reason in between is left open.
    EXPECT_TRUE(log.text.StartsWith("\n\ncannot read Gig_2.wav: ")) << log.text;
    EXPECT_TRUE(log.text.EndsWith(" - aborting!")) << log.text;
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(DemuxTest, FailedJoinKeepsTheSplitParts)
{
    if (*NoStandInSox())
        GTEST_SKIP() << NoStandInSox();
    const wxString realSox = FindProgram("sox");
    ASSERT_FALSE(realSox.empty());
    // Calls containing "remix" are handed to the real SoX by exec and never reach the lines below.
    // The joins have no remix argument, so they print two error lines and exit with 2.
    UseStandInSox("case \"$*\" in *remix*) exec \"" + std::string(realSox.utf8_str()) +
                  "\" \"$@\";; esac\n"
                  "echo 'sox FAIL formats: cannot write' >&2\necho 'disk full' >&2\nexit 2\n");
    WriteTestWav(recordings / "Gig_1.wav", 2, 20, 1);
    WriteTestWav(recordings / "Gig_2.wav", 2, 30, 2);
    // Dropping the second part still processes the set from Gig_1 on.
    Drop("Gig_2.wav");
    UseProfile("Kick, 1\nSnare, 2\n");
    EXPECT_EQ(Run(), 2);
    // Only the last error line, "disk full", is reported. A failed join does not stop the run:
    // Snare is still tried after Kick.
    EXPECT_EQ(log.text,
              "\nStarting Demuxing\n"
              "Gig_1 (1)->Kick_1\nGig_1 (2)->Snare_1\nGig_2 (1)->Kick_2\nGig_2 (2)->Snare_2\n"
              "\nconcatenate files:\n"
              "Kick.wav\nSoX failed (exit code 2): disk full\npart files kept\n"
              "Snare.wav\nSoX failed (exit code 2): disk full\npart files kept\n"
              "\nDone, but 2 SoX run(s) failed!\n");
    EXPECT_EQ(ReadWav(recordings / "Snare_2.wav").samples[0][3], TestSample(2, 2, 3));
    // Two recordings plus four split files; neither a joined file nor a temporary one remains.
    EXPECT_EQ(FileNames().size(), 6u);
}

TEST_F(DemuxTest, ArgumentsStayWholeWithSpacesAndQuotes)
{
    // Windows names hold no quote either; spaces and names beyond the code
    // page reach the real SoX in the Windows platform tests.
    if (*NoStandInSox())
        GTEST_SKIP() << NoStandInSox();
    // Writes each argument in brackets and each call on its own line, then runs the real SoX. A
    // path split at its blank would show as two bracket pairs.
    UseStandInSox("for a in \"$@\"; do printf '[%s]' \"$a\" >> \"$(dirname \"$0\")/args\"; done\n"
                  "echo >> \"$(dirname \"$0\")/args\"\nexec \"" +
                  std::string(FindProgram("sox").utf8_str()) + "\" \"$@\"\n");
    WriteTestWav(recordings / "My Gig_1.wav", 2, 10);
    WriteTestWav(recordings / "My Gig_2.wav", 2, 10);
    Drop("My Gig_1.wav");
    // The remix text is split at blanks into separate arguments, and the double blank before 0
    // must not produce an empty one.
    UseProfile("Snare \"Top\", -m 1-2p-6  0\n");
    EXPECT_EQ(Run(), 0) << log.text;
    const wxString sox = state.soxDirectory + "/sox";
    const wxString dir = recordings.Path();
    // Each run writes a new temporary file that is renamed into place.
    const wxString temp = "[" + dir + "/.drelmark-XXXXXX.wav]";
    // Temporary names differ from run to run, so their changing part is masked before comparing.
    EXPECT_EQ(MaskTempNames(wxString::FromUTF8(ReadTextFile(state.soxDirectory + "/args"))),
              "[" + dir + "/My Gig_1.wav]" + temp +
                  "[remix][-m][1-2p-6][0]\n"
                  "[" +
                  dir + "/My Gig_2.wav]" + temp +
                  "[remix][-m][1-2p-6][0]\n"
                  "[" +
                  dir + "/Snare \"Top\"_1.wav][" + dir + "/Snare \"Top\"_2.wav]" + temp + "\n");
    EXPECT_EQ(FileNames(),
              (std::vector<wxString>{"My Gig_1.wav", "My Gig_2.wav", "Snare \"Top\".wav"}));
}
} // namespace
