#include "CliRunner.h"
#include "files/SoundPath.h"

#include <gtest/gtest.h>
#include <wx/filefn.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {
constexpr std::uint64_t kTimeReference = 1'728'000'000; // 10 hours at 48 kHz

// Noise over every bit of the sample type, in a Broadcast WAV file that
// says when it was recorded, each part a second later than the one before.
void WriteNoiseRecording(const wxString& path, int channels, int frames, int sampleType, int part)
{
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = 48000;
    info.format = SF_FORMAT_WAV | sampleType;
    SNDFILE* file = OpenSoundPath(path, SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    SF_BROADCAST_INFO broadcast{};
    std::strcpy(broadcast.description, "Gig at the Hall");
    std::strcpy(broadcast.originator, "Desk Recorder");
    std::memcpy(broadcast.origination_date, "2024-05-03", 10);
    std::memcpy(broadcast.origination_time, "20:15:00", 8);
    const std::uint64_t timeReference = kTimeReference + 48000 * (part - 1);
    broadcast.time_reference_low = static_cast<std::uint32_t>(timeReference);
    broadcast.time_reference_high = static_cast<std::uint32_t>(timeReference >> 32);
    EXPECT_EQ(sf_command(file, SFC_SET_BROADCAST_INFO, &broadcast, sizeof broadcast), SF_TRUE);
    std::mt19937 random(static_cast<unsigned>(part) + 11);
    const int bits = sampleType == SF_FORMAT_PCM_U8 ? 8 : sampleType == SF_FORMAT_PCM_16 ? 16 : 24;
    // libsndfile keeps the top bits of an int for narrower types.
    const std::uint32_t kept = ~std::uint32_t(0) << (32 - bits);
    std::vector<int> data(static_cast<size_t>(channels) * frames);
    for (int& sample : data)
        sample = static_cast<int>(static_cast<std::uint32_t>(random()) & kept);
    sf_writef_int(file, data.data(), frames);
    sf_close(file);
}

struct Decoded
{
    int format = 0;
    int channels = 0;
    std::vector<int> samples; // interleaved, as libsndfile's int calls give them
    std::string title;
    std::string comment;
    std::string date;
};

Decoded Decode(const wxString& path)
{
    Decoded decoded;
    SF_INFO info{};
    SNDFILE* file = OpenToRead(path, info);
    if (!file)
        return decoded;
    decoded.format = info.format;
    decoded.channels = info.channels;
    decoded.samples.resize(static_cast<size_t>(info.channels) * info.frames);
    EXPECT_EQ(sf_readf_int(file, decoded.samples.data(), info.frames), info.frames) << path;
    for (const auto& [type, text] : {std::make_pair(SF_STR_TITLE, &decoded.title),
                                     std::make_pair(SF_STR_COMMENT, &decoded.comment),
                                     std::make_pair(SF_STR_DATE, &decoded.date)}) {
        const char* value = sf_get_string(file, type);
        *text = value ? value : "";
    }
    sf_close(file);
    return decoded;
}

// The channels of the parts one after the other, 0 standing for silence.
std::vector<int> Expected(const std::vector<Decoded>& parts, const std::vector<int>& channels)
{
    std::vector<int> samples;
    for (const Decoded& part : parts) {
        const size_t frames = part.samples.size() / part.channels;
        for (size_t f = 0; f < frames; ++f) {
            for (int channel : channels)
                samples.push_back(channel == 0 ? 0 : part.samples[f * part.channels + channel - 1]);
        }
    }
    return samples;
}

struct FlacCase
{
    const char* name;
    int sampleType;
    std::vector<int> partFrames;
    std::vector<wxString> levelArguments;
    int flacType; // what the stems hold
};

void PrintTo(const FlacCase& c, std::ostream* out)
{
    *out << c.name;
}

class FlacStemTest : public CliTest, public testing::WithParamInterface<FlacCase>
{
};

TEST_P(FlacStemTest, StemsDecodeToTheSamplesOfTheirChannelsAndKeepTheirTags)
{
    const FlacCase& c = GetParam();
    const bool numbered = c.partFrames.size() > 1;
    std::vector<Decoded> parts;
    for (size_t i = 0; i < c.partFrames.size(); ++i) {
        const int part = static_cast<int>(i) + 1;
        const wxString name = numbered ? wxString::Format("Gig_%d.wav", part) : "Gig.wav";
        WriteNoiseRecording(recordings / name, 5, c.partFrames[i], c.sampleType, part);
        parts.push_back(Decode(recordings / name));
    }
    WriteTextFile(app / "profile.txt", "Mono, 3\nStereo, 5 1\nGap, 0 4\n");
    std::vector<wxString> arguments{"--format", "flac"};
    arguments.insert(arguments.end(), c.levelArguments.begin(), c.levelArguments.end());
    for (const wxString& argument : {wxString("--profile-file"), app / "profile.txt",
                                     wxString(numbered ? "Gig_1.wav" : "Gig.wav")})
        arguments.push_back(argument);
    const ProgramResult result = Cli(arguments);
    ASSERT_EQ(result.exitCode, 0) << result.err;

    const struct
    {
        const char* name;
        std::vector<int> channels;
    } stems[] = {{"Mono", {3}}, {"Stereo", {5, 1}}, {"Gap", {0, 4}}};
    for (const auto& stem : stems) {
        SCOPED_TRACE(stem.name);
        const wxString path = recordings / (wxString(stem.name) + ".flac");
        const Decoded flac = Decode(path);
        EXPECT_EQ(flac.format, SF_FORMAT_FLAC | c.flacType);
        EXPECT_EQ(flac.channels, static_cast<int>(stem.channels.size()));
        EXPECT_TRUE(flac.samples == Expected(parts, stem.channels)) << "the samples differ";
        EXPECT_EQ(flac.title, stem.name);
        EXPECT_EQ(flac.comment, "Gig at the Hall");
        EXPECT_EQ(flac.date, "2024-05-03T20:15:00");
        // libsndfile reads only the tags it knows; SoX shows them all.
        const ProgramResult sox =
            ChildProcess({RealSox(), "--i", "-a", path}, recordings.Path()).Wait();
        EXPECT_EQ(sox.exitCode, 0) << sox.err;
        EXPECT_NE(sox.out.find("TIME_REFERENCE=" + std::to_string(kTimeReference) + "\n"),
                  std::string::npos)
            << sox.out;
        EXPECT_NE(sox.out.find("ORIGINATOR=Desk Recorder\n"), std::string::npos) << sox.out;
    }
}

const FlacCase kCases[] = {
    {"16-bit numbered set at the default level",
     SF_FORMAT_PCM_16,
     {1000, 700, 333},
     {},
     SF_FORMAT_PCM_16},
    {"24-bit recording at the highest level",
     SF_FORMAT_PCM_24,
     {1500},
     {"--flac-level", "8"},
     SF_FORMAT_PCM_24},
    {"24-bit numbered set at the lowest level",
     SF_FORMAT_PCM_24,
     {300001, 7},
     {"--flac-level=0"},
     SF_FORMAT_PCM_24},
    {"unsigned 8-bit recording", SF_FORMAT_PCM_U8, {800}, {}, SF_FORMAT_PCM_S8},
};

INSTANTIATE_TEST_SUITE_P(Types, FlacStemTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FlacCase>& test) {
                             return CaseName(test.param.name);
                         });

