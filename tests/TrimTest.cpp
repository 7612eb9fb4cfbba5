/*
 * Runs the command line on a two-part recording with --from and --to, and checks what the stems
 * hold afterwards: length, samples, markers and time reference. The fixture writes both parts and
 * a profile. Each case names one part, and its expected frames are counted over the joined parts,
 * so Source turns such a frame back into a part and an offset. ReadStem reads through libsndfile
 * what ReadWav is not asked for here. Further tests cover stems kept by --existing keep, spans
 * that must be refused with the folder untouched, and the reading of times on its own.
 */
#include "CliRunner.h"
#include "run/Trim.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
constexpr int kPartFrames = 1000;
constexpr std::uint64_t kTimeReference = 3'500'000'000ULL; // past 32 bits' half at 48 kHz

// Two parts of four channels with markers in both; part 2's markers lie
// 1000 frames on in the joined recording.
class TrimTest : public CliTest
{
protected:
    // The profile covers three kinds of stem: Kick copies one channel, Keys copies two into one
    // file, and Toms mixes channels 2 and 3 down to one. Over the joined parts the markers stand
    // at 100, 600, 1300 and 1900, the frames that the tables below count with.
    TrimTest()
    {
        for (int part = 1; part <= 2; ++part) {
            RecorderMetadata metadata;
            metadata.description = "Gig";
            metadata.date = "2024-05-03";
            metadata.time = "20:15:00";
            // Part 2 starts where part 1 ends, so its reference is 3,500,001,000.
            metadata.timeReference = kTimeReference + (part - 1) * kPartFrames;
            metadata.markers = part == 1
                                   ? std::vector<TestMarker>{{100, "Soundcheck"}, {600, "Show"}}
                                   : std::vector<TestMarker>{{300, "Encore"}, {900, "End"}};
            WriteRecorderWav(recordings / wxString::Format("Gig_%d.wav", part), 4, kPartFrames,
                             part, metadata);
        }
        WriteProfile("Band", "Kick, 1\nKeys, 3 4\nToms, 2-3\n");
    }

    // The recording's channel at a frame of the joined parts.
    static int Source(int channel, int frame)
    {
        // Parts count from 1 and frames from 0: joined frame 1300 is part 1300 / 1000 + 1 = 2,
        // frame 300.
        return TestSample(channel, frame / kPartFrames + 1, frame % kPartFrames);
    }
};

struct Cue
{
    // Counted from the start of the stem, not of the recording.
    std::uint32_t frame;
    std::string name;
};

struct Stem
{
    int frames = 0;
    std::uint64_t timeReference = 0;
    std::vector<Cue> cues;
};

// A file that does not open gives an empty Stem, and a missing broadcast or cue chunk leaves its
// field at the default. A caller therefore sees a failed comparison rather than an error from
// here.
Stem ReadStem(const wxString& path)
{
    Stem stem;
    SF_INFO info{};
    SNDFILE* file = OpenToRead(path, info);
    if (!file)
        return stem;
    stem.frames = static_cast<int>(info.frames);
    // The plain SF_BROADCAST_INFO has room for a short coding history only; this variant takes up
    // to 4096 bytes of it.
    SF_BROADCAST_INFO_VAR(4096) bext{};
    if (sf_command(file, SFC_GET_BROADCAST_INFO, &bext, sizeof bext) == SF_TRUE)
        stem.timeReference =
            static_cast<std::uint64_t>(bext.time_reference_high) << 32 | bext.time_reference_low;
    SF_CUES cues{};
    if (sf_command(file, SFC_GET_CUE, &cues, sizeof cues) == SF_TRUE) {
        for (std::uint32_t i = 0; i < cues.cue_count; ++i)
            stem.cues.push_back({cues.cue_points[i].sample_offset, cues.cue_points[i].name});
    }
    sf_close(file);
    return stem;
}

struct SpanCase
{
    const char* name;
    std::vector<wxString> options;
    int first; // the frames kept: [first, end)
    int end;
    // Marker frames less first. A marker at first is kept and becomes 0; one at end is dropped,
    // since end is exclusive.
    std::vector<Cue> cues; // in every stem
};

