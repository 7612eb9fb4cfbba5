#include "engine/MixKernel.h"
#include "CliRunner.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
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
    const auto bits = static_cast<std::uint32_t>(value) >> (32 - 8 * bytes);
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
    SNDFILE* file = sf_open(path.fn_str(), SFM_WRITE, &info);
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
    const int bytes = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16   ? 2
                      : (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_24 ? 3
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
    const wxString messages = folder / "sox.txt";
    const std::string command = "'" + std::string(RealSox().utf8_str()) + "' -D '" +
                                std::string(input.utf8_str()) + "' '" +
                                std::string(output.utf8_str()) + "' remix " + remix + " 2>'" +
                                std::string(messages.utf8_str()) + "'";
    SoxMix mix;
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << command << ": " << ReadTextFile(messages);
        return mix;
    }
    mix.samples = ReadRaw(output);
    mix.clipped = ReadTextFile(messages).find("clipped") != std::string::npos;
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

// Volumes, inversions, dB, ranges, options, automatic weights, a silent
// channel, and clipping at full scale.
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
};

class MixKernelTest : public testing::TestWithParam<TypeCase>
{
};

TEST_P(MixKernelTest, MixesTheSamplesSoxMixes)
{
    const TypeCase& c = GetParam();
    TempFolder folder;
    const std::vector<unsigned char> input = TestFrames(c.type, 11);
    WriteRaw(folder / "in.wav", c.subtype, input);
    const int bytes = BytesPerSample(c.type);

    for (const char* remix : kRemixes) {
        SCOPED_TRACE(remix);
        const RemixParse table = ParseRemix(remix);
        ASSERT_TRUE(table.Ok());
        const std::optional<MixFactors> factors = FactorsFor(table.Value(), kChannels);
        ASSERT_TRUE(factors.has_value());
        const MixKernel kernel(*factors, c.type);
        std::vector<unsigned char> ours(static_cast<size_t>(kFrames) * kernel.OutputChannels() *
                                        bytes);
        const std::int64_t clips =
            kernel.Mix(input.data(), kFrames, kChannels * bytes, ours.data());

        const SoxMix theirs = MixWithSox(folder, folder / "in.wav", remix);
        EXPECT_EQ(FirstDifference(ours, theirs.samples, bytes), -1) << "first differing sample";
        EXPECT_EQ(clips > 0, theirs.clipped) << clips << " samples clipped";
    }
}

// Float samples past full scale clip as SoX reads them, and tiny ones round
// to its 32-bit scale; mixed, they still come out as SoX's.
TEST(MixKernelFloatTest, FloatsSoxCannotCarryAreMixedAsSoxMixesThem)
{
    TempFolder folder;
    const float odd[] = {1.5f,  -3.0f,  1e-20f,    -0.0f,       1e-9f, -4.7e-10f, 0.7f, 1.0f,
                         -1.0f, 2e-10f, 0.999999f, -0.9999999f, 1e30f, -1e-30f,   0.3f, 0.0f};
    std::vector<unsigned char> input(static_cast<size_t>(kFrames) * kChannels * 4);
    for (size_t i = 0; i < input.size() / 4; ++i) {
        const float value = odd[(i * 7 + i / 16) % 16];
        std::memcpy(&input[i * 4], &value, 4);
    }
    WriteRaw(folder / "in.wav", SF_FORMAT_FLOAT, input);
    for (const char* remix : {"1v0.5", "1,2", "-m 1-4", "3i-1 4", "2"}) {
        SCOPED_TRACE(remix);
        const std::optional<MixFactors> factors = FactorsFor(ParseRemix(remix).Value(), kChannels);
        ASSERT_TRUE(factors.has_value());
        const MixKernel kernel(*factors, SampleType::Float);
        std::vector<unsigned char> ours(static_cast<size_t>(kFrames) * kernel.OutputChannels() * 4);
        const std::int64_t clips = kernel.Mix(input.data(), kFrames, kChannels * 4, ours.data());
        const SoxMix theirs = MixWithSox(folder, folder / "in.wav", remix);
        EXPECT_EQ(FirstDifference(ours, theirs.samples, 4), -1) << "first differing sample";
        EXPECT_EQ(clips > 0, theirs.clipped) << clips << " samples clipped";
    }
}

const TypeCase kTypes[] = {
    {"16-bit integer", SF_FORMAT_PCM_16, SampleType::Int16},
    {"24-bit integer", SF_FORMAT_PCM_24, SampleType::Int24},
    {"32-bit integer", SF_FORMAT_PCM_32, SampleType::Int32},
    {"32-bit float", SF_FORMAT_FLOAT, SampleType::Float},
};

INSTANTIATE_TEST_SUITE_P(Types, MixKernelTest, testing::ValuesIn(kTypes),
                         [](const testing::TestParamInfo<TypeCase>& test) {
                             return CaseName(test.param.name);
                         });
} // namespace