TEST_F(CliTest, WhatFlacCannotHoldIsRefusedBeforeAnythingIsWritten)
{
    const struct
    {
        const char* name;
        int sampleType;
        int channels;
        int sampleRate;
        const char* profile;
        const char* message;
    } cases[] = {
        {"float samples", SF_FORMAT_FLOAT, 2, 48000, "Host, 1\n",
         "Talk.wav holds 32-bit float samples, which FLAC cannot store: it stores integer "
         "samples of up to 24 bits; write the stems as WAV - aborting!"},
        {"64-bit float samples", SF_FORMAT_DOUBLE, 2, 48000, "Host, 1\n",
         "Talk.wav holds 64-bit float samples, which FLAC cannot store"},
        {"a mix of a recording SoX would have to read", SF_FORMAT_PCM_16 | SF_ENDIAN_BIG, 2, 48000,
         "Both, 1-2\n", "its stems would go through SoX, which writes no FLAC stems here"},
        // The encoder refuses these only when the stem is opened, which
        // would fail the stems of the pass written beside it too.
        {"a stem of nine channels", SF_FORMAT_PCM_16, 10, 48000,
         "Host, 1\n# the wide one\nWide, 1 2 3 4 5 6 7 8 9\n",
         "profile.txt:3: Wide (1 2 3 4 5 6 7 8 9) has 9 channels, which FLAC cannot store: it "
         "stores 1 to 8; split the entry or write the stems as WAV - aborting!"},
        {"a mix to nine channels", SF_FORMAT_PCM_24, 2, 48000, "Wide, 1 2 1-2 1 2 1 2 1 2\n",
         "profile.txt:1: Wide (1 2 1-2 1 2 1 2 1 2) has 9 channels"},
        {"768 kHz", SF_FORMAT_PCM_16, 2, 768000, "Host, 1\n",
         "Talk.wav is recorded at 768000 Hz, which FLAC cannot store: it stores rates of up to "
         "655350 Hz; write the stems as WAV - aborting!"},
    };
    for (const auto& c : cases) {
        for (const bool dryRun : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (dryRun ? ", dry run" : ""));
            WriteTestWav(recordings / "Talk.wav", c.channels, 100, 0, c.sampleType, c.sampleRate);
            WriteTextFile(app / "profile.txt", c.profile);
            const auto before = Snapshot();
            std::vector<wxString> arguments{"--format", "flac", "--profile-file",
                                            app / "profile.txt", "Talk.wav"};
            if (dryRun)
                arguments.insert(arguments.begin(), "--dry-run");
            const ProgramResult result = Cli(arguments);
            EXPECT_EQ(result.exitCode, 2);
            EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
            EXPECT_EQ(result.err.find("Demuxing"), std::string::npos) << result.err;
            EXPECT_EQ(Snapshot(), before);
        }
    }
}