// Times count at 48 kHz: 0.01 s is frame 480 and 0.03 s is frame 1440. In the first case Show
// moves from 600 to 600 - 480 = 120 and Encore from 1300 to 820, while Soundcheck at 100 and End
// at 1900 fall outside. Marker names match in either case ("end" finds End), and #3 counts across
// both parts. A missing --from means frame 0, a missing --to means frame 2000.
const SpanCase kSpans[] = {
    {"times across the part boundary",
     {"--from", "0.01", "--to", "0:00.03"},
     480,
     1440,
     {{120, "Show"}, {820, "Encore"}}},
    {"markers by name",
     {"--from", "Show", "--to", "end"},
     600,
     1900,
     {{0, "Show"}, {700, "Encore"}}},
    {"markers by number",
     {"--from", "#1", "--to", "#3"},
     100,
     1300,
     {{0, "Soundcheck"}, {500, "Show"}}},
    {"from alone, in seconds", {"--from", "0.025s"}, 1200, 2000, {{100, "Encore"}, {700, "End"}}},
    {"to alone, a marker of the first part", {"--to", "Show"}, 0, 600, {{100, "Soundcheck"}}},
    {"within the second part", {"--from", "Encore", "--to", "#4"}, 1300, 1900, {{0, "Encore"}}},
};

