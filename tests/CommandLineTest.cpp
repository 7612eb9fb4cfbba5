/*
 * Runs the command line program on recordings written for the purpose and checks its exit code,
 * its messages and the files it leaves. A test first writes input files and a profile, then starts
 * the program, then reads the outputs back and compares them sample by sample with the values the
 * inputs were made from. Exit code 0 stands for a finished run, 1 for one that failed while
 * working and 2 for arguments or input refused beforehand. Where a refusal or a dry run must
 * change nothing, a snapshot taken just before the run is compared with one taken after it, so
 * set-up has to be complete before the first snapshot.
 */
#include "CliRunner.h"
#include "Planting.h"
#include "platform/Platform.h"
#include "cli/Options.h"
#include "sox/SoxRuns.h"
#include "window/LogRuns.h"
#include "core/RecordingSet.h"

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace {
wxString Text(const std::string& bytes)
{
    // FromUTF8 gives an empty string for bytes that are not valid UTF-8, so a badly encoded
    // message fails the comparison it is used in.
    return wxString::FromUTF8(bytes);
}

// What the command line wrote, as text: in the locale's encoding, which on
// Windows is the ANSI code page, and as UTF-8 what that cannot show.
wxString Written(const std::string& bytes)
{
#ifdef __WINDOWS__
    // The conversion gives an empty string when the bytes do not fit the locale's encoding, and
    // that is the sign to read them as UTF-8 below.
    const wxString text(bytes.c_str(), wxConvLocal);
    if (!text.empty())
        return text;
#endif
    return Text(bytes);
}

// Checks one output channel (from 0) against one input channel (from 1, as profiles count them)
// over all parts joined. Source channel 0 stands for silence. The ASSERT inside ends only this
// helper, at the first wrong sample, and the calling test goes on.
void ExpectChannel(const WavContent& wav, int channel, int sourceChannel,
                   const std::vector<int>& partFrames)
{
    // Counts on across the parts, while f starts again at 0 in each. With parts of 300 and 200
    // frames, output frame 310 must hold frame 10 of part 2.
    size_t frame = 0;
    for (size_t part = 0; part < partFrames.size(); ++part) {
        for (int f = 0; f < partFrames[part]; ++f, ++frame) {
            // TestSample counts parts from 1, as WriteTestWav does in the tests, hence the + 1 on
            // the index.
            const int expected =
                sourceChannel == 0 ? 0 : TestSample(sourceChannel, static_cast<int>(part) + 1, f);
            ASSERT_EQ(wav.samples[channel][frame], expected) << "frame " << frame;
        }
    }
    // By now frame is the sum of all the parts' frames, so an output that runs on past the last
    // part fails here.
    EXPECT_EQ(wav.samples[channel].size(), frame);
}

// Leaves a part's sizes as a recorder that loses power does: the data
// chunk's, and the RIFF size unless it is to stay as written.
void LeaveSizesOpen(const wxString& path, std::uint32_t dataSize,
                    std::optional<std::uint32_t> riffSize)
{
    // Takes the first "data" anywhere in the file, so nothing ahead of the chunk may contain these
    // four letters.
    const size_t data = ReadTextFile(path).find("data");
    ASSERT_NE(data, std::string::npos) << path;
    // A RIFF chunk's size is the 32-bit little-endian number right after its four-letter id, hence
    // + 4. The file's own size field sits likewise at byte 4, behind "RIFF".
    OverwriteLe32(path, data + 4, dataSize);
    if (riffSize)
        OverwriteLe32(path, 4, *riffSize);
}

// The parts are named out of order, yet must be joined by number and only once. The log shows the
// first named file, and the samples show the order.
TEST_F(CliTest, SplitsANumberedSetOnceWhicheverOfItsPartsAreNamed)
{
    // The parts differ in length and in the part number that goes into their samples, so a
    // swapped, repeated or dropped part shows up in the comparison.
    WriteTestWav(recordings / "Gig_1.wav", 4, 300, 1);
    WriteTestWav(recordings / "Gig_2.wav", 4, 200, 2);
    WriteTestWav(recordings / "Gig_3.wav", 4, 100, 3);
    WriteProfile("Band", "Kick, 1\nKeys, 3 4\nGap, 0 2\n");

    const ProgramResult result = Cli({"--profile", "Band", "Gig_2.wav", "Gig_3.wav", "Gig_1.wav"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Text(result.err),
              "New File: " + recordings / "Gig_2.wav" +
                  "\n3 file(s) in set\n"
                  "\nStarting Demuxing\nGig (1)->Kick\nGig (3 4)->Keys\nGig (0 2)->Gap\n"
                  "\nDone!\n");
    // The inputs are still there and no temporary file is left beside the three outputs.
    EXPECT_EQ(FileNames(), (std::vector<wxString>{"Gap.wav", "Gig_1.wav", "Gig_2.wav", "Gig_3.wav",
                                                  "Keys.wav", "Kick.wav"}));

    // In order of the part numbers, not of the arguments: 600 frames in all.
    const std::vector<int> parts{300, 200, 100};
    const WavContent kick = ReadWav(recordings / "Kick.wav");
    ASSERT_EQ(kick.channels, 1);
    EXPECT_EQ(kick.sampleRate, 48000);
    EXPECT_EQ(kick.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
    ExpectChannel(kick, 0, 1, parts);
    const WavContent keys = ReadWav(recordings / "Keys.wav");
    ASSERT_EQ(keys.channels, 2);
    ExpectChannel(keys, 0, 3, parts);
    ExpectChannel(keys, 1, 4, parts);
    const WavContent gap = ReadWav(recordings / "Gap.wav");
    ASSERT_EQ(gap.channels, 2);
    // The 0 in "0 2" asks for a silent channel, which has to be as long as the others, all 600
    // frames.
    ExpectChannel(gap, 0, 0, parts);
    ExpectChannel(gap, 1, 2, parts);
}

// A folder as argument stands for all the recordings in it and below. Each set gets its own
// outputs beside its inputs, named after the set.
TEST_F(CliTest, SplitsAWholeCardInOneCall)
{
    const wxString card = recordings / "card";
    MakeFolder(card + "/Soundcheck");
    // Names made of digits alone offer no prefix, so the outputs of these two take the folder's
    // name: Soundcheck_Kick.wav.
    WriteTestWav(card + "/Soundcheck/00000001.WAV", 4, 300, 1);
    WriteTestWav(card + "/Soundcheck/00000002.WAV", 4, 200, 2);
    WriteTestWav(card + "/Gig_01.wav", 4, 250, 1);
    WriteTestWav(card + "/Gig_02.wav", 4, 150, 2);
    // The parts must be ordered by number: 9 comes before 10, although Set_10.wav sorts before
    // Set_9.wav as text. The expected frames below are therefore 120, then 80.
    WriteTestWav(card + "/Set_9.wav", 4, 120, 1);
    WriteTestWav(card + "/Set_10.wav", 4, 80, 2);
    // The date must not be taken for a part number of the set Gig, so this file forms a set of its
    // own and keeps the date in its outputs' names.
    WriteTestWav(card + "/Gig_2024-03-05.wav", 4, 60, 1);
    // A numbered file without any neighbour keeps its number in the prefix: TASCAM_0001_Kick.wav,
    // not TASCAM_Kick.wav.
    WriteTestWav(card + "/TASCAM_0001.wav", 4, 40, 1);
    WriteProfile("Band", "Kick, 1\nKeys, 3 4\n");

    const ProgramResult result = Cli({"--profile", "Band", "--prefix", "filename", "card/"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(FileNamesIn(card),
              (std::vector<wxString>{"Gig_01.wav", "Gig_02.wav", "Gig_2024-03-05.wav",
                                     "Gig_2024-03-05_Keys.wav", "Gig_2024-03-05_Kick.wav",
                                     "Gig_Keys.wav", "Gig_Kick.wav", "Set_10.wav", "Set_9.wav",
                                     "Set_Keys.wav", "Set_Kick.wav", "TASCAM_0001.wav",
                                     "TASCAM_0001_Keys.wav", "TASCAM_0001_Kick.wav"}));
    // Outputs of a set in a subfolder go into that subfolder, not into the folder named on the
    // command line.
    EXPECT_EQ(FileNamesIn(card + "/Soundcheck"),
              (std::vector<wxString>{"00000001.WAV", "00000002.WAV", "Soundcheck_Keys.wav",
                                     "Soundcheck_Kick.wav"}));

    const struct
    {
        const char* output;
        std::vector<int> partFrames; // of the inputs joined, in order
    } outputs[] = {
        {"Soundcheck/Soundcheck", {300, 200}},
        {"Gig", {250, 150}},
        {"Set", {120, 80}},
        {"Gig_2024-03-05", {60}},
        {"TASCAM_0001", {40}},
    };
    // The path is built from folder, prefix and entry name, so the first round reads
    // card/Soundcheck/Soundcheck_Kick.wav.
    for (const auto& o : outputs) {
        SCOPED_TRACE(o.output);
        const WavContent kick = ReadWav(card + "/" + o.output + "_Kick.wav");
        ASSERT_EQ(kick.channels, 1);
        ExpectChannel(kick, 0, 1, o.partFrames);
        const WavContent keys = ReadWav(card + "/" + o.output + "_Keys.wav");
        ASSERT_EQ(keys.channels, 2);
        ExpectChannel(keys, 0, 3, o.partFrames);
        ExpectChannel(keys, 1, 4, o.partFrames);
    }
}

TEST_F(CliTest, FindsItsProfilesAndSettingsBesideItsRealPath)
{
    if (*NoStandInSox())
        GTEST_SKIP() << NoStandInSox();
    // The settings name the stand-in's folder relative to the program.
    UseStandInSox("echo \"$@\" >> \"$(dirname \"$0\")/runs\"\nexec \"" +
                  std::string(RealSox().utf8_str()) + "\" \"$@\"\n");
    WriteProfile("Duo", "Host, 1\nBoth, 1-2\n");
    WriteTestWav(recordings / "Talk.wav", 2, 100, 1);
    TempFolder elsewhere;
    // Only the link is put into this other folder. The profile stays with the real program, so it
    // is found only if the link is followed.
    ASSERT_TRUE(MakeSymbolicLink(Program(), elsewhere / "drelmark-cli"));

    ProgramResult result =
        ChildProcess({elsewhere / "drelmark-cli", "--list-profiles"}, recordings.Path()).Wait();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "Duo\n");

    result = ChildProcess({elsewhere / "drelmark-cli", "--quiet", "--engine", "sox", "--profile",
                           "Duo", "Talk.wav"},
                          recordings.Path())
                 .Wait();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(MaskTempNames(Text(ReadTextFile(app / "bin/runs"))),
              recordings / "Talk.wav " + recordings / ".drelmark-XXXXXX.wav remix 1\n" +
                  recordings / "Talk.wav " + recordings / ".drelmark-XXXXXX.wav remix 1-2\n");
    ExpectChannel(ReadWav(recordings / "Host.wav"), 0, 1, {100});
    EXPECT_EQ(ReadWav(recordings / "Both.wav").samples[0].size(), 100u);
}

// Runs that need no recording or never get as far as one. Each must end with its exit code and
// leave the files as they were.
TEST_F(CliTest, InformationAndUsageErrors)
{
    // Written in reverse order, so that the expected list, Alpha before Beta, shows that the names
    // are sorted.
    WriteProfile("Beta", "Kick, 1\n");
    WriteProfile("Alpha", "Kick, 1\n");
    WriteTestWav(recordings / "Gig.wav", 2, 10);
    const struct
    {
        std::vector<wxString> arguments;
        int exitCode;
        const char* out;       // the whole of standard output
        const char* errorPart; // part of standard error
    } cases[] = {
        {{"--version"}, 0, "drelmark-cli " DRELMARK_VERSION "\n", ""},
        {{"--list-profiles"}, 0, "Alpha\nBeta\n", ""},
        {{}, 2, "", "no FILE given"},
        {{"--fast", "Gig.wav"}, 2, "", "Unknown long option 'fast'"},
        {{"--engine", "fast", "Gig.wav"}, 2, "", "unknown engine 'fast'"},
        {{"--prefix=time", "Gig.wav"}, 2, "", "unknown prefix 'time'"},
        {{"--quiet=yes", "Gig.wav"}, 2, "", "Unexpected characters following option 'quiet'"},
        {{"Gig.wav", "--profile"}, 2, "", "Option 'profile' requires a value"},
        {{"--profile", "Alpha", "--profile-file", "a.txt", "Gig.wav"},
         2,
         "",
         "either --profile or --profile-file"},
        {{"--profile", "Gamma", "Gig.wav"}, 2, "", "no profile 'Gamma'"},
        {{"--profile-file", "missing.txt", "Gig.wav"}, 2, "", "cannot open the profile file"},
    };
    // One snapshot serves all the cases, since none of them may change anything. If one did, the
    // later cases would report it too.
    const auto before = Snapshot();
    for (const auto& c : cases) {
        const ProgramResult result = Cli(c.arguments);
        // Only labels the failures. The case without arguments has no first element to read.
        const wxString name = c.arguments.empty() ? wxString("(none)") : c.arguments[0];
        EXPECT_EQ(result.exitCode, c.exitCode) << name;
        EXPECT_EQ(result.out, c.out) << name;
        EXPECT_NE(result.err.find(c.errorPart), std::string::npos) << name << ": " << result.err;
        // Searching backwards from position 0 can match only at the very start, so rfind returning
        // 0 means that the text begins with the program's name.
        if (c.exitCode == 2) {
            // The message and the hint, nothing of the parser's own.
            EXPECT_EQ(result.err.rfind("drelmark-cli: ", 0), 0u) << name << ": " << result.err;
            // Two line ends: one closes the message, the other the hint.
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2) << result.err;
            EXPECT_TRUE(
                Text(result.err).EndsWith("\nTry 'drelmark-cli --help' for more information.\n"))
                << name << ": " << result.err;
        }
        EXPECT_EQ(Snapshot(), before) << name;
    }
    const ProgramResult help = Cli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(Text(help.out), HelpText());
    EXPECT_EQ(help.err, "");
}

// Each case sets up one fault and expects exit code 2, a message that names the file or profile
// line at fault, and a folder without a single change.
TEST_F(CliTest, RefusedInputTouchesNothing)
{
    // The sound set that many cases start from: two parts of 4 channels and 50 frames. Some cases
    // then write Gig_2.wav again with one property changed.
    const std::function<void()> gig = [this] {
        WriteTestWav(recordings / "Gig_1.wav", 4, 50, 1);
        WriteTestWav(recordings / "Gig_2.wav", 4, 50, 2);
    };
    const struct
    {
        const char* name;
        std::function<void()> setUp;
        std::string profile;
        std::vector<wxString> arguments; // after the engine and the profile
        // False for the cases that run with the builtin engine alone.
        bool bothEngines;
        // Has to appear somewhere in standard error. Where it begins with two line ends, it must
        // also follow a blank line.
        const char* message;
    } cases[] = {
        {"rate differs",
         [&] {
             gig();
             WriteTestWav(recordings / "Gig_2.wav", 4, 50, 2, SF_FORMAT_PCM_16, 44100);
         },
         "Kick, 1\n",
         {"Gig_1.wav"},
         false,
         "Gig_2.wav does not match Gig_1.wav: 44100 Hz instead of 48000 Hz - aborting!"},
        {"channel count differs",
         [&] {
             // The odd part is the one named on the command line here, but the message still
             // measures it against the first part of the set.
             gig();
             WriteTestWav(recordings / "Gig_2.wav", 3, 50, 2);
         },
         "Kick, 1\n",
         {"Gig_2.wav"},
         false,
         "Gig_2.wav does not match Gig_1.wav: 3 channels instead of 4 - aborting!"},
        {"sample type differs",
         [&] {
             gig();
             WriteTestWav(recordings / "Gig_2.wav", 4, 50, 2, SF_FORMAT_PCM_24);
         },
         "Kick, 1\n",
         {"Gig_1.wav"},
         false,
         "Gig_2.wav does not match Gig_1.wav: 24-bit integer samples instead of 16-bit integer"},
        {"selected channel missing",
         gig,
         "Kick, 1\nTom, 5\n",
         {"Gig_1.wav"},
         false,
         "profile.txt:2: Gig_1.wav has 4 channels, but Tom (5) takes channel 5 - aborting!"},
        {"mixed channel missing",
         gig,
         "Kick, 1\nBoth, 2-6v0.5\n",
         {"Gig_1.wav"},
         false,
         "profile.txt:2: Gig_1.wav has 4 channels, but Both (2-6v0.5) takes channel 6 - "
         "aborting!"},
        {"part missing",
         [&] {
             // A gap is found from the numbers alone: with parts 1 and 3 present, 2 must be
             // missing.
             WriteTestWav(recordings / "Gig_1.wav", 4, 50, 1);
             WriteTestWav(recordings / "Gig_3.wav", 4, 50, 3);
         },
         "Kick, 1\n",
         {"Gig_1.wav"},
         true,
         "Gig_2.wav is missing: the parts go from Gig_1.wav to Gig_3.wav"},
        {"a set of the folder misses a part",
         [&] {
             // Gig is complete and could be split. The gap in Jam must still stop the whole call
             // before Gig gets any output.
             gig();
             WriteTestWav(recordings / "Jam_1.wav", 4, 50, 1);
             WriteTestWav(recordings / "Jam_3.wav", 4, 50, 3);
         },
         "Kick, 1\n",
         {"--prefix", "filename", "."},
         true,
         "Jam_2.wav is missing: the parts go from Jam_1.wav to Jam_3.wav"},
        {"tracks of one take",
         [&] {
             // The numbers in the names look like parts 1 and 2, but both files carry the same
             // start value. They ran side by side, and joining them end to end would be wrong.
             WriteBroadcastWav(recordings / "T01_1.WAV", 1, 50, 1, 480000);
             WriteBroadcastWav(recordings / "T01_2.WAV", 1, 50, 2, 480000);
         },
         "Kick, 1\n",
         {"T01_2.WAV"},
         true,
         "T01_1.WAV and T01_2.WAV start at the same moment"},
        {"unfinished part of samples that cannot be copied",
         [&] {
             // The data size of the second part is left open while its RIFF size stays as written.
             // For 16-bit, 24-bit and float samples such a part is recovered, as a later test
             // shows, but U-Law is refused.
             WriteTestWav(recordings / "Gig_1.wav", 4, 50, 1, SF_FORMAT_ULAW);
             WriteTestWav(recordings / "Gig_2.wav", 4, 50, 2, SF_FORMAT_ULAW);
             LeaveSizesOpen(recordings / "Gig_2.wav", 0xFFFFFFFFu, std::nullopt);
         },
         "Kick, 1\n",
         {"Gig_1.wav"},
         false,
         "Gig_2.wav has an unfinished header, and its U-Law samples cannot be read from the "
         "file's length - aborting!"},
        {"not a WAV file",
         [&] { WriteTextFile(recordings / "Notes.txt", "x"); },
         "Kick, 1\n",
         {"Notes.txt"},
         true,
         "Notes.txt: not a .WAV file"},
        {"no such file",
         gig,
         "Kick, 1\n",
         {"Gig_1.wav", "Gone.wav"},
         true,
         "Gone.wav: no such file"},
        {"output is its own set's part",
         gig,
         "Gig, 1\n",
         {"Gig_1.wav"},
         true,
         "\n\nprofile.txt:1: Gig_1.wav would overwrite an input file - aborting!"},
        {"two entries write one output",
         gig,
         "# Drums\r\n\r\nKick, 1\r\nkick, 2\r\n",
         {"Gig_1.wav"},
         true,
         "\n\nprofile.txt:3 and profile.txt:4 both write Kick.wav (kick.wav is the same file on "
         "cards, which ignore letter case) - aborting!"},
        {"no entries",
         gig,
         "Kick\t1\nSnare; 2\n",
         {"Gig_1.wav"},
         true,
         "\n\nprofile.txt: no entries: no line holds a name, a comma and remix arguments - "
         "aborting!"},
        {"not remix arguments",
         gig,
         "Kick, 1\n\nNotes, Friday show\n",
         {"Gig_1.wav"},
         true,
         "\n\nprofile.txt:3: not a remix specification: Friday show - aborting!"},
        {"not a plain name",
         gig,
         "Kick, 1\n# toms\n../Tom, 3\n",
         {"Gig_1.wav"},
         true,
         "\n\nprofile.txt:3: not a plain file name: ../Tom - aborting!"},
        {"output is another set's recording",
         [&] {
             // With the file name as prefix, the entry Kick of Show.wav would be written to
             // Show_Kick.wav, which is itself one of the recordings named.
             WriteTestWav(recordings / "Show.wav", 4, 50);
             WriteTestWav(recordings / "Show_Kick.wav", 4, 50);
         },
         "Kick, 1\n",
         {"--prefix", "filename", "Show.wav", "Show_Kick.wav"},
         true,
         "Show_Kick.wav would overwrite a recording of another set - aborting!"},
        {"two sets write one file",
         [&] {
             // Without a prefix an output is called after its entry alone, so Gig and Solo would
             // both write Kick.wav.
             gig();
             WriteTestWav(recordings / "Solo.wav", 4, 50);
         },
         "Kick, 1\n",
         {"Gig_1.wav", "Solo.wav"},
         true,
         "Kick.wav would be written by two sets"},
    };
    for (const auto& c : cases) {
        for (const char* engine : {"builtin", "sox"}) {
            if (!c.bothEngines && std::string(engine) == "sox")
                continue;
            // Clears what the previous case or engine left. A leftover Gig_3.wav, for example,
            // would join the next case's set and change its message.
            for (const wxString& name : FileNames())
                wxRemoveFile(recordings / name);
            c.setUp();
            WriteTextFile(app / "profile.txt", c.profile);
            // Taken after the set-up and the profile, so that any difference later comes from the
            // run alone.
            const auto before = Snapshot();

            std::vector<wxString> arguments{"--engine", engine, "--profile-file",
                                            app / "profile.txt"};
            arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
            const ProgramResult result = Cli(arguments);
            EXPECT_EQ(result.exitCode, 2) << c.name << " " << engine;
            EXPECT_NE(result.err.find(c.message), std::string::npos)
                << c.name << " " << engine << ": " << result.err;
            EXPECT_EQ(Snapshot(), before) << c.name << " " << engine;
        }
    }
}

// Only Gig_1.wav and Solo.wav are named, yet the damaged Gig_2.wav, found as part of the set, must
// stop both sets before the first output.
TEST_F(CliTest, TruncatedPartIsRefusedBeforeAnythingIsWritten)
{
    WriteTestWav(recordings / "Gig_1.wav", 4, 300, 1);
    WriteTestWav(recordings / "Gig_2.wav", 4, 400, 2);
    const std::string whole = ReadTextFile(recordings / "Gig_2.wav");
    // Cuts off 100 frames of 4 channels at 2 bytes each, 800 bytes. The header still promises 400
    // frames while 300 are left.
    WriteTextFile(recordings / "Gig_2.wav", whole.substr(0, whole.size() - 100 * 4 * 2));
    WriteTestWav(recordings / "Solo.wav", 4, 30, 1);
    WriteTextFile(app / "profile.txt", "Kick, 1\nKeys, 3 4\n");

    const ProgramResult result = Cli(
        {"--prefix", "filename", "--profile-file", app / "profile.txt", "Gig_1.wav", "Solo.wav"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("\n\nGig_2.wav is cut short: its header promises 400 frames, the "
                              "file holds 300 - aborting!\n"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(FileNames(), (std::vector<wxString>{"Gig_1.wav", "Gig_2.wav", "Solo.wav"}));
}

// A part whose header was never completed sits between two whole ones. SoX must refuse it, a dry
// run must announce it, and the builtin engine must read it by the file's length.
TEST_F(CliTest, UnfinishedPartIsReadInFullByTheBuiltinEngineAndRefusedBySox)
{
    const struct
    {
        const char* name;
        int subtype;
        std::uint32_t dataSize;
        std::optional<std::uint32_t> riffSize; // none: as written
        // Fewer bytes than one frame, or they would count as another: 3 of 8 for 4 channels of 16
        // bits, 15 of 16 for 4 channels of float.
        int trailingBytes;                     // appended after the last whole frame
        const char* note;
    } cases[] = {
        {"sizes 0", SF_FORMAT_PCM_16, 0, 0u, 0,
         "Gig_2.wav: unfinished header, read 400 frames from the file's length\n"},
        {"sizes 0xFFFFFFFF", SF_FORMAT_PCM_24, 0xFFFFFFFFu, 0xFFFFFFFFu, 0,
         "Gig_2.wav: unfinished header, read 400 frames from the file's length\n"},
        {"data size 0 and a partial frame", SF_FORMAT_PCM_16, 0, std::nullopt, 3,
         "Gig_2.wav: unfinished header, read 400 frames from the file's length, "
         "dropped 3 trailing bytes\n"},
        {"float samples, data size 0xFFFFFFFF and a partial frame", SF_FORMAT_FLOAT, 0xFFFFFFFFu,
         0u, 15,
         "Gig_2.wav: unfinished header, read 400 frames from the file's length, "
         "dropped 15 trailing bytes\n"},
    };
    WriteProfile("Band", "Kick, 1\nKeys, 3 4\n");
    const std::vector<int> partFrames{300, 400, 200};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const wxString& name : FileNames())
            wxRemoveFile(recordings / name);
        for (int part = 1; part <= 3; ++part)
            WriteTestWav(recordings / wxString::Format("Gig_%d.wav", part), 4, partFrames[part - 1],
                         part, c.subtype);
        // The sizes are changed before the extra bytes are appended, so no field of the header
        // accounts for them.
        LeaveSizesOpen(recordings / "Gig_2.wav", c.dataSize, c.riffSize);
        const std::string recorded =
            ReadTextFile(recordings / "Gig_2.wav") + std::string(c.trailingBytes, '\x7f');
        WriteTextFile(recordings / "Gig_2.wav", recorded);
        // Compared after the SoX run only. The builtin run further down does write outputs.
        const auto before = Snapshot();

        // Runs first, while the folder holds no outputs yet. Its message gives the data size as
        // the header has it and the frames as the file's length has them.
        const ProgramResult sox = Cli({"--engine", "sox", "--profile", "Band", "Gig_1.wav"});
        EXPECT_EQ(sox.exitCode, 2);
        EXPECT_NE(Text(sox.err).Find(wxString::Format(
                      "\n\nGig_2.wav has an unfinished header: its data size reads %s, the file "
                      "holds 400 frames; SoX goes by the header, the builtin engine of "
                      "drelmark-cli recovers the part - aborting!\n",
                      c.dataSize == 0 ? "0" : "0xFFFFFFFF")),
                  wxNOT_FOUND)
            << sox.err;
        EXPECT_EQ(Snapshot(), before);

        const ProgramResult dryRun = Cli({"--dry-run", "--profile", "Band", "Gig_1.wav"});
        EXPECT_EQ(dryRun.exitCode, 0) << dryRun.err;
        // The plan carries the same note as the real run's log, indented by two blanks.
        EXPECT_NE(Text(dryRun.out).Find(wxString("  ") + c.note), wxNOT_FOUND) << dryRun.out;

        // No engine is named, so this also shows that the builtin one is the default.
        const ProgramResult builtin = Cli({"--profile", "Band", "Gig_1.wav"});
        ASSERT_EQ(builtin.exitCode, 0) << builtin.err;
        // The whole log is compared: the note comes once, after the start line and before the
        // first entry.
        EXPECT_EQ(Text(builtin.err), "New File: " + recordings / "Gig_1.wav" +
                                         "\n3 file(s) in set\n\nStarting Demuxing\n" + c.note +
                                         "Gig (1)->Kick\nGig (3 4)->Keys\n\nDone!\n");
        const WavContent kick = ReadWav(recordings / "Kick.wav");
        ASSERT_EQ(kick.channels, 1);
        // The outputs keep the sample type of the inputs, 24-bit and float included.
        EXPECT_EQ(kick.format & SF_FORMAT_SUBMASK, c.subtype);
        // All 400 frames of the unfinished part must be there, and the third part must follow at
        // frame 700 without a shift from the dropped bytes.
        ExpectChannel(kick, 0, 1, partFrames);
        const WavContent keys = ReadWav(recordings / "Keys.wav");
        ASSERT_EQ(keys.channels, 2);
        ExpectChannel(keys, 0, 3, partFrames);
        ExpectChannel(keys, 1, 4, partFrames);
        // The recording is only read: its open sizes and trailing bytes stay as they were.
        EXPECT_EQ(ReadTextFile(recordings / "Gig_2.wav"), recorded);
    }
}

// The first output succeeds and the second fails. Neither may appear under its final name, and the
// older Kick.wav must survive.
TEST_F(CliTest, FailedWriteLeavesTheEarlierOutputAlone)
{
    if (Platform::kWindowsNames)
        GTEST_SKIP() << "Windows has no file size limit for a program to stand in for a full disk";
    WriteTestWav(recordings / "Live.wav", 2, 12000);
    WriteTextFile(recordings / "Kick.wav", "an earlier output");
    WriteTextFile(app / "profile.txt", "Kick, 1\nBoth, 1 2\n");

    // A file size limit of 32 KiB lets Kick.wav (24 KB) be written whole in
    // its temporary file and stops Both.wav (48 KB) halfway.
    const ProgramResult result =
        ChildProcess({"/bin/sh", "-c", "ulimit -f 64; exec \"$0\" \"$@\"", Program(),
                      "--profile-file", app / "profile.txt", "Live.wav"},
                     recordings.Path())
            .Wait();
    // A write past the limit also raises SIGXFSZ, which ends a process by default. The message and
    // the exit code show that the program outlives it and reports the failed write instead.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("cannot write Both.wav: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("File too large"), std::string::npos) << result.err;
    // Kick.wav was complete in its temporary file, but it may not replace the older one once
    // Both.wav has failed. The temporary files are gone as well.
    EXPECT_EQ(FileNames(), (std::vector<wxString>{"Kick.wav", "Live.wav"}));
    EXPECT_EQ(ReadTextFile(recordings / "Kick.wav"), "an earlier output");
}

TEST_F(CliTest, InterruptRemovesUnfinishedFiles)
{
    // Large enough that the pass is still running when the test sees its
    // first temporary file.
    WriteTestWav(recordings / "Show_1.wav", 32, 400000, 1);
    // Each part holds 32 channels of 400000 frames, 25.6 MB at 2 bytes a sample.
    WriteTestWav(recordings / "Show_2.wav", 32, 400000, 2);
    // Stands where the first output would go, to show that an interrupted run does not replace it.
    WriteTextFile(recordings / "Ch1.wav", "an earlier output");
    std::string profile;
    // One entry per channel, from "Ch1, 1" to "Ch32, 32".
    for (int channel = 1; channel <= 32; ++channel)
        profile += "Ch" + std::to_string(channel) + ", " + std::to_string(channel) + "\n";
    WriteTextFile(app / "profile.txt", profile);

    // Windows' twin of these, Ctrl-C on a console, reaches only a program
    // sharing the test's console; the tests start theirs without one.
    if (*NoSignals())
        GTEST_SKIP() << NoSignals();
    // Ctrl-C, a shutdown, and the terminal closing.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        ChildProcess cli({Program(), "--profile-file", app / "profile.txt", "Show_1.wav"},
                         recordings.Path());
        // A limit for the wait below, on a clock that does not jump when the system time is set.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        wxString temporary;
        // Waits until a temporary file is seen, the program ends or the time is up. Only the first
        // lets the test go on, because a signal sent before any file exists would prove nothing
        // about removing them.
        while (temporary.empty() && cli.Running() && std::chrono::steady_clock::now() < giveUp) {
            // Opened anew in each round, so that each look reads the folder as it is now.
            wxDir dir(recordings.Path());
            // The temporary names begin with a dot and are skipped as hidden files unless
            // wxDIR_HIDDEN is given.
            dir.GetFirst(&temporary, ".*.tmp", wxDIR_FILES | wxDIR_HIDDEN);
            if (temporary.empty())
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_FALSE(temporary.empty()) << "the run ended before it was seen";
        ASSERT_TRUE(SendSignal(cli.Pid(), signal));

        const ProgramResult result = cli.Wait();
        // The program must end by the signal itself, not by an ordinary exit, so that whatever
        // started it can tell that it was interrupted.
        EXPECT_EQ(result.signal, signal) << result.err;
        EXPECT_NE(result.err.find("Interrupted: unfinished files removed"), std::string::npos)
            << result.err;
        // The folder is back to what it was before the run, which also lets the next signal start
        // from the same state.
        EXPECT_EQ(FileNames(), (std::vector<wxString>{"Ch1.wav", "Show_1.wav", "Show_2.wav"}));
        EXPECT_EQ(ReadTextFile(recordings / "Ch1.wav"), "an earlier output");
    }
}

// Does the same job twice, first through the functions called here directly and then through the
// program, and expects the same log and the same files.
TEST_F(CliTest, SoxEngineLogsAndWritesAsTheWindowDoes)
{
    WriteTestWav(recordings / "Gig_1.wav", 4, 300, 1);
    WriteTestWav(recordings / "Gig_2.wav", 4, 200, 2);
    // The blank before the comma is not part of the name: the output is Live_Keys.wav.
    WriteProfile("Band", "Kick, 1\nKeys , 3 4\n");

    DemuxState state;
    StringLog window;
    // Fills the state with the set and writes the first lines of the log. RunDemux below works
    // from that state and adds its lines to the same log.
    DetectRecordingSet(wxArrayString(1, recordings / "Gig_1.wav"), state, window);
    state.soxDirectory = wxFileName(RealSox()).GetPath();
    DemuxOptions options;
    options.profilePath = app / "Profiles/Band.txt";
    options.prefixMode = PrefixMode::Custom;
    options.customPrefix = "Live";
    ASSERT_EQ(RunDemux(state, options, window), 0) << window.text;
    const auto windowFiles = Snapshot();
    // The second run has to write these files itself. If they stayed, the last comparison could
    // pass on the first run's files.
    for (const char* name : {"Live_Kick.wav", "Live_Keys.wav"})
        ASSERT_TRUE(wxRemoveFile(recordings / name)) << name;

    const ProgramResult result =
        Cli({"--engine", "sox", "--profile", "Band", "--prefix", "custom=Live", "Gig_1.wav"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(Text(result.err), window.text);
    EXPECT_EQ(Snapshot(), windowFiles);
}

// Mixing, unlike copying a channel, computes new samples. The unfinished part must be read by the
// file's length there too.
TEST_F(CliTest, BuiltinEngineMixesAnUnfinishedPart)
{
    WriteTestWav(recordings / "Gig_1.wav", 4, 50, 1);
    WriteTestWav(recordings / "Gig_2.wav", 4, 50, 2);
    LeaveSizesOpen(recordings / "Gig_2.wav", 0, 0u);
    // With -m the channels are added at full level. Without it, remix would scale a mix of two
    // channels down.
    WriteTextFile(app / "profile.txt", "Kick, 1\nBoth, -m 1-2\n");
    const ProgramResult result = Cli({"--profile-file", app / "profile.txt", "Gig_1.wav"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const WavContent both = ReadWav(recordings / "Both.wav");
    ASSERT_EQ(both.samples[0].size(), 100u);
    for (int frame = 0; frame < 100; ++frame) {
        // Turns the output frame into a part and a frame within it: frame 73 is frame 23 of part
        // 2.
        const int part = frame / 50 + 1;
        EXPECT_EQ(both.samples[0][frame],
                  TestSample(1, part, frame % 50) + TestSample(2, part, frame % 50))
            << frame;
    }
}

// Clipping is counted for each output and reported after the run, but it is not a failure: the
// exit code stays 0.
TEST_F(CliTest, ClippedSamplesOfEachMixAreCounted)
{
    // Tripled, full scale of either sign and a half clip; a quarter does not.
    WriteLevelsWav(recordings / "Hot.wav", {{1.0, -1.0, 0.5, 0.25, 0.1}, {0.2, 0.2, 0.2, 0.2, 0.2}},
                   SF_FORMAT_PCM_24);
    // Both has two output channels, 1-2 and 2i. The first adds up to 1.2, -0.8, 0.7, 0.45 and 0.3,
    // where only 1.2 clips. The second only turns the sign of 0.2. That makes 1 clipped sample for
    // the file.
    WriteTextFile(app / "profile.txt", "Loud, 1v3\nQuiet, 2v3\nBoth, -m 1-2 2i\n");
    const ProgramResult result = Cli({"--profile-file", app / "profile.txt", "Hot.wav"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("\nLoud: 3 samples clipped\n"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("\nBoth: 1 samples clipped\n"), std::string::npos) << result.err;
    // The colon matters: the name Quiet may well stand in the log as the target of its entry, but
    // a count for it may not.
    EXPECT_EQ(result.err.find("Quiet:"), std::string::npos) << result.err;
}

// One of two SoX runs fails. The other must still deliver its file, and the failure must be shown
// despite --quiet, with exit code 1.
TEST_F(CliTest, FailedSoxRunsAreReportedEvenWhenQuiet)
{
    if (*NoStandInSox())
        GTEST_SKIP() << NoStandInSox();
    // Fails only when its arguments contain 1-2, as the run for Both does, and passes every other
    // call on to the real SoX.
    UseStandInSox("case \"$*\" in *1-2*) echo 'sox FAIL remix: broken' >&2; exit 2;; esac\n"
                  "exec \"" +
                  std::string(RealSox().utf8_str()) + "\" \"$@\"\n");
    // The builtin engine hands every entry to SoX when it cannot copy the samples.
    WriteTestWav(recordings / "Talk.wav", 2, 100, 1, SF_FORMAT_PCM_16 | SF_ENDIAN_BIG);
    WriteTextFile(app / "profile.txt", "Host, 1\nBoth, 1-2\n");
    for (const char* engine : {"builtin", "sox"}) {
        const ProgramResult result =
            Cli({"--quiet", "--engine", engine, "--profile-file", app / "profile.txt", "Talk.wav"});
        EXPECT_EQ(result.exitCode, 1) << engine;
        EXPECT_NE(
            result.err.find("Talk (1-2)->Both\nSoX failed (exit code 2): sox FAIL remix: broken\n"),
            std::string::npos)
            << engine << ": " << result.err;
        EXPECT_NE(result.err.find("\nDone, but 1 SoX run(s) failed!\n"), std::string::npos)
            << engine << ": " << result.err;
        // Host comes before the failing entry and must be complete all the same.
        ExpectChannel(ReadWav(recordings / "Host.wav"), 0, 1, {100});
        // The next engine has to write Host.wav itself, not pass on this one.
        wxRemoveFile(recordings / "Host.wav");
    }
}

// Only the second part is named, but the plan covers the whole set, and the snapshot shows that
// nothing was written.
TEST_F(CliTest, DryRunShowsThePlanAndWritesNothing)
{
    WriteTestWav(recordings / "Gig_1.wav", 4, 30, 1);
    WriteTestWav(recordings / "Gig_2.wav", 4, 30, 2);
    WriteTextFile(app / "profile.txt", "Kick, 1\nBoth, 1-2\n");
    const auto before = Snapshot();
    const ProgramResult result =
        Cli({"--dry-run", "--profile-file", app / "profile.txt", "Gig_2.wav"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const wxString out = Text(result.out);
    EXPECT_NE(out.Find("  2 part(s), 4 channels, 16-bit integer, 48000 Hz\n"), wxNOT_FOUND) << out;
    // The plan tells copied channels ("channels 1") from mixed ones ("remix 1-2").
    EXPECT_NE(out.Find("  " + recordings / "Kick.wav <- channels 1\n"), wxNOT_FOUND) << out;
    EXPECT_NE(out.Find("  " + recordings / "Both.wav <- remix 1-2\n"), wxNOT_FOUND) << out;
    // The builtin engine can do both entries itself, so the plan must not mention a SoX run.
    EXPECT_EQ(out.Find("sox"), wxNOT_FOUND) << out;
    EXPECT_EQ(Snapshot(), before);
}

// The name has to get through the argument parser and the encoding of the output unchanged.
TEST_F(CliTest, FileNameWithBlanksAccentsAndALeadingDashReachesTheRun)
{
    const wxString name = wxString::FromUTF8("-Grüße Welt.wav");
    WriteTestWav(recordings / name, 2, 10);
    WriteTextFile(app / "profile.txt", "Host, 1\n");
    // The "--" ends the options. Without it, the leading dash would make the name look like one.
    const ProgramResult result =
        Cli({"--dry-run", "-q", "--profile-file", app / "profile.txt", "--", name});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The output is in the locale's encoding on Windows, so it is read through Written rather than
    // Text.
    EXPECT_TRUE(Written(result.out).StartsWith(recordings / name + "\n")) << result.out;
}

TEST_F(CliTest, ProgressShowsOnATerminal)
{
    if (Platform::kWindowsNames)
        GTEST_SKIP() << "the tests give a program on Windows no console to show progress on";
    WriteTestWav(recordings / "Talk.wav", 2, 1000);
    WriteTextFile(app / "profile.txt", "Host, 1\n");
    // The last argument gives the program a terminal. The runs through Cli show no progress, which
    // is why other tests can compare the whole of standard error.
    const ProgramResult result =
        ChildProcess({Program(), "--profile-file", app / "profile.txt", "Talk.wav"},
                     recordings.Path(), true)
            .Wait();
    EXPECT_EQ(result.exitCode, 0);
    // The bar must reach its end even for a recording as short as this one, and the time left must
    // have been shown along the way.
    EXPECT_NE(result.err.find("] 100%"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(" left"), std::string::npos) << result.err;
    EXPECT_TRUE(FileExists(recordings / "Host.wav"));
}
} // namespace
