/*
 * Splits the same generated recordings twice, once through Cli and once with --engine sox, and
 * compares the stored bytes of the stems. The noise is written to the recordings folder and copied
 * to a second folder, so both runs read equal input and write stems of the same names without
 * overwriting each other. Stems that only copy channels must match byte for byte. Mixes are held
 * against a direct SoX call with dithering off, since dither changes the low bits. The last test
 * splits float values that SoX cannot carry, so there the samples written are themselves the
 * reference.
 */
#include "CliRunner.h"
#include "files/SoundPath.h"
#include "platform/Subprocess.h"

#include <gtest/gtest.h>
#include <wx/filefn.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace {
// The default covers 32-bit PCM and float, which are both four bytes wide. A new sample type of
// another width needs its own case, as buffer sizes and the noise mask are computed from this.
int BitsOf(int sampleType)
{
    switch (sampleType) {
    case SF_FORMAT_PCM_U8:
        return 8;
    case SF_FORMAT_PCM_16:
        return 16;
    case SF_FORMAT_PCM_24:
        return 24;
    case SF_FORMAT_DOUBLE:
        return 64;
    default:
        return 32;
    }
}

// A file's samples as stored, with what libsndfile says about them.
struct StoredAudio
{
    int sampleType = 0;
    int channels = 0;
    int sampleRate = 0;
    sf_count_t frames = 0;
    std::string bytes;
};

StoredAudio ReadStored(const wxString& path)
{
    // A file that does not open gives this empty value. Its sampleType of 0 equals no case's type,
    // so the tests' type checks fail on it.
    StoredAudio audio;
    SF_INFO info{};
    SNDFILE* file = OpenToRead(path, info);
    if (!file)
        return audio;
    // The mask drops the container bits, so only the sample encoding is compared.
    audio.sampleType = info.format & SF_FORMAT_SUBMASK;
    audio.channels = info.channels;
    audio.sampleRate = info.samplerate;
    audio.frames = info.frames;
    // Raw reads come in whole frames; the pad byte after an odd-sized data
    // chunk is none of the samples.
    const size_t frameBytes = static_cast<size_t>(info.channels) * BitsOf(audio.sampleType) / 8;
    // Sized in bytes, not samples: 1500 frames of two 24-bit channels take 2 * 24 / 8 = 6 bytes
    // each, 9000 in all.
    audio.bytes.resize(frameBytes * static_cast<size_t>(info.frames));
    EXPECT_EQ(sf_read_raw(file, audio.bytes.data(), static_cast<sf_count_t>(audio.bytes.size())),
              static_cast<sf_count_t>(audio.bytes.size()))
        << path;
    sf_close(file);
    return audio;
}