TEST_F(CliTest, FlacTakesEightChannelsAndItsHighestRate)
{
    for (const auto& [channels, rate] : {std::make_pair(8, 48000), std::make_pair(2, 655350)}) {
        SCOPED_TRACE(rate);
        WriteTestWav(recordings / "Talk.wav", channels, 100, 0, SF_FORMAT_PCM_16, rate);
        WriteTextFile(app / "profile.txt", channels == 8 ? "All, 1 2 3 4 5 6 7 8\n" : "All, 1 2\n");
        const ProgramResult result =
            Cli({"--format", "flac", "--profile-file", app / "profile.txt", "Talk.wav"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const WavContent stem = ReadWav(recordings / "All.flac");
        EXPECT_EQ(stem.channels, channels);
        EXPECT_EQ(stem.sampleRate, rate);
        EXPECT_EQ(stem.samples, ReadWav(recordings / "Talk.wav").samples);
        wxRemoveFile(recordings / "All.flac");
    }
}

TEST_F(CliTest, MixesAreWrittenToFlacAsToWav)
{
    WriteTestWav(recordings / "Talk.wav", 2, 100, 0, SF_FORMAT_PCM_24);
    WriteTextFile(app / "profile.txt", "Both, 1-2\nQuiet, 2v0.5\n");
    for (const char* format : {"wav", "flac"}) {
        const ProgramResult result =
            Cli({"--format", format, "--profile-file", app / "profile.txt", "Talk.wav"});
        EXPECT_EQ(result.exitCode, 0) << format << ": " << result.err;
    }
    for (const char* name : {"Both", "Quiet"}) {
        const WavContent wav = ReadWav(recordings / wxString(name) + ".wav");
        const WavContent flac = ReadWav(recordings / wxString(name) + ".flac");
        EXPECT_EQ(flac.samples, wav.samples) << name;
        EXPECT_FALSE(wav.samples.empty()) << name;
    }
}
} // namespace
