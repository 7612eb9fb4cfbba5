/*
 * Checks the figures measured for each channel of a recording (peak, RMS, clipped samples,
 * silence), the track names read with them and the profile entries found to take silent channels
 * only. Most recordings are mostly silence with a few chosen samples, so the expected decibels can
 * be worked out by hand. The routines that add up samples several channels at a time are held
 * against the plain loop on random bytes, without a file between. Tables of cases drive the tests
 * by sample type and by remix argument, and each case becomes a test with its own name.
 */
#include "engine/ChannelReport.h"
#include "engine/LevelSums.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {
// Used negated, as the level in decibels of a channel that holds nothing but zeros.
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// The length of each part built from Channel(). It enters the RMS figures: one sound sample among
// 1000 lowers the RMS 10 * log10(1000) = 30 dB below that sample's level.
constexpr int kFrames = 1000;

// Silence but for the samples given, frame and value.
std::vector<double> Channel(const std::vector<std::pair<int, double>>& samples)
{
    // Frames must lie in 0 to kFrames - 1, as the index is not checked. When a frame is given
    // twice, the later value stands.
    std::vector<double> channel(kFrames, 0.0);
    for (const auto& [frame, value] : samples)
        channel[frame] = value;
    return channel;
}

wxArrayString Paths(std::initializer_list<wxString> paths)
{
    wxArrayString array;
    for (const wxString& path : paths)
        array.Add(path);
    return array;
}

// Drops the messages and adds up the progress, so that a test can compare the sum with the size of
// the sample data. Use a new one where the sum matters, since it is not reset.
class QuietObserver : public RunObserver
{
public:
    void Log(const wxString&) override {}
    void Advance(std::int64_t units) override { advanced += units; }
    std::int64_t advanced = 0;
};