// All cases write into the same folder, so from the second one on the stems of the case before are
// there and must be replaced.
TEST_F(TrimTest, StemsKeepTheSpanSampleForSampleWithMarkersAndTimeReferenceMoved)
{
    for (const SpanCase& c : kSpans) {
        SCOPED_TRACE(c.name);
        std::vector<wxString> arguments{"--profile", "Band"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back("Gig_2.wav");
        // The dry run gets a copy of the arguments, so that the real run below has the same ones
        // without --dry-run. Its report must already name the length: 1440 - 480 = 960 frames in
        // the first case.
        const ProgramResult dry = Cli([&] {
            std::vector<wxString> withDry = arguments;
            withDry.insert(withDry.begin(), "--dry-run");
            return withDry;
        }());
        ASSERT_EQ(dry.exitCode, 0) << dry.err;
        EXPECT_NE(dry.out.find(wxString::Format("(%d frames)\n", c.end - c.first).utf8_string()),
                  std::string::npos)
            << dry.out;

        const ProgramResult result = Cli(arguments);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const struct
        {
            const char* file;
            std::vector<int> channels; // 0: the mix of channels 2 and 3 at half volume each
        } stems[] = {{"Kick.wav", {1}}, {"Keys.wav", {3, 4}}, {"Toms.wav", {0}}};
        for (const auto& stem : stems) {
            SCOPED_TRACE(stem.file);
            const WavContent wav = ReadWav(recordings / stem.file);
            ASSERT_EQ(wav.channels, static_cast<int>(stem.channels.size()));
            for (size_t channel = 0; channel < stem.channels.size(); ++channel) {
                ASSERT_EQ(wav.samples[channel].size(), static_cast<size_t>(c.end - c.first));
                // f counts over the joined parts; f - c.first is the place in the stem.
                for (int f = c.first; f < c.end; ++f) {
                    // The integer division drops a half, so the mix may differ by one from a
                    // rounded value; hence the tolerance below.
                    const int expected = stem.channels[channel] != 0
                                             ? Source(stem.channels[channel], f)
                                             : (Source(2, f) + Source(3, f)) / 2;
                    // The mix rounds as SoX does; the others are copies.
                    if (stem.channels[channel] != 0)
                        ASSERT_EQ(wav.samples[channel][f - c.first], expected) << "frame " << f;
                    else
                        ASSERT_NEAR(wav.samples[channel][f - c.first], expected, 1)
                            << "frame " << f;
                }
            }
            const Stem read = ReadStem(recordings / stem.file);
            // The reference moves on by the frames cut from the front: a span from 1200 gives
            // 3,500,001,200, also when it starts in part 2.
            EXPECT_EQ(read.timeReference, kTimeReference + static_cast<std::uint64_t>(c.first));
            // Must stop the test on a mismatch, as the loop indexes both lists by the expected
            // count.
            ASSERT_EQ(read.cues.size(), c.cues.size());
            for (size_t i = 0; i < c.cues.size(); ++i) {
                EXPECT_EQ(read.cues[i].frame, c.cues[i].frame) << i;
                EXPECT_EQ(read.cues[i].name, c.cues[i].name) << i;
            }
        }
    }
}

TEST_F(TrimTest, KeptStemsAreThoseOfTheSameSpan)
{
    // Show to #4 is frames 600 to 1900, so a complete stem holds 1300.
    const std::vector<wxString> span{"--profile", "Band", "--from", "Show", "--to", "#4"};
    // Options come before the recording's name, which stays last.
    const auto run = [&](std::vector<wxString> more) {
        std::vector<wxString> arguments = span;
        arguments.insert(arguments.end(), more.begin(), more.end());
        arguments.push_back("Gig_1.wav");
        return Cli(arguments);
    };
    ASSERT_EQ(run({}).exitCode, 0);
    const std::string kick = ReadTextFile(recordings / "Kick.wav");
    ProgramResult result = run({"--existing", "keep"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("Kick.wav is complete: kept as it is"), std::string::npos);
    // The whole file is compared, header included: a stem written again with the same samples
    // could still differ.
    EXPECT_EQ(ReadTextFile(recordings / "Kick.wav"), kick);

    // The whole recording is longer than the span the stems hold.
    result = Cli({"--profile", "Band", "--existing", "keep", "Gig_1.wav"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("Kick.wav is not complete (it holds 1300 frames, not 2000): "
                              "written again"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(ReadStem(recordings / "Kick.wav").frames, 2 * kPartFrames);
}

struct RefusedSpan
{
    const char* name;
    std::vector<wxString> options;
    // Looked for anywhere in the error output, not as the whole of it.
    const char* message;
};

// Times in the messages are cut to milliseconds, not rounded: 2000 frames are 0.04166 s, shown as
// .041, and Show at 600 is 0.0125 s, shown as .012. An empty span, with --to at --from, is refused
// like a reversed one. In the SoX case 1s also lies past the end, yet the message expected is the
// one about the engine.
const RefusedSpan kRefused[] = {
    {"a time past the end",
     {"--from", "1:00"},
     "Gig: --from 1:00 is past the end of the recording, which lasts 0:00:00.041 - aborting!"},
    {"an end past the end",
     {"--to", "0.5"},
     "Gig: --to 0.5 is past the end of the recording, which lasts 0:00:00.041 - aborting!"},
    {"to before from",
     {"--from", "Encore", "--to", "Show"},
     "Gig: --to Show (0:00:00.012) is not after --from Encore (0:00:00.027) - aborting!"},
    {"to at from",
     {"--from", "0.01", "--to", "0.01"},
     "Gig: --to 0.01 (0:00:00.010) is not after --from 0.01 (0:00:00.010) - aborting!"},
    {"an unknown marker",
     {"--to", "Intermission"},
     "Gig: no marker 'Intermission' for --to: it has #1 Soundcheck, #2 Show, #3 Encore, #4 End "
     "- aborting!"},
    {"a marker number it lacks",
     {"--from", "#5"},
     "Gig: no marker #5 for --from: it has #1 Soundcheck, #2 Show, #3 Encore, #4 End - aborting!"},
    {"the SoX engine",
     {"--engine", "sox", "--from", "1s"},
     "drelmark-cli: --from and --to need the builtin engine: SoX's runs carry no markers or time "
     "reference to move\n"},
    {"an empty time", {"--from="}, "drelmark-cli: --from needs a time or a marker\n"},
};

TEST_F(TrimTest, SpansTheSetDoesNotHoldAreRefusedBeforeAnythingIsWritten)
{
    // Taken once for all cases, after the fixture has written its files; whatever a refused run
    // left behind would fail its own case.
    const auto before = Snapshot();
    for (const RefusedSpan& c : kRefused) {
        SCOPED_TRACE(c.name);
        std::vector<wxString> arguments{"--profile", "Band"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back("Gig_1.wav");
        const ProgramResult result = Cli(arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(Snapshot(), before);
    }
}

TEST(TrimTimeTest, TimesAreReadInEachForm)
{
    // With colons, the minutes and seconds after the first field must stay below 60, so 1:75 and
    // 1:60:00 are no times; without them seconds may run on, as in 95s. 1:02:03.5 is 3600 + 120 +
    // 3.5. Encore and #2 give no time, which leaves them to be read as markers.
    const struct
    {
        const char* text;
        std::optional<double> seconds;
    } cases[] = {
        {"1:02:03.5", 3723.5},
        {"2:05", 125},
        {"95s", 95},
        {"12.5", 12.5},
        {"0", 0},
        {"0:00:00.25", 0.25},
        {"1:75", std::nullopt},
        {"1:60:00", std::nullopt},
        {"Encore", std::nullopt},
        {"-3", std::nullopt},
        {"3m", std::nullopt},
        {"", std::nullopt},
        {"#2", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<double> seconds = ParseTime(c.text);
        EXPECT_EQ(seconds.has_value(), c.seconds.has_value()) << c.text;
        // Both are dereferenced only when both hold a value; a disagreement has been reported
        // above.
        if (seconds && c.seconds) {
            EXPECT_DOUBLE_EQ(*seconds, *c.seconds) << c.text;
        }
    }
}
} // namespace
