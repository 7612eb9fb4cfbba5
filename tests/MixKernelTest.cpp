#include "engine/MixKernel.h"
#include "files/SoundPath.h"
#include "CliRunner.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <wx/arrstr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {
constexpr int kChannels = 4;
constexpr int kFrames = 1500;

struct TypeCase
{
    const char* name;
    int subtype;
    SampleType type;
};

// Stores a sample given on the 32-bit integer scale, or a float, as the type does.
void Store(SampleType type, std::int64_t value, float asFloat, unsigned char* to)
{
    if (type == SampleType::Float) {
        std::memcpy(to, &asFloat, 4);
        return;
    }
    const int bytes = BytesPerSample(type);
    // Bytes are stored unsigned: silence is 0x80.
    const std::uint32_t offset = type == SampleType::U8 ? 0x80000000u : 0;
    const auto bits = (static_cast<std::uint32_t>(value) ^ offset) >> (32 - 8 * bytes);
    for (int b = 0; b < bytes; ++b)
        to[b] = static_cast<unsigned char>(bits >> (8 * b));
}

// Noise over the whole range in channels 1 and 2, silence in 3 and a
// full-scale square in 4; the first frames put both noise channels at full
// scale of either sign. Float samples are those SoX carries exactly: 24-bit
// steps within ±1.
std::vector<unsigned char> TestFrames(SampleType type, unsigned seed)
{
    std::mt19937 random(seed);
    const int bytes = BytesPerSample(type);
    std::vector<unsigned char> data(static_cast<size_t>(kFrames) * kChannels * bytes);
    for (int f = 0; f < kFrames; ++f) {
        for (int c = 0; c < kChannels; ++c) {
            std::int64_t value = static_cast<std::int32_t>(random());
            if (c == 2)
                value = 0;
            if (c == 3 || (f < 4 && c < 2))
                value = f % 2 == 0 ? INT32_MAX : INT32_MIN;
            float asFloat = static_cast<float>(value >> 8) / (1 << 23);
            if (value == INT32_MAX)
                asFloat = 1.0f;
            Store(type, value, asFloat, &data[(static_cast<size_t>(f) * kChannels + c) * bytes]);
        }
    }
    return data;
}

void WriteRaw(const wxString& path, int subtype, const std::vector<unsigned char>& data)
{
    SF_INFO info{};
    info.channels = kChannels;
    info.samplerate = 48000;
    info.format = SF_FORMAT_WAV | subtype;
    SNDFILE* file = OpenSoundPath(path, SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    sf_write_raw(file, data.data(), static_cast<sf_count_t>(data.size()));
    sf_close(file);
}

std::vector<unsigned char> ReadRaw(const wxString& path)
{
    SF_INFO info{};
    SNDFILE* file = OpenToRead(path, info);
    if (!file)
        return {};
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    const int bytes = subtype == SF_FORMAT_PCM_U8   ? 1
                      : subtype == SF_FORMAT_PCM_16 ? 2
                      : subtype == SF_FORMAT_PCM_24 ? 3
                      : subtype == SF_FORMAT_DOUBLE ? 8
                                                    : 4;
    std::vector<unsigned char> data(static_cast<size_t>(info.frames) * info.channels * bytes);
    sf_read_raw(file, data.data(), static_cast<sf_count_t>(data.size()));
    sf_close(file);
    return data;
}

// SoX's mix of the file under -D, and whether SoX said it clipped.
struct SoxMix
{
    std::vector<unsigned char> samples;
    bool clipped = false;
};

SoxMix MixWithSox(const TempFolder& folder, const wxString& input, const std::string& remix)
{
    const wxString output = folder / "sox.wav";
    // Started directly, with no shell between: the same on every system.
    std::vector<wxString> arguments{RealSox(), "-D", input, output, "remix"};
    for (const wxString& word : wxSplit(wxString(remix), ' '))
        arguments.push_back(word);
    const ProgramResult result = ChildProcess(arguments, folder.Path()).Wait();
    SoxMix mix;
    if (result.exitCode != 0) {
        ADD_FAILURE() << "SoX remix " << remix << ": " << result.err;
        return mix;
    }
    mix.samples = ReadRaw(output);
    mix.clipped = result.err.find("clipped") != std::string::npos;
    return mix;
}

// Where the mixes first differ, in samples; -1 when they are the same.
long FirstDifference(const std::vector<unsigned char>& ours,
                     const std::vector<unsigned char>& theirs, int bytes)
{
    if (ours.size() != theirs.size())
        return 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        if (ours[i] != theirs[i])
            return static_cast<long>(i / bytes);
    }
    return -1;
}

