/*
 * Checks that samples lost by SoX are told to the user and keep a run from ending as done, while
 * the one-pass engine keeps them. The same two-part recording is split through the window's code,
 * with its log caught as text, and through the command line with both engines. The second test
 * holds the opposite: sound at full scale, or a mix that clips with either engine, still ends with
 * "Done!".
 */
#include "CliRunner.h"
#include "core/RecordingSet.h"
#include "sox/SoxRuns.h"
#include "window/LogRuns.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

#include <vector>

namespace {
// Float samples beyond full scale, which SoX carries as integers and clips
// where the one-pass engine copies them as they are.
const std::vector<double> kLoud{0.5, 1.5, -0.25, -2.0, 0.125};
const std::vector<double> kQuiet{0.25, -0.5, 1.0, -1.0, 0.0}; // full scale itself is no clip

std::vector<float> FloatsOf(const wxString& path)
{
    SF_INFO info{};
    SNDFILE* file = OpenToRead(path, info);
    // The reading call counts frames, but the buffer needs a place for each channel of every
    // frame.
    std::vector<float> samples(static_cast<size_t>(info.frames * info.channels));
    if (file) {
        sf_readf_float(file, samples.data(), info.frames);
        sf_close(file);
    }
    return samples;
}

class SoxClippingTest : public CliTest
{
protected:
    // The window's default run of the set Gig_1.wav, its log.
    wxString WindowRun()
    {
        DemuxState state;
        // The run needs the folder of the tool, not the path of the program itself.
        state.soxDirectory = wxFileName(RealSox()).GetPath();
        StringLog log;
        DetectRecordingSet(wxArrayString(1, recordings / "Gig_1.wav"), state, log);
        // Drops what the detection logged, so that the tests see the text of the run alone.
        log.text.clear();
        DemuxOptions options;
        options.profilePath = app / "profile.txt";
        RunDemux(state, options, log);
        return log.text;
    }
};

TEST_F(SoxClippingTest, FloatSamplesSoxClipsAreToldAndTheRunIsNotDone)
{
    // Of the loud channel, 1.5 and -2.0 lie beyond full scale, hence the 2 in the messages. Both
    // parts hold the same samples, so their messages differ in the file name only.
    WriteLevelsWav(recordings / "Gig_1.wav", {kLoud, kQuiet}, SF_FORMAT_FLOAT);
    WriteLevelsWav(recordings / "Gig_2.wav", {kLoud, kQuiet}, SF_FORMAT_FLOAT);
    WriteTextFile(app / "profile.txt", "Kick, 1\nRoom, 2\n");
    const wxString told = "Kick: SoX clipped 2 samples of Gig_1.wav beyond full scale\n";
    const wxString toldAgain = "Kick: SoX clipped 2 samples of Gig_2.wav beyond full scale\n";

    const wxString window = WindowRun();
    EXPECT_NE(window.Find("Gig_1 (1)->Kick_1\n" + told), wxNOT_FOUND) << window;
    EXPECT_NE(window.Find("Gig_2 (1)->Kick_2\n" + toldAgain), wxNOT_FOUND) << window;
    // SoX counts what it clipped in every channel of the part it read.
    EXPECT_NE(window.Find("Gig_1 (2)->Room_1\nRoom: SoX clipped 2 samples of Gig_1.wav"),
              wxNOT_FOUND)
        << window;
    EXPECT_EQ(window.Find("Done!"), wxNOT_FOUND) << window;
    // The closing line counts entries, not parts: Kick and Room are told for two parts each, yet
    // the number is 2 and not 4.
    EXPECT_TRUE(
        window.EndsWith("Options > Split in one pass keeps them exactly in entries that "
                        "only pick channels\n\nDone, but SoX clipped samples for 2 output(s)!\n"))
        << window;

    const ProgramResult sox =
        Cli({"--engine", "sox", "--profile-file", app / "profile.txt", "Gig_1.wav"});
    // The stems are written, but the exit code still tells a script that samples were lost.
    EXPECT_EQ(sox.exitCode, 1) << sox.err;
    EXPECT_NE(sox.err.find(told.utf8_str()), std::string::npos) << sox.err;
    EXPECT_NE(sox.err.find("--engine builtin keeps them exactly in entries that only pick "
                           "channels\n\nDone, but SoX clipped samples for 2 output(s)!\n"),
              std::string::npos)
        << sox.err;

    // The one pass keeps every float sample of a channel it picks.
    const ProgramResult builtin = Cli({"--profile-file", app / "profile.txt", "Gig_1.wav"});
    EXPECT_EQ(builtin.exitCode, 0) << builtin.err;
    EXPECT_NE(builtin.err.find("\nDone!\n"), std::string::npos) << builtin.err;
    // The one pass joins the parts, so the loud samples are expected twice in a row, ten in all.
    // Each of them is an exact float, which allows comparing with ==.
    std::vector<float> both(kLoud.begin(), kLoud.end());
    both.insert(both.end(), kLoud.begin(), kLoud.end());
    EXPECT_EQ(FloatsOf(recordings / "Kick.wav"), both);
}

TEST_F(SoxClippingTest, WhatSoxDoesNotClipEndsDone)
{
    // In the integer mix 0.75 + 0.75 = 1.5 and 0.5 + 0.75 = 1.25 pass full scale, while 0.75 -
    // 0.75 = 0 does not. The clipping comes from the profile's own sum and not from SoX reading
    // the file, so it is logged without spoiling the result.
    const struct
    {
        const char* name;
        std::vector<std::vector<double>> channels;
        int subtype;
        const char* profile;
        const char* logged; // besides the closing line; empty for nothing
    } cases[] = {
        {"float samples at full scale", {kQuiet, kQuiet}, SF_FORMAT_FLOAT, "Kick, 1\n", ""},
        // A mix clips in both engines alike, and the one pass counts it too.
        {"an integer mix past full scale",
         {{0.75, 0.75, 0.5}, {0.75, -0.75, 0.75}},
         SF_FORMAT_PCM_16,
         "Both, -m 1-2\n",
         " samples clipped\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteLevelsWav(recordings / "Gig_1.wav", c.channels, c.subtype);
        WriteLevelsWav(recordings / "Gig_2.wav", c.channels, c.subtype);
        WriteTextFile(app / "profile.txt", c.profile);
        const wxString window = WindowRun();
        EXPECT_TRUE(window.EndsWith("\nDone!\n")) << window;
        // This wording belongs to samples lost on the way through SoX; a clipped mix is logged in
        // other words.
        EXPECT_EQ(window.Find("SoX clipped"), wxNOT_FOUND) << window;
        if (*c.logged) {
            EXPECT_NE(window.Find(c.logged), wxNOT_FOUND) << window;
        }
        for (const char* engine : {"sox", "builtin"}) {
            const ProgramResult result =
                Cli({"--engine", engine, "--profile-file", app / "profile.txt", "Gig_1.wav"});
            EXPECT_EQ(result.exitCode, 0) << engine << ": " << result.err;
            EXPECT_NE(result.err.find("\nDone!\n"), std::string::npos) << result.err;
            // An empty text is found at position 0, so the case that logs nothing passes here
            // without a check of its own.
            EXPECT_NE(result.err.find(c.logged), std::string::npos) << engine << ": " << result.err;
        }
    }
}
} // namespace