// Noise over the whole range of the sample type, in values SoX carries
// exactly: every bit of an integer sample, 24-bit steps within ±1 for float
// and double.
void WriteNoiseWav(const wxString& path, int channels, int frames, int sampleType, unsigned seed)
{
    // The standard fixes the sequence of mt19937, so a seed gives the same noise on every platform
    // and a failure can be repeated.
    std::mt19937 random(seed);
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = 44100;
    info.format = SF_FORMAT_WAV | sampleType;
    SNDFILE* file = OpenSoundPath(path, SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    const size_t count = static_cast<size_t>(channels) * frames;
    if (sampleType == SF_FORMAT_FLOAT) {
        std::vector<float> data(count);
        // The shift leaves 24 random bits, 0 to 2^24 - 1. Less 2^23 and divided by 2^23, that runs
        // from -1 to just under 1, and each step fits a float's 24-bit significand without
        // rounding.
        for (float& sample : data)
            sample = (static_cast<int>(random() >> 8) - (1 << 23)) / static_cast<float>(1 << 23);
        sf_writef_float(file, data.data(), frames);
    } else if (sampleType == SF_FORMAT_DOUBLE) {
        std::vector<double> data(count);
        for (double& sample : data)
            sample = (static_cast<int>(random() >> 8) - (1 << 23)) / static_cast<double>(1 << 23);
        sf_writef_double(file, data.data(), frames);
    } else {
        // libsndfile keeps the top bits of an int for narrower types.
        const std::uint32_t kept = ~std::uint32_t(0) << (32 - BitsOf(sampleType));
        std::vector<int> data(count);
        for (int& sample : data)
            sample = static_cast<int>(static_cast<std::uint32_t>(random()) & kept);
        sf_writef_int(file, data.data(), frames);
    }
    // Closing completes the header, so it has to come before the file is copied or split.
    sf_close(file);
}

// One recording set to split: its sample type and the length of each part. More than one part
// makes a numbered set.
struct EquivalenceCase
{
    const char* name;
    int sampleType;
    std::vector<int> partFrames; // one part: a single file
};

// CliTest is already a gtest fixture, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second testing::Test base.
class SplitEquivalenceTest : public CliTest, public testing::WithParamInterface<EquivalenceCase>
{
};

TEST_P(SplitEquivalenceTest, BuiltinEngineWritesTheSamplesSoxWrites)
{
    const EquivalenceCase& c = GetParam();
    TempFolder soxFolder;
    const bool numbered = c.partFrames.size() > 1;
    for (size_t part = 0; part < c.partFrames.size(); ++part) {
        const wxString name =
            numbered ? wxString::Format("Set_%zu.wav", part + 1) : wxString("Set.wav");
        // Five channels, because the profile below asks for channel 5. Each part has its own seed,
        // so parts joined in the wrong order or one part used twice would show.
        WriteNoiseWav(recordings / name, 5, c.partFrames[part], c.sampleType,
                      static_cast<unsigned>(part) + 7);
        ASSERT_TRUE(wxCopyFile(recordings / name, soxFolder / name));
    }
    // Channel 0 stands for silence. Weighted has a single input, so -p has nothing to scale and
    // the stem stays a plain copy. Scaled multiplies channel 2 by 0.3 and inverts channel 4 at -2
    // dB. Sum adds two full-range channels without scaling, so integer samples also go past full
    // scale and their clipping is compared.
    WriteTextFile(app / "profile.txt",
                  "Mono, 3\nStereo, 5 1\nGap, 0 4\nWeighted, -p 2\nMixed, 1-2\n"
                  "Scaled, 2v0.3 4i-2\nSum, -m 1-2 0\n");
    // Only the first part is named on the command line. The stems can match the direct mix of all
    // parts only if the program finds the others itself.
    const wxString first = numbered ? "Set_1.wav" : "Set.wav";

    const ProgramResult builtin = Cli({"--profile-file", app / "profile.txt", first});
    ASSERT_EQ(builtin.exitCode, 0) << builtin.err;
    const ProgramResult sox =
        ChildProcess({Program(), "--engine", "sox", "--profile-file", app / "profile.txt", first},
                     soxFolder.Path())
            .Wait();
    ASSERT_EQ(sox.exitCode, 0) << sox.err;

    // These stems mix nothing, so SoX has no cause to dither them and they must be identical at 8
    // and 16 bits too.
    for (const char* name : {"Mono.wav", "Stereo.wav", "Gap.wav", "Weighted.wav"}) {
        const StoredAudio ours = ReadStored(recordings / name);
        const StoredAudio theirs = ReadStored(soxFolder / name);
        EXPECT_EQ(ours.sampleType, c.sampleType) << name;
        EXPECT_EQ(ours.sampleType, theirs.sampleType) << name;
        EXPECT_EQ(ours.channels, theirs.channels) << name;
        EXPECT_EQ(ours.sampleRate, theirs.sampleRate) << name;
        EXPECT_EQ(ours.frames, theirs.frames) << name;
        // Compared inside EXPECT_TRUE so that a failure prints the stem's name and not the sample
        // bytes.
        EXPECT_TRUE(ours.bytes == theirs.bytes) << name << " differs";
    }

    // Undithered, SoX mixes what the pass mixes. Left to itself SoX dithers
    // mixes to 16 bits or fewer whose factors are not whole numbers.
    const bool soxDithers = BitsOf(c.sampleType) <= 16;
    const std::pair<const char*, const char*> mixes[] = {
        {"Mixed.wav", "1-2"}, {"Scaled.wav", "2v0.3 4i-2"}, {"Sum.wav", "-m 1-2 0"}};
    for (const auto& [name, remix] : mixes) {
        wxArrayString undithered;
        undithered.Add(RealSox());
        // -D turns off SoX's automatic dither.
        undithered.Add("-D");
        // SoX joins several input files in the order given, which makes the same long recording as
        // the numbered set.
        for (size_t part = 0; part < c.partFrames.size(); ++part)
            undithered.Add(recordings / (numbered ? wxString::Format("Set_%zu.wav", part + 1)
                                                  : wxString("Set.wav")));
        undithered.Add(soxFolder / "Undithered.wav");
        undithered.Add("remix");
        // Each word must be an argument of its own, since remix makes one output channel from
        // each: "2v0.3 4i-2" gives two channels.
        for (const wxString& word : wxSplit(remix, ' '))
            undithered.Add(word);
        ASSERT_TRUE(RunProcess(undithered).Succeeded()) << name;
        const StoredAudio ours = ReadStored(recordings / name);
        EXPECT_EQ(ours.sampleType, c.sampleType) << name;
        EXPECT_TRUE(ours.bytes == ReadStored(soxFolder / "Undithered.wav").bytes)
            << name << " differs from SoX's undithered mix";
        // At 8 and 16 bits a difference is accepted here, because the engine's SoX run may have
        // dithered. Wider types must match.
        const bool sameAsSoxEngine = ours.bytes == ReadStored(soxFolder / name).bytes;
        EXPECT_TRUE(sameAsSoxEngine || soxDithers) << name << " differs from SoX's";
    }

    // SoX reads the header the builtin engine writes.
    wxArrayString reread;
    reread.Add(RealSox());
    reread.Add(recordings / "Stereo.wav");
    reread.Add(soxFolder / "Reread.wav");
    ASSERT_TRUE(RunProcess(reread).Succeeded());
    EXPECT_TRUE(ReadStored(soxFolder / "Reread.wav").bytes ==
                ReadStored(soxFolder / "Stereo.wav").bytes);
}

// Defined above kCases, which copies both vectors while it is initialized; objects in one file are
// initialized in the order they are written.
const std::vector<int> kSingle{1500};
const std::vector<int> kNumbered{1000, 700, 333};

const EquivalenceCase kCases[] = {
    {"Int16Single", SF_FORMAT_PCM_16, kSingle},
    {"Int16Numbered", SF_FORMAT_PCM_16, kNumbered},
    {"Int24Single", SF_FORMAT_PCM_24, kSingle},
    {"Int24Numbered", SF_FORMAT_PCM_24, kNumbered},
    {"Int32Single", SF_FORMAT_PCM_32, kSingle},
    {"Int32Numbered", SF_FORMAT_PCM_32, kNumbered},
    {"FloatSingle", SF_FORMAT_FLOAT, kSingle},
    {"FloatNumbered", SF_FORMAT_FLOAT, kNumbered},
    // Silence in unsigned 8-bit samples is not zero bytes.
    {"UnsignedByteSingle", SF_FORMAT_PCM_U8, kSingle},
    {"DoubleSingle", SF_FORMAT_DOUBLE, kSingle},
    // Parts longer than the read and output buffers, ending mid-buffer.
    {"Int24LongParts", SF_FORMAT_PCM_24, {300001, 250000, 7}},
};

INSTANTIATE_TEST_SUITE_P(Types, SplitEquivalenceTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<EquivalenceCase>& test) {
                             return CaseName(test.param.name);
                         });