// The kernel takes a block four frames at a time with 256-bit vectors, two
// at a time with 128-bit ones, and one by one otherwise; a block, pairs of
// frames and single frames reach every path a width has.
const struct
{
    const char* name;
    int frames; // per call; 0: the whole block at once
} kWays[] = {{"as one block", 0}, {"two frames at a time", 2}, {"frame by frame", 1}};

// Mixes the input of kChannels channels with the remix arguments each way
// above, with every vector width this processor has, and holds every result
// against SoX's mix of the same file.
void ExpectMixAsSox(const TempFolder& folder, const wxString& file,
                    const std::vector<unsigned char>& input, SampleType type, const char* remix)
{
    SCOPED_TRACE(remix);
    const RemixParse table = ParseRemix(remix);
    ASSERT_TRUE(table.Ok());
    const std::optional<MixFactors> factors = FactorsFor(table.Value(), kChannels);
    ASSERT_TRUE(factors.has_value());
    const int bytes = BytesPerSample(type);
    const int inFrame = kChannels * bytes;
    const int outFrame = static_cast<int>(factors->size()) * bytes;
    const SoxMix theirs = MixWithSox(folder, file, remix);
    const bool readsChannels =
        std::any_of(factors->begin(), factors->end(),
                    [](const std::vector<MixTerm>& terms) { return !terms.empty(); });
    for (const VectorWidth width : VectorWidths()) {
        const MixKernel kernel(*factors, type, width);
        for (const auto& way : kWays) {
            SCOPED_TRACE(testing::Message()
                         << static_cast<int>(width) << "-bit vectors, " << way.name);
            std::vector<unsigned char> ours(static_cast<size_t>(kFrames) * outFrame);
            const int step = way.frames > 0 ? way.frames : kFrames;
            std::int64_t clips = 0;
            for (int f = 0; f < kFrames; f += step) {
                const int frames = std::min(step, kFrames - f);
                clips += kernel.Mix(input.data() + static_cast<size_t>(f) * inFrame, frames,
                                    inFrame, ours.data() + static_cast<size_t>(f) * outFrame);
            }
            EXPECT_EQ(FirstDifference(ours, theirs.samples, bytes), -1) << "first differing sample";
            // SoX counts the samples it clips as it reads the recording,
            // which a mix of silent channels alone never reads.
            if (readsChannels) {
                EXPECT_EQ(clips > 0, theirs.clipped) << clips << " samples clipped";
            }
        }
    }
}

// Volumes, inversions, dB, ranges, options, automatic weights, a silent
// channel, and clipping at full scale; then gains at the ends of the double.
const char* const kRemixes[] = {
    "1v0.5",
    "1v0.3 2v-0.7",
    "1,2",
    "1-4",
    "-p 1,2",
    "-p 1-3",
    "-m 1,2",
    "-m 1-4",
    "-a 1v0.5,2",
    "1p-6 2i",
    "1i-3.5,4p2",
    "3v2",
    "0 1v0.25",
    "4v1.5",
    "4i",
    "1,2v0.5",
    "-",
    "2-1",
    "-a -p 1,2,3",
    "-m -p 1-2 4v-1",
    "1v1.0000001",
    "4p0.1",
    "2v0.999,4v-0.001",
    "1v0 2v-0",
    "-m 4,4,4",
    // A gain of +inf is SoX's mark for an input without one: the mode
    // weighs it, though its output channel counts as giving a gain.
    "1vinf",
    "1pinf",
    "2v1e999",
    "1p7000",
    "-m 1vinf 2vinf",
    "1vinf,2",
    "-a 1vinf,2",
    "-a -p 1vinf,2,3",
    "1-2vinf,4",
    // Any other infinite or huge gain clips, and times silence is NaN.
    "1v-inf",
    "4iinf",
    "3v-inf",
    "1,3iinf",
    "1v1e30",
    "1p1000",
    "1v-1e308",
    "1v1e308,2v1e308",
    "-m 1vinf,2v-inf",
    "-m 1v-inf 2v-inf,4vinf",
    "1p-inf",
    "1i-inf 4v4.9e-324",
    // NaN gains: every sample is NaN, which SoX takes as the lowest sample.
    "1vnan",
    "2pnan,1",
    "-m 1inan 4",
};

