/*
 * Runs the command line program on small WAV sets and checks its level report, its skipping of
 * silent entries and the profiles it makes from track names. A test writes recordings and
 * profiles, hands arguments to Cli and compares the exit code, the output streams and the files
 * left behind. The fixture's gig feeds the report and skip tests, so its few sample values decide
 * the levels expected there. A made profile is taken from standard output, saved and given to a
 * second run, which proves that it can be read back.
 */
#include "CliRunner.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include <algorithm>
#include <map>

namespace {
// Frames of one part. The gig's two parts make 2000, the number its RMS levels are averaged over;
// at 48000 Hz that is about 0.04 s, hence the length 0:00:00.
constexpr int kFrames = 1000;

class ReportCommandTest : public CliTest
{
protected:
    // A numbered set of 4 channels, 2 parts: channel 1 peaks at half scale
    // in part 2, channel 2 clips twice, channel 3 holds one sample at
    // 16-bit's least step, channel 4 nothing.
    void WriteGig()
    {
        // Channel 3 gets no name, so the report has to take one from the profile, while channel 4
        // keeps its own although profile entries cover it.
        const std::string names = IxmlTrackList({{1, "Kick"}, {2, "Snare"}, {4, "Tom 3"}});
        std::vector<std::vector<double>> first(4, std::vector<double>(kFrames, 0.0));
        std::vector<std::vector<double>> second = first;
        first[1][10] = 1.0;
        first[1][20] = -1.0;
        second[0][5] = 0.5;
        // 20 log10(1/32768) is -90.3 dBFS, a level that the report still counts as silent.
        second[2][9] = -1.0 / 32768;
        WriteLevelsWav(recordings / "Gig_1.wav", first, SF_FORMAT_PCM_24, names);
        WriteLevelsWav(recordings / "Gig_2.wav", second, SF_FORMAT_PCM_24, names);
        // Kick and Snare have sound, Toms and Tom 3 take silent channels only, All joins silent
        // channels with loud ones, and Gap takes no channel.
        WriteProfile("Band", "Kick, 1\nSnare, 2\nToms, 3 4\nTom 3, 4\nAll, 1-4\nGap, 0\n");
    }
};

// RMS runs over both parts although only part 2 is named. Channel 1 has one sample of 0.5: 0.25 /
// 2000 = 0.000125, or -39.0 dB. Channel 2 has two at full scale: 2 / 2000 = 0.001, or -30.0 dB.
TEST_F(ReportCommandTest, ReportShowsEveryChannelAndTheSilentEntriesAndWritesNothing)
{
    WriteGig();
    const auto before = Snapshot();
    const ProgramResult result = Cli({"--report", "--profile", "Band", "Gig_2.wav"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // A name in brackets comes from the profile, not from the recording. All is missing below the
    // table, since its channels 1 and 2 have sound.
    EXPECT_EQ(wxString::FromUTF8(result.out),
              recordings / "Gig_2.wav\n"
                           "  2 parts, 4 channels, 24-bit integer, 48000 Hz, 0:00:00\n"
                           "  Channel  Name      Peak dBFS  RMS dBFS  Clipped\n"
                           "        1  Kick           -6.0     -39.0        0\n"
                           "        2  Snare           0.0     -30.0        2\n"
                           "        3  (Toms L)      -90.3    -123.3        0  silent\n"
                           "        4  Tom 3          -inf      -inf        0  silent\n"
                           "  Profile Band: entries that take silent channels only\n"
                           "    Toms (3 4): channels 3 and 4 are silent\n"
                           "    Tom 3 (4): channel 4 is silent\n"
                           "    Gap (0): it takes no channel\n");
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(ReportCommandTest, ReportOfEverySetOfAFolderAndOfSetsThatCannotBeRead)
{
    WriteGig();
    WriteTestWav(recordings / "Talk.wav", 1, 100);

    // A folder gives one report per set: the two gig files come once, together, and Talk.wav
    // follows after an empty line.
    ProgramResult result = Cli({"--report", "--profile", "Band", "."});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    wxString out = wxString::FromUTF8(result.out);
    EXPECT_TRUE(out.StartsWith(recordings / "Gig_1.wav\n  2 parts, 4 channels")) << out;
    // Entries for channels 2 to 4, which Talk.wav does not have, are not called silent; only Gap
    // is listed.
    EXPECT_NE(
        out.Find("    Gap (0): it takes no channel\n\n" +
                 recordings / "Talk.wav\n  1 part, 1 channel, 16-bit integer, 48000 Hz, 0:00:00\n"
                              "  Channel  Name    Peak dBFS  RMS dBFS  Clipped\n"
                              "        1  (Kick)      -29.5     -29.9        0\n"
                              "  Profile Band: entries that take silent channels only\n"
                              "    Gap (0): it takes no channel\n"),
        wxNOT_FOUND)
        << out;

    WriteTestWav(recordings / "Short.wav", 2, 100);
    {
        // Cut off in the middle of its samples, its header unchanged.
        const std::string whole = ReadTextFile(recordings / "Short.wav");
        // 100 frames of two 16-bit samples are 400 bytes. With the last 100 bytes gone, 75 frames
        // remain while the header still promises 100.
        WriteTextFile(recordings / "Short.wav", whole.substr(0, whole.size() - 100));
    }
    WriteTextFile(recordings / "Broken.wav", "RIFF but no sound");
    // An unreadable set must leave standard output empty rather than print part of a table, and
    // the error has to name the file.
    for (const char* file : {"Short.wav", "Broken.wav"}) {
        result = Cli({"--report", file});
        EXPECT_EQ(result.exitCode, 2) << file;
        EXPECT_EQ(result.out, "") << file;
        EXPECT_NE(result.err.find(file), std::string::npos) << result.err;
    }
}

TEST_F(ReportCommandTest, TheProfileIsComparedOnlyWhenOneIsNamed)
{
    WriteGig();
    // The first profile of the folder, which a split without --profile takes.
    WriteProfile("Aaa", "Wrong, 3\nAll silent, 4\n");
    // The report calls a profile by its file name without the ending, so this one shows as rig.
    WriteTextFile(app / "rig.txt", "Low, 3\n");
    const struct
    {
        const char* name;
        std::vector<wxString> options;
        const char* channel3; // its line of the table
        const char* profile;  // the profile's part; empty: none
    } cases[] = {
        {"no profile named", {}, "        3             -90.3    -123.3        0  silent\n", ""},
        {"a profile of the folder",
         {"--profile", "Aaa"},
         "        3  (Wrong)      -90.3    -123.3        0  silent\n",
         "  Profile Aaa: entries that take silent channels only\n"
         "    Wrong (3): channel 3 is silent\n"
         "    All silent (4): channel 4 is silent\n"},
        {"a profile file",
         {"--profile-file", app / "rig.txt"},
         "        3  (Low)      -90.3    -123.3        0  silent\n",
         "  Profile rig: entries that take silent channels only\n"
         "    Low (3): channel 3 is silent\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<wxString> arguments{"--report"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back("Gig_1.wav");
        const ProgramResult result = Cli(arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const std::string& out = result.out;
        // Names the recording gives stay; only unnamed channels get the profile's.
        EXPECT_NE(out.find("        4  Tom 3 "), std::string::npos) << out;
        EXPECT_NE(out.find(c.channel3), std::string::npos) << out;
        // With no profile named there may be no bracket at all: "(Wrong)" would show that the
        // folder's first profile had been used.
        if (c.profile[0] == '\0') {
            EXPECT_EQ(out.find("Profile"), std::string::npos) << out;
            EXPECT_EQ(out.find("("), std::string::npos) << out;
        } else {
            // The profile's part closes the report, so comparing the end also shows that no
            // further entry is listed.
            EXPECT_TRUE(wxString::FromUTF8(out).EndsWith(c.profile)) << out;
        }
    }
}

// Skipped entries are told on standard error and the run still succeeds. All is kept, since one
// channel with sound is enough to keep an entry.
TEST_F(ReportCommandTest, SkipSilentLeavesOutAndNamesTheEntriesOfSilentChannels)
{
    WriteGig();
    const struct
    {
        const char* name;
        std::vector<wxString> options;
        bool report; // on standard output
    } cases[] = {
        {"alone", {"--skip-silent"}, false},
        {"with the report", {"--skip-silent", "--report"}, true},
        {"with the SoX engine", {"--skip-silent", "--engine", "sox"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<wxString> arguments = c.options;
        for (const char* argument : {"--profile", "Band", "--output-dir", "out", "Gig_1.wav"})
            arguments.push_back(argument);
        const ProgramResult result = Cli(arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const wxString err = wxString::FromUTF8(result.err);
        EXPECT_NE(err.Find("skipped Toms (3 4): channels 3 and 4 are silent\n"
                           "skipped Tom 3 (4): channel 4 is silent\n"
                           "skipped Gap (0): it takes no channel\n"),
                  wxNOT_FOUND)
            << err;
        // Both sides are bools: the table must be there with --report and must be missing without
        // it.
        EXPECT_EQ(result.out.find("  Channel  Name      Peak dBFS") != std::string::npos, c.report)
            << result.out;
        EXPECT_EQ(FileNamesIn(recordings / "out"),
                  (std::vector<wxString>{"All.wav", "Kick.wav", "Snare.wav"}));
        const WavContent snare = ReadWav(recordings / "out/Snare.wav");
        ASSERT_EQ(snare.samples.size(), 1u);
        // The samples set to 1.0 and -1.0 in part 1 come out at the two ends of the 16-bit range,
        // which reaches one step less far upwards.
        EXPECT_EQ(snare.samples[0][10], 32767);
        EXPECT_EQ(snare.samples[0][20], -32768);
        // Every case writes the same names into this folder; files left over could let the next
        // case pass without writing any.
        wxFileName::Rmdir(recordings / "out", wxPATH_RMDIR_RECURSIVE);
    }
}

// Having nothing to write is no failure: the exit code stays 0 and a message names the file.
// Without --output-dir a stem would land beside the recordings, where the snapshot would show it.
TEST_F(ReportCommandTest, SkipSilentOfASetWhoseEntriesAreAllSilentWritesNothing)
{
    WriteGig();
    WriteProfile("Toms", "Toms, 3 4\nTom 3, 4\n");
    const auto before = Snapshot();

    ProgramResult result = Cli({"--skip-silent", "--profile", "Toms", "Gig_1.wav"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("Gig_1.wav: every entry is silent, nothing to write\n"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(Snapshot(), before);

    // A dry run lists the stems it would write, so skipped entries have to be missing from that
    // list too.
    result = Cli({"--skip-silent", "--dry-run", "--profile", "Band", "Gig_1.wav"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("Kick.wav <- channels 1\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("Tom"), std::string::npos) << result.out;
    EXPECT_EQ(Snapshot(), before);
}

// Track names are changed until a profile and a file system can hold them: the slash of "Vox 1/2"
// becomes a hyphen, the comma of "Vox, lead" is dropped, and "kick" becomes "kick 2" because it
// differs from "Kick" in case only. Channel 4 has no name and is called by its number.
TEST_F(ReportCommandTest, AMadeProfileSplitsTheRecordingByItsTrackNames)
{
    const std::string names =
        IxmlTrackList({{1, "Kick"}, {2, "Vox 1/2"}, {3, "Vox, lead"}, {5, "kick"}});
    WriteLevelsWav(recordings / "Show.wav", DistinctChannels(5, {4}, kFrames), SF_FORMAT_PCM_24,
                   names);
    TempFolder profiles;
    const struct
    {
        const char* name;
        std::vector<wxString> options;
        const char* profile;
        // An empty name marks a channel that gets no stem.
        std::vector<wxString> outputs; // the channel of each, from 1
    } cases[] = {
        {"every channel",
         {"--make-profile"},
         "# channel 1\nKick, 1\n# channel 2\nVox 1-2, 2\n# channel 3\nVox lead, 3\n"
         "# channel 4\nChannel 4, 4\n# channel 5\nkick 2, 5\n",
         {"Kick.wav", "Vox 1-2.wav", "Vox lead.wav", "Channel 4.wav", "kick 2.wav"}},
        {"silent channels commented out",
         {"--make-profile", "--report"},
         "# channel 1\nKick, 1\n# channel 2\nVox 1-2, 2\n# channel 3\nVox lead, 3\n"
         "# channel 4\n# silent: Channel 4 = 4\n# channel 5\nkick 2, 5\n",
         {"Kick.wav", "Vox 1-2.wav", "Vox lead.wav", "", "kick 2.wav"}},
    };
    const WavContent show = ReadWav(recordings / "Show.wav");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<wxString> arguments = c.options;
        arguments.push_back("Show.wav");
        ProgramResult result = Cli(arguments);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
        // Standard output is the profile and nothing else, ready to be saved. Together with
        // --report no table is printed; the levels only decide which entries are commented out.
        EXPECT_EQ(result.out, c.profile);

        WriteTextFile(profiles / "made.txt", result.out);
        result = Cli({"--quiet", "--profile-file", profiles / "made.txt", "--output-dir", "out",
                      "Show.wav"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        std::vector<wxString> expected;
        for (const wxString& output : c.outputs) {
            if (!output.empty())
                expected.push_back(output);
        }
        // The cases list stems by channel, but the folder's list is compared in name order, where
        // "kick 2.wav" comes last because capitals sort first.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(FileNamesIn(recordings / "out"), expected);
        for (size_t channel = 0; channel < c.outputs.size(); ++channel) {
            if (c.outputs[channel].empty())
                continue;
            const WavContent output = ReadWav(recordings / "out/" + c.outputs[channel]);
            ASSERT_EQ(output.channels, 1) << c.outputs[channel];
            // Ties each name to its channel: a stem with the right name but another channel's
            // samples fails here.
            EXPECT_EQ(output.samples[0], show.samples[channel]) << c.outputs[channel];
        }
        wxFileName::Rmdir(recordings / "out", wxPATH_RMDIR_RECURSIVE);
    }
}

TEST_F(ReportCommandTest, AMadeProfileIsTakenByTheNextRunWhateverTheTracksAreCalled)
{
    // Track names that would make a run refuse or overwrite, in a set of
    // two parts beside which the stems are written.
    std::string accents;
    // Under Wine a name's room is the bytes of the Linux file system
    // beneath, not Windows' 255 UTF-16 units: there the name stays within
    // both.
    const int accentCount = RunningUnderWine() ? 120 : 130;
    // 130 letters make 260 bytes, past a limit of 255 even before an ending is added; 120 make
    // 240, which leaves room for one.
    for (int i = 0; i < accentCount; ++i)
        accents += "\xC3\xA9"; // two bytes each: cut between two, not inside one
    const std::vector<std::string> tracks = {
        "Gig_1", // the recording's own name
        "gig",   // its part files would be the recording's parts
        "2",     // behind the prefix "Gig_", part 2
        ".",
        "..",
        "Vox.",
        ".hidden",
        "Kick\xC2\x85In",   // a C1 control
        "\xE2\x80\xAEkciK", // a right-to-left override
        "# 1",
        std::string(300, 'a'), // past a file name's 255 bytes
        accents,
        "Kick, Snare",
    };
    std::vector<std::pair<int, std::string>> list;
    for (size_t c = 0; c < tracks.size(); ++c)
        list.emplace_back(static_cast<int>(c) + 1, tracks[c]);
    const int channels = static_cast<int>(list.size());
    WriteLevelsWav(recordings / "Gig_1.wav", DistinctChannels(channels, {}, kFrames),
                   SF_FORMAT_PCM_16, IxmlTrackList(list));
    WriteLevelsWav(recordings / "Gig_2.wav", DistinctChannels(channels, {}, kFrames),
                   SF_FORMAT_PCM_16, IxmlTrackList(list));
    const auto recordingsBefore = Snapshot();

    // Made from part 2 and used below on part 1: either file stands for the whole set.
    ProgramResult result = Cli({"--make-profile", "Gig_2.wav"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    TempFolder profiles;
    WriteTextFile(profiles / "made.txt", result.out);
    // The rows change how a stem's name is built or which engine writes it. None names an output
    // folder, so a badly chosen name could hit a recording in any of them.
    const std::vector<std::vector<wxString>> runs = {
        {},
        {"--prefix", "filename"},
        {"--prefix", "date"},
        {"--engine", "sox"},
        {"--engine", "sox", "--prefix", "filename"},
        {"--format", "flac", "--prefix", "filename"},
    };
    const WavContent first = ReadWav(recordings / "Gig_1.wav");
    for (const std::vector<wxString>& options : runs) {
        std::vector<wxString> arguments{"--quiet", "--profile-file", profiles / "made.txt"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back("Gig_1.wav");
        result = Cli(arguments);
        SCOPED_TRACE(result.out);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // The recordings as they were, and one stem beside them per channel.
        std::map<wxString, std::string> stems = Snapshot();
        for (const auto& [name, content] : recordingsBefore) {
            // Had a run removed a recording, stems[name] would insert an empty text and the
            // comparison would fail. Erasing the name then leaves only new files in the map.
            EXPECT_EQ(stems[name], content) << name;
            stems.erase(name);
        }
        // Two tracks that ended up with the same file name would overwrite each other and leave
        // fewer stems than tracks.
        EXPECT_EQ(stems.size(), tracks.size());
        for (const auto& [name, content] : stems) {
            EXPECT_FALSE(name.StartsWith(".")) << name;
            EXPECT_LE(Platform::NameLength(name), 255u) << name;
            if (!name.EndsWith(".flac")) {
                // Both parts have 1000 frames, so a stem that joins them has 2000.
                EXPECT_EQ(ReadWav(recordings / name).samples[0].size(), 2 * first.samples[0].size())
                    << name;
            }
            // The next run has to start with the two recordings alone, or these stems would be
            // counted as its own.
            wxRemoveFile(recordings / name);
        }
    }
}

// More than one set is refused with exit code 2, whether a folder or the list of files brings them
// in, and the message tells which of the two it was.
TEST_F(ReportCommandTest, AProfileIsMadeOfOneSetOnly)
{
    WriteTestWav(recordings / "Gig.wav", 2, 10);
    WriteTestWav(recordings / "Talk.wav", 1, 10);
    const auto before = Snapshot();

    ProgramResult result = Cli({"--make-profile", "."});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(wxString::FromUTF8(result.err),
              "drelmark-cli: --make-profile takes one recording set, but . names 2\n");

    result = Cli({"--make-profile", "Gig.wav", "Talk.wav"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, "drelmark-cli: --make-profile takes one recording set, but the FILE "
                          "arguments name 2\n");

    result = Cli({"--make-profile", "Gig.wav"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "# channel 1\nChannel 1, 1\n# channel 2\nChannel 2, 2\n");
    EXPECT_EQ(Snapshot(), before);
}
} // namespace