// Writes the samples as channel 2 of a two-channel file, beside a plain one.
template <typename Sample>
void WriteRightChannel(const wxString& path, const std::vector<Sample>& right, int sampleType)
{
    std::vector<Sample> interleaved;
    for (Sample sample : right) {
        // A constant left channel, so that a split taking the wrong channel cannot pass.
        interleaved.push_back(Sample(0.25));
        interleaved.push_back(sample);
    }
    SF_INFO info{};
    info.channels = 2;
    info.samplerate = 48000;
    info.format = SF_FORMAT_WAV | sampleType;
    SNDFILE* file = OpenSoundPath(path, SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    // libsndfile has a separate call for each type. The count is in frames, half the number of
    // interleaved values.
    if constexpr (sizeof(Sample) == sizeof(float))
        sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(right.size()));
    else
        sf_writef_double(file, interleaved.data(), static_cast<sf_count_t>(right.size()));
    sf_close(file);
}

TEST_F(CliTest, BuiltinEngineKeepsFloatSamplesSoxCannotCarry)
{
    // Values beyond full scale, below the smallest normal number, a negative zero and an infinity:
    // an integer stage or a clip on the way would change them.
    const std::vector<float> floats{
        1.5f, -3.0f, 1e-20f, -0.0f, 1e-40f, std::numeric_limits<float>::infinity(), 0.5f};
    const std::vector<double> doubles{
        1.5, -3.0, 1e-300, -0.0, 5e-324, 0.1, -std::numeric_limits<double>::infinity()};
    WriteRightChannel(recordings / "Odd.wav", floats, SF_FORMAT_FLOAT);
    WriteRightChannel(recordings / "Odd64.wav", doubles, SF_FORMAT_DOUBLE);
    WriteTextFile(app / "profile.txt", "Right, 2\n");

    // Both recordings yield a stem called Right; the filename prefix keeps the two apart.
    const ProgramResult result = Cli(
        {"--prefix", "filename", "--profile-file", app / "profile.txt", "Odd.wav", "Odd64.wav"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const StoredAudio right = ReadStored(recordings / "Odd_Right.wav");
    EXPECT_EQ(right.sampleType, SF_FORMAT_FLOAT);
    // The size has to match first, as memcmp reads that many bytes from both sides.
    ASSERT_EQ(right.bytes.size(), floats.size() * sizeof(float));
    // Bits are compared, not values, because -0.0 == 0.0 would hide a lost sign.
    EXPECT_EQ(std::memcmp(right.bytes.data(), floats.data(), right.bytes.size()), 0);
    const StoredAudio right64 = ReadStored(recordings / "Odd64_Right.wav");
    EXPECT_EQ(right64.sampleType, SF_FORMAT_DOUBLE);
    ASSERT_EQ(right64.bytes.size(), doubles.size() * sizeof(double));
    EXPECT_EQ(std::memcmp(right64.bytes.data(), doubles.data(), right64.bytes.size()), 0);
}
} // namespace