// Floats SoX cannot carry: past full scale, NaN of both signs and a
// signalling one, infinities, tiny values.
std::vector<unsigned char> OddFloatFrames(SampleType type)
{
    const double infinity = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double odd[] = {1.5,      -3.0,      1e-20,  -0.0,    1e-9,      -4.7e-10,
                          0.7,      1.0,       -1.0,   2e-10,   0.999999,  -0.9999999,
                          1e30,     -1e-30,    0.3,    0.0,     nan,       -nan,
                          infinity, -infinity, 3.4e38, -3.4e38, 1.0000001, -1.0000001};
    constexpr size_t kOdd = sizeof odd / sizeof odd[0];
    const int bytes = BytesPerSample(type);
    std::vector<unsigned char> input(static_cast<size_t>(kFrames) * kChannels * bytes);
    for (size_t i = 0; i < input.size() / bytes; ++i) {
        const double value = odd[(i * 7 + i / kOdd) % kOdd];
        const float asFloat = static_cast<float>(value);
        std::memcpy(&input[i * bytes], bytes == 4 ? static_cast<const void*>(&asFloat) : &value,
                    bytes);
    }
    // A signalling NaN, which no arithmetic makes.
    const std::uint32_t signallingFloat = 0x7f800001;
    const std::uint64_t signallingDouble = 0x7ff0000000000001;
    std::memcpy(&input[5 * bytes],
                bytes == 4 ? static_cast<const void*>(&signallingFloat) : &signallingDouble, bytes);
    return input;
}

class MixKernelTest : public testing::TestWithParam<TypeCase>
{
};

TEST_P(MixKernelTest, MixesTheSamplesSoxMixes)
{
    const TypeCase& c = GetParam();
    TempFolder folder;
    const std::vector<unsigned char> input = TestFrames(c.type, 11);
    WriteRaw(folder / "in.wav", c.subtype, input);
    for (const char* remix : kRemixes)
        ExpectMixAsSox(folder, folder / "in.wav", input, c.type, remix);
}

class MixKernelFloatTest : public testing::TestWithParam<TypeCase>
{
};

// Float samples past full scale clip as SoX reads them, NaN reads as the
// lowest sample, and tiny ones round to its 32-bit scale; mixed, they still
// come out as SoX's.
TEST_P(MixKernelFloatTest, FloatsSoxCannotCarryAreMixedAsSoxMixesThem)
{
    const TypeCase& c = GetParam();
    const std::vector<unsigned char> input = OddFloatFrames(c.type);
    TempFolder folder;
    WriteRaw(folder / "in.wav", c.subtype, input);
    for (const char* remix : {"3i-1 4", "2"})
        ExpectMixAsSox(folder, folder / "in.wav", input, c.type, remix);
    for (const char* remix : kRemixes)
        ExpectMixAsSox(folder, folder / "in.wav", input, c.type, remix);
}

const TypeCase kTypes[] = {
    {"8-bit unsigned", SF_FORMAT_PCM_U8, SampleType::U8},
    {"16-bit integer", SF_FORMAT_PCM_16, SampleType::Int16},
    {"24-bit integer", SF_FORMAT_PCM_24, SampleType::Int24},
    {"32-bit integer", SF_FORMAT_PCM_32, SampleType::Int32},
    {"32-bit float", SF_FORMAT_FLOAT, SampleType::Float},
};

const TypeCase kFloatTypes[] = {
    {"32-bit float", SF_FORMAT_FLOAT, SampleType::Float},
    {"64-bit float", SF_FORMAT_DOUBLE, SampleType::Double},
};