// The splitter's tests have another struct of this name. Both sit in unnamed namespaces, which
// keeps them separate types when the tests are linked into one program.
struct TypeCase
{
    const char* name;
    int subtype;
    // Full scale both ways and one sample past it where the type holds one.
    std::vector<std::pair<int, double>> fullScale;
    // The level of the largest magnitude in fullScale. Integers stop at 0 dBFS, while a float
    // sample of 1.5 reads 20 * log10(1.5), about 3.52 dB above full scale.
    double fullScalePeakDbfs;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it a failing case would be shown as raw bytes.
void PrintTo(const TypeCase& c, std::ostream* out)
{
    *out << c.name;
}

// In each row the first two samples count as clipped and the third, just under full scale, does
// not. The sample of -1.0 is what brings 16-bit to exactly 0 dBFS: the highest value, 32767 /
// 32768, lies about 0.0003 dB lower, outside the tolerance.
const TypeCase kTypes[] = {
    {"16-bit", SF_FORMAT_PCM_16, {{10, 1.0}, {20, -1.0}, {30, 0.99}}, 0.0},
    {"24-bit", SF_FORMAT_PCM_24, {{10, 1.0}, {20, -1.0}, {30, 0.99}}, 0.0},
    {"32-bit", SF_FORMAT_PCM_32, {{10, 1.0}, {20, -1.0}, {30, 0.99}}, 0.0},
    {"float", SF_FORMAT_FLOAT, {{10, 1.5}, {20, -1.0}, {30, 0.999}}, 20 * std::log10(1.5)},
    {"double", SF_FORMAT_DOUBLE, {{10, 1.0}, {20, -1.25}, {30, 0.999}}, 20 * std::log10(1.25)},
};

class ChannelFiguresTest : public testing::TestWithParam<TypeCase>
{
protected:
    TempFolder folder;
};

// Channel 1 has one sample at half scale, channel 2 two at full scale or
// past it, channel 3 nothing, channel 4 one sample just above the silence
// level and channel 5 one at 16-bit's least step, just below it. Silent
// channels before them put them where samples are read eight or sixteen at
// a time, or some there and some not.
TEST_P(ChannelFiguresTest, PeakRmsClippingAndSilenceOfEachChannel)
{
    const TypeCase& c = GetParam();
    // The silence level lies between one and two of these steps: 1 / 32768 is -90.31 dBFS and
    // counts as silent, 2 / 32768 is -84.29 dBFS and does not.
    const double leastStep = 1.0 / 32768;
    // In groups of eight, no lead puts the five channels into the first group; 6 spreads them over
    // two groups as 7 and 8, then 9 to 11; 11 puts them all in the second; 14 splits them around
    // channel 16.
    for (int lead : {0, 6, 11, 14}) {
        SCOPED_TRACE(testing::Message() << lead << " silent channels first");
        std::vector<std::vector<double>> channels(lead, Channel({}));
        for (const auto& channel : {Channel({{500, 0.5}}), Channel(c.fullScale), Channel({}),
                                    Channel({{7, 2 * leastStep}}), Channel({{7, -leastStep}})})
            channels.push_back(channel);
        const wxString path = folder / wxString::Format("Gig%d.wav", lead);
        WriteLevelsWav(path, channels, c.subtype);

        // New for each file, because its sum is compared below with the sample data of this one
        // alone.
        QuietObserver progress;
        const Checked<ChannelReport> measured = MeasureChannels(Paths({path}), progress);
        ASSERT_TRUE(measured.Ok()) << measured.Why().message;
        const ChannelReport& report = measured.Value();
        EXPECT_EQ(report.frames, kFrames);
        EXPECT_EQ(report.format.channels, lead + 5);
        ASSERT_EQ(report.channels.size(), static_cast<size_t>(lead + 5));
        for (int silent = 0; silent < lead; ++silent) {
            EXPECT_TRUE(report.channels[silent].Silent());
            EXPECT_EQ(report.channels[silent].clipped, 0);
        }

        const ChannelLevels& half = report.channels[lead];
        EXPECT_NEAR(half.PeakDbfs(), -6.0206, 0.0001);
        // One sample of 0.5 among 1000 frames: the mean square is 0.25 / 1000, which gives -6.02 -
        // 30 = -36.02 dBFS.
        EXPECT_NEAR(half.RmsDbfs(), -6.0206 - 10 * std::log10(kFrames), 0.0001);
        EXPECT_EQ(half.clipped, 0);
        EXPECT_FALSE(half.Silent());

        const ChannelLevels& full = report.channels[lead + 1];
        EXPECT_NEAR(full.PeakDbfs(), c.fullScalePeakDbfs, 0.0001);
        EXPECT_EQ(full.clipped, 2);
        EXPECT_FALSE(full.Silent());

        const ChannelLevels& nothing = report.channels[lead + 2];
        // Tested for equality, not nearness, since the difference of two infinities is not a
        // number.
        EXPECT_EQ(nothing.PeakDbfs(), -kInfinity);
        EXPECT_EQ(nothing.RmsDbfs(), -kInfinity);
        EXPECT_EQ(nothing.clipped, 0);
        EXPECT_TRUE(nothing.Silent());

        EXPECT_NEAR(report.channels[lead + 3].PeakDbfs(), -84.29, 0.01);
        EXPECT_FALSE(report.channels[lead + 3].Silent());
        EXPECT_NEAR(report.channels[lead + 4].PeakDbfs(), -90.31, 0.01);
        EXPECT_TRUE(report.channels[lead + 4].Silent());

        for (const ChannelLevels& channel : report.channels)
            EXPECT_EQ(channel.name, "");
        // Progress is counted in bytes of sample data, and at the end it must have reached the
        // whole of it, neither short nor beyond.
        EXPECT_EQ(progress.advanced, SampleDataBytes(report.format));
    }
}

// GoogleTest takes only letters, digits and underscores in such names, so a label like "16-bit"
// has to go through CaseName first.
INSTANTIATE_TEST_SUITE_P(Types, ChannelFiguresTest, testing::ValuesIn(kTypes),
                         [](const testing::TestParamInfo<TypeCase>& test) {
                             return CaseName(test.param.name);
                         });

// Samples are read several channels at a time where the processor allows;
// every way must add up exactly what the plain loop does, for every sample
// type, in groups cut short, over tiles of frames cut short and at the
// limits: the integers' ends, floats at and beyond full scale, negative
// zero, infinity and the smallest floats.
std::vector<unsigned char> RandomSamples(SampleType type, size_t samples, std::mt19937& random)
{
    // The buffer holds samples as a file would, packed and without alignment; hence the copying
    // byte by byte. The generator is passed by reference, so successive calls go on with new
    // values.
    const int size = BytesPerSample(type);
    std::vector<unsigned char> bytes(samples * static_cast<size_t>(size));
    // One sample in ten at a limit, now and then infinity.
    std::uniform_int_distribution<int> pick(0, 999);
    std::uniform_real_distribution<double> level(-1.5, 1.5);
    const auto put = [&](size_t at, const void* value) {
        std::memcpy(&bytes[at * static_cast<size_t>(size)], value, static_cast<size_t>(size));
    };
    for (size_t at = 0; at < samples; ++at) {
        const int roll = pick(random);
        if (type == SampleType::Float || type == SampleType::Double) {
            // The order of the tests sets the shares: of 1000 rolls, 40 give 1.0, 40 give -1.0, 10
            // each give negative zero and the smallest float, and one gives infinity. Levels up to
            // 1.5 either way put many of the rest past full scale.
            const double value = roll < 40     ? 1.0
                                 : roll < 80   ? -1.0
                                 : roll < 90   ? -0.0
                                 : roll < 100  ? std::numeric_limits<float>::denorm_min()
                                 : roll == 999 ? std::numeric_limits<double>::infinity()
                                               : level(random);
            const float single = static_cast<float>(value);
            // The cast to a common pointer type is needed because the two branches point to a
            // float and a double. put then copies as many bytes as the type has.
            put(at, type == SampleType::Float ? static_cast<const void*>(&single) : &value);
            continue;
        }
        // Half the range of the type: 128 for one byte, 8388608 for three. The highest sample is
        // one less than this, the lowest its negative.
        const std::int64_t full = std::int64_t{1} << (8 * size - 1);
        std::uniform_int_distribution<std::int64_t> sample(-full, full - 1);
        const std::int64_t value = roll < 50 ? full - 1 : roll < 100 ? -full : sample(random);
        // Little-endian; 8-bit samples are stored offset by half their range.
        const std::uint64_t stored =
            static_cast<std::uint64_t>(type == SampleType::U8 ? value + 128 : value);
        // Low byte first, from the two's complement form: a 24-bit -1 becomes FF FF FF. For 8-bit
        // samples the offset has already turned -128 into 0 and 127 into 255.
        for (int byte = 0; byte < size; ++byte)
            bytes[at * static_cast<size_t>(size) + static_cast<size_t>(byte)] =
                static_cast<unsigned char>(stored >> (8 * byte));
    }
    return bytes;
}

TEST(LevelSumsTest, EveryVectorWidthAddsUpWhatThePlainLoopDoes)
{
    // A fixed seed makes a failure repeatable. One generator runs through the whole test, so a
    // change to the sizes or types also changes the data of the cases after it.
    std::mt19937 random(7);
    const SampleType types[] = {SampleType::U8,    SampleType::Int16, SampleType::Int24,
                                SampleType::Int32, SampleType::Float, SampleType::Double};
    for (const SampleType type : types) {
        SampleFormat format;
        format.type = type;
        const std::string name = SampleTypeName(format).ToStdString();
        const LevelAdder plain = LevelAdderFor(type, VectorWidth::Plain);
        ASSERT_NE(plain, nullptr);
        for (const VectorWidth width : VectorWidths()) {
            const LevelAdder wide = LevelAdderFor(type, width);
            // Guards the comparison itself: if a width quietly fell back to the plain routine, the
            // loop would compare that with itself and prove nothing.
            EXPECT_EQ(wide == plain, width == VectorWidth::Plain)
                << name << " at " << static_cast<int>(width) << " bits";
            // Counts on and off multiples of eight and sixteen: 19 leaves three channels after
            // sixteen, 37 leaves five after thirty-two.
            for (int channels : {1, 2, 3, 5, 8, 11, 16, 19, 37, 64}) {
                for (int frames : {1, 7, 65, 300, 600, 4500}) {
                    SCOPED_TRACE(testing::Message()
                                 << name << ", " << static_cast<int>(width) << "-bit vectors, "
                                 << channels << " channels, " << frames << " frames");
                    std::vector<unsigned char> block = RandomSamples(
                        type, static_cast<size_t>(frames) * static_cast<size_t>(channels), random);
                    // The adders may read 16 bytes past the last frame.
                    block.resize(block.size() + 16);
                    // Both start afresh for each block, since the adders add to what the sums
                    // already hold.
                    LevelSums expected(channels), measured(channels);
                    plain(block.data(), frames, channels, expected);
                    wide(block.data(), frames, channels, measured);
                    EXPECT_EQ(measured.peaks, expected.peaks);
                    // Compared exactly, with no tolerance, so a vector routine may not round
                    // differently from the plain loop.
                    EXPECT_EQ(measured.squares, expected.squares);
                    EXPECT_EQ(measured.clips, expected.clips);
                }
            }
        }
    }
}

TEST(ChannelReportTest, PartsAreMeasuredAsOneRecordingWithTheFirstPartsNames)
{
    TempFolder folder;
    // Channel 3's name checks that the XML escape is decoded. The name for channel 4 has no
    // channel to go to in a recording of three and must do no harm.
    const std::string names = IxmlTrackList({{1, "Kick"}, {3, "Hat &amp; Ride"}, {4, "Beyond"}});
    WriteLevelsWav(folder / "Gig_1.wav", {Channel({{3, 0.25}}), Channel({}), Channel({})},
                   SF_FORMAT_PCM_24, names);
    WriteLevelsWav(folder / "Gig_2.wav", {Channel({{3, -1.0}}), Channel({}), Channel({{9, 0.5}})},
                   SF_FORMAT_PCM_24, IxmlTrackList({{2, "Later"}}));

    QuietObserver progress;
    const Checked<ChannelReport> measured =
        MeasureChannels(Paths({folder / "Gig_1.wav", folder / "Gig_2.wav"}), progress);
    ASSERT_TRUE(measured.Ok()) << measured.Why().message;
    const ChannelReport& report = measured.Value();
    EXPECT_EQ(report.frames, 2 * kFrames);
    ASSERT_EQ(report.channels.size(), 3u);
    EXPECT_EQ(report.channels[0].name, "Kick");
    EXPECT_EQ(report.channels[0].PeakDbfs(), 0.0);
    EXPECT_EQ(report.channels[0].clipped, 1);
    // The mean runs over both parts: (0.0625 + 1) / 2000, about -32.75 dBFS. Averaging the parts'
    // own levels in decibels would give another figure.
    EXPECT_NEAR(report.channels[0].RmsDbfs(), 10 * std::log10((0.25 * 0.25 + 1.0) / (2 * kFrames)),
                0.0001);
    EXPECT_EQ(report.channels[1].name, "");
    EXPECT_TRUE(report.channels[1].Silent());
    EXPECT_EQ(report.channels[2].name, "Hat & Ride");
    EXPECT_NEAR(report.channels[2].PeakDbfs(), -6.0206, 0.0001);

    // The second part does have a name for channel 2, so the empty name in the report above comes
    // from passing that part over, not from failing to read it.
    EXPECT_EQ(ReadTrackNames(folder / "Gig_2.wav"), (std::map<int, wxString>{{2, "Later"}}));
}

TEST(ChannelReportTest, AFileWithoutTrackNamesOrThatCannotBeReadGivesNone)
{
    TempFolder folder;
    WriteTestWav(folder / "Plain.wav", 2, 10);
    WriteTextFile(folder / "Text.wav", "no sound here");
    // No names is an ordinary answer here, not an error: a file without the chunk, one that is not
    // sound and one that does not exist all give an empty map.
    EXPECT_TRUE(ReadTrackNames(folder / "Plain.wav").empty());
    EXPECT_TRUE(ReadTrackNames(folder / "Text.wav").empty());
    EXPECT_TRUE(ReadTrackNames(folder / "Missing.wav").empty());
}

TEST(ChannelReportTest, APartThatCannotBeReadIsRefusedByName)
{
    TempFolder folder;
    WriteTestWav(folder / "Gig_1.wav", 2, 100, 1);
    WriteTestWav(folder / "Gig_2.wav", 3, 100, 2);
    WriteTextFile(folder / "Text.wav", "no sound here");
    QuietObserver progress;

    const Checked<ChannelReport> differs =
        MeasureChannels(Paths({folder / "Gig_1.wav", folder / "Gig_2.wav"}), progress);
    ASSERT_FALSE(differs.Ok());
    // The first part sets what the others must match. The message names the file without its
    // folder.
    EXPECT_EQ(differs.Why().message, "Gig_2.wav has 3 channels instead of 2");

    const Checked<ChannelReport> text = MeasureChannels(Paths({folder / "Text.wav"}), progress);
    ASSERT_FALSE(text.Ok());
    EXPECT_TRUE(text.Why().message.StartsWith("cannot read Text.wav: ")) << text.Why().message;
}

// Channels count from 1, as in the remix argument. An entry can be silent with an empty list: "0"
// takes silence and no channel of the recording.
struct SilentEntriesCase
{
    const char* name;
    const char* remix;
    bool silent;
    std::vector<int> channels; // when silent
};

void PrintTo(const SilentEntriesCase& c, std::ostream* out)
{
    *out << c.name;
}

// A recording of 8 channels of which 3, 7 and 8 are silent.
const SilentEntriesCase kSilentEntries[] = {
    {"a silent channel", "8", true, {8}},
    {"a sounding channel", "1", false, {}},
    {"two silent channels", "7 8", true, {7, 8}},
    {"a silent range mixed with gains", "-m 7-8v0.5", true, {7, 8}},
    {"a silent and a sounding channel", "3 4", false, {}},
    {"a range over sounding channels", "1-8", false, {}},
    {"silence and a silent channel", "0 3", true, {3}},
    {"silence alone", "0", true, {}},
    {"a channel the recording lacks", "9", false, {}},
    {"a range past the last channel", "7-200", false, {}},
    {"no remix arguments", "fast", false, {}},
};

class SilentEntriesTest : public testing::TestWithParam<SilentEntriesCase>
{
};

TEST_P(SilentEntriesTest, TellsEntriesThatTakeSilentChannelsOnly)
{
    // Put together by hand instead of measured. Channels whose peak is left as it was made must
    // count as silent; a peak of 0.1 is -20 dBFS, far above the silence level.
    ChannelReport report;
    report.channels.resize(8);
    for (int c : {1, 2, 4, 5, 6})
        report.channels[c - 1].peak = 0.1;
    // The sounding entry comes first so that the one under test has index 1. A result that counted
    // the silent entries instead of giving the position in the list would say 0.
    const std::vector<ProfileEntry> entries = {{"Kick", "1"}, {"Entry", GetParam().remix}};

    const std::vector<SilentEntry> silent = FindSilentEntries(entries, report);
    // An argument that names a missing channel or is no remix argument at all must not be reported
    // as silent either, so these cases share this branch with the sounding ones.
    if (!GetParam().silent) {
        EXPECT_TRUE(silent.empty());
        return;
    }
    ASSERT_EQ(silent.size(), 1u);
    EXPECT_EQ(silent[0].entry, 1u);
    EXPECT_EQ(silent[0].channels, GetParam().channels);
}

INSTANTIATE_TEST_SUITE_P(Cases, SilentEntriesTest, testing::ValuesIn(kSilentEntries),
                         [](const testing::TestParamInfo<SilentEntriesCase>& test) {
                             return CaseName(test.param.name);
                         });
} // namespace