const auto kTypeName = [](const testing::TestParamInfo<TypeCase>& test) {
    return CaseName(test.param.name);
};

// A channel for a random remix: mostly one the recording has, written in
// decimal, hexadecimal or octal; now and then one it lacks.
std::string RandomChannel(std::mt19937& random)
{
    const int channel =
        random() % 16 == 0 ? kChannels + 1 : 1 + static_cast<int>(random() % kChannels);
    switch (random() % 6) {
    case 0:
        return "0x" + std::to_string(channel);
    case 1:
        return "0" + std::to_string(channel);
    default:
        return std::to_string(channel);
    }
}

std::string RandomGain(std::mt19937& random)
{
    static const char* const kNumbers[] = {
        "",    "0.5",  "-0.5", "2",   "1e-3",  "0",        "-0",      "3.5",       "-6",    "1e30",
        "inf", "-inf", "nan",  ".25", "1e999", "4.9e-324", "0x1.8p1", "1.0000001", "-12.75"};
    static const char kLetters[] = {'v', 'p', 'i'};
    std::string gain(1, kLetters[random() % 3]);
    return gain + kNumbers[random() % std::size(kNumbers)];
}

// One comma-separated input: a channel or a range, maybe a gain.
std::string RandomInput(std::mt19937& random)
{
    std::string input;
    switch (random() % 6) {
    case 0:
        input = RandomChannel(random) + "-" + RandomChannel(random);
        break;
    case 1:
        input = random() % 2 == 0 ? "-" + RandomChannel(random) : RandomChannel(random) + "-";
        break;
    default:
        input = RandomChannel(random);
    }
    if (random() % 2 == 0)
        input += RandomGain(random);
    return input;
}

std::string RandomRemix(std::mt19937& random)
{
    std::string spec;
    if (random() % 4 == 0)
        spec += random() % 2 == 0 ? "-m " : "-a ";
    if (random() % 5 == 0)
        spec += "-p ";
    const int outputs = 1 + static_cast<int>(random() % 3);
    for (int output = 0; output < outputs; ++output) {
        if (output > 0)
            spec += " ";
        if (random() % 10 == 0) {
            spec += "0";
            continue;
        }
        const int inputs = 1 + static_cast<int>(random() % 3);
        for (int input = 0; input < inputs; ++input)
            spec += (input > 0 ? "," : "") + RandomInput(random);
    }
    return spec;
}

// Random remix arguments over random sample types, each held against SoX's
// own mix under -D; arguments the table refuses or cannot mix for the
// recording, SoX refuses too. The seed is printed; DRELMARK_REMIX_SEED
// replays one.
TEST(MixKernelRandomTest, RandomRemixesMixAsSoxMixesThem)
{
    unsigned seed = std::random_device()();
    if (const char* given = std::getenv("DRELMARK_REMIX_SEED"))
        seed = static_cast<unsigned>(std::strtoul(given, nullptr, 10));
    std::cout << "Random remixes: seed " << seed << " (DRELMARK_REMIX_SEED=" << seed
              << " replays them)" << std::endl;
    SCOPED_TRACE(testing::Message() << "DRELMARK_REMIX_SEED=" << seed);
    RecordProperty("seed", std::to_string(seed));

    struct Input
    {
        SampleType type;
        wxString path;
        std::vector<unsigned char> frames;
    };
    TempFolder folder;
    std::vector<Input> inputs;
    for (const TypeCase& c : kTypes)
        inputs.push_back({c.type, folder / (CaseName(c.name) + ".wav"), TestFrames(c.type, seed)});
    for (const TypeCase& c : kFloatTypes)
        inputs.push_back(
            {c.type, folder / (CaseName(c.name) + " odd.wav"), OddFloatFrames(c.type)});
    for (size_t i = 0; i < inputs.size(); ++i) {
        const int subtype =
            i < std::size(kTypes) ? kTypes[i].subtype : kFloatTypes[i - std::size(kTypes)].subtype;
        WriteRaw(inputs[i].path, subtype, inputs[i].frames);
    }

    std::mt19937 random(seed);
    for (int round = 0; round < 300; ++round) {
        const std::string remix = RandomRemix(random);
        const Input& input = inputs[random() % inputs.size()];
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << input.path);
        const RemixParse table = ParseRemix(remix);
        if (table.Ok() && FactorsFor(table.Value(), kChannels)) {
            ExpectMixAsSox(folder, input.path, input.frames, input.type, remix.c_str());
            continue;
        }
        std::vector<wxString> arguments{RealSox(), "-D", input.path, folder / "refused.wav",
                                        "remix"};
        for (const wxString& word : wxSplit(wxString(remix), ' '))
            arguments.push_back(word);
        EXPECT_NE(ChildProcess(arguments, folder.Path()).Wait().exitCode, 0)
            << remix << ": SoX takes what the table refuses";
    }
}

// Frames for holding each vector width against the plain path: random
// samples over the whole range with runs at full scale of either sign and
// silence; floats also past full scale, NaN, infinities, and values that
// fall half a step between two 32-bit samples.
std::vector<unsigned char> WidthTestFrames(SampleType type, int channels, int frames, unsigned seed)
{
    std::mt19937 random(seed);
    const int bytes = BytesPerSample(type);
    const bool floats = type == SampleType::Float || type == SampleType::Double;
    const double infinity = std::numeric_limits<double>::infinity();
    const double odd[] = {1.5,
                          -3.0,
                          1e30,
                          -1e30,
                          infinity,
                          -infinity,
                          std::nan(""),
                          1.0,
                          -1.0,
                          0.0,
                          -0.0,
                          2.5 / 2147483648.0,
                          -2.5 / 2147483648.0,
                          (2147483647.5 / 2147483648.0),
                          -(2147483648.5 / 2147483648.0),
                          1e-12};
    std::vector<unsigned char> data(static_cast<size_t>(frames) * channels * bytes);
    for (size_t i = 0; i < data.size() / bytes; ++i) {
        const std::uint32_t draw = random();
        std::int64_t value = static_cast<std::int32_t>(random());
        double asDouble = (static_cast<double>(random()) / 2147483648.0 - 1.0) * 1.2;
        switch (draw % 8) {
        case 0:
            value = INT32_MAX;
            asDouble = 1.0;
            break;
        case 1:
            value = INT32_MIN;
            asDouble = -1.0;
            break;
        case 2:
            value = 0;
            asDouble = odd[random() % std::size(odd)];
            break;
        default:
            break;
        }
        unsigned char* to = &data[i * bytes];
        if (type == SampleType::Double)
            std::memcpy(to, &asDouble, 8);
        else if (floats)
            Store(type, 0, static_cast<float>(asDouble), to);
        else
            Store(type, value, 0, to);
    }
    return data;
}

class MixKernelWidthTest : public testing::TestWithParam<TypeCase>
{
};

// Every vector width this processor has mixes what the plain path mixes,
// byte for byte and clip for clip, and writes nothing past the output:
// one to many terms, gains that round, inversion, clipping at both ends
// and sums a quarter step either side of where a sample clips,
// several output channels, a channel taken twice, the first and the last
// channel of a frame, a mono recording; frame counts that are not a
// multiple of any vector, and blocks that cross the chunks the vector
// paths convert at once.
TEST_P(MixKernelWidthTest, EveryWidthMixesAsThePlainPath)
{
    const SampleType type = GetParam().type;
    const struct
    {
        const char* remix;
        int channels; // of the recording
    } cases[] = {
        {"1", 1},
        {"1v0.5", 1},
        {"1i", 1},
        {"1", 8},
        {"8", 8},
        {"8v0.3", 8},
        {"2i", 8},
        {"1-3", 8},
        {"-p 1-3", 8},
        {"1v2 2v-2", 8},
        {"1v1.0000001,2v-0.999999", 8},
        {"0 1i 8p-6", 8},
        {"-m 4,4,4", 8},
        {"-m 1-8", 8},
        {"-m 1v0.3,2v0.3,3i,4i,5v0.7,6,7v-1e-3,8v3", 8},
        {"1-2 3v0.5 4i 5-8 6p3", 8},
        {"-m 1vinf,2v-inf", 8},
        {"1vnan", 8},
    };
    // Gains that take the full-scale samples of channel 1 to within a
    // quarter step of where a sample clips as mixed (past the 32-bit range)
    // or as stored (rounding above what the type holds), on either side.
    std::vector<std::pair<std::string, int>> remixes;
    for (const auto& c : cases)
        remixes.emplace_back(c.remix, c.channels);
    const int bits = type == SampleType::U8      ? 8
                     : type == SampleType::Int16 ? 16
                     : type == SampleType::Int24 ? 24
                     : type == SampleType::Float ? 25
                                                 : 32;
    const double top = type == SampleType::Float || type == SampleType::Double
                           ? INT32_MAX
                           : std::ldexp((std::ldexp(1.0, bits - 1) - 1), 32 - bits);
    const double highestStored = INT32_MAX - std::ldexp(1.0, 31 - std::min(bits, 31));
    std::string edges = "-m";
    for (const double step : {0.25, 0.5, 0.75, 1.0, 1.25, 1.5}) {
        for (const double target :
             {highestStored + step, INT32_MAX + step, INT32_MIN - step, INT32_MIN + step}) {
            char gain[40];
            std::snprintf(gain, sizeof gain, " 1v%.17g",
                          target / (target > 0 ? top : double(INT32_MIN)));
            edges += gain;
        }
    }
    remixes.emplace_back(edges, 8);
    const int frameCounts[] = {1, 3, 7, 15, 17, 33, 100, 1537};
    const int bytes = BytesPerSample(type);
    constexpr int kGuardBytes = 64;
    constexpr unsigned char kGuard = 0xA5;
    for (const auto& [remix, channels] : remixes) {
        SCOPED_TRACE(remix);
        const RemixParse table = ParseRemix(remix);
        ASSERT_TRUE(table.Ok());
        const std::optional<MixFactors> factors = FactorsFor(table.Value(), channels);
        ASSERT_TRUE(factors.has_value());
        const int inFrame = channels * bytes;
        const int outFrame = static_cast<int>(factors->size()) * bytes;
        for (const int frames : frameCounts) {
            SCOPED_TRACE(testing::Message() << frames << " frames");
            const std::vector<unsigned char> input =
                WidthTestFrames(type, channels, frames, static_cast<unsigned>(frames));
            const auto mix = [&](VectorWidth width, std::vector<unsigned char>& out) {
                out.assign(static_cast<size_t>(frames) * outFrame + kGuardBytes, kGuard);
                return MixKernel(*factors, type, width)
                    .Mix(input.data(), frames, inFrame, out.data());
            };
            std::vector<unsigned char> plain;
            const std::int64_t plainClips = mix(VectorWidth::Plain, plain);
            for (const VectorWidth width : VectorWidths()) {
                SCOPED_TRACE(testing::Message() << static_cast<int>(width) << "-bit vectors");
                std::vector<unsigned char> ours;
                const std::int64_t clips = mix(width, ours);
                EXPECT_EQ(FirstDifference(ours, plain, bytes), -1) << "first differing sample";
                EXPECT_EQ(clips, plainClips);
                EXPECT_TRUE(std::all_of(ours.end() - kGuardBytes, ours.end(), [](unsigned char b) {
                    return b == kGuard;
                })) << "written past the output";
            }
        }
    }
}

const TypeCase kEveryType[] = {
    {"8-bit unsigned", SF_FORMAT_PCM_U8, SampleType::U8},
    {"16-bit integer", SF_FORMAT_PCM_16, SampleType::Int16},
    {"24-bit integer", SF_FORMAT_PCM_24, SampleType::Int24},
    {"32-bit integer", SF_FORMAT_PCM_32, SampleType::Int32},
    {"32-bit float", SF_FORMAT_FLOAT, SampleType::Float},
    {"64-bit float", SF_FORMAT_DOUBLE, SampleType::Double},
};

INSTANTIATE_TEST_SUITE_P(Types, MixKernelTest, testing::ValuesIn(kTypes), kTypeName);
INSTANTIATE_TEST_SUITE_P(Types, MixKernelWidthTest, testing::ValuesIn(kEveryType), kTypeName);
INSTANTIATE_TEST_SUITE_P(Types, MixKernelFloatTest, testing::ValuesIn(kFloatTypes), kTypeName);
} // namespace
