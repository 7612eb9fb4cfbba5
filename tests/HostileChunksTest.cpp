#include "CliRunner.h"
#include "WavBytes.h"

#include <gtest/gtest.h>
#include <wx/filefn.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {
using WavBytes::Chunk;

constexpr int kChannels = 4;
constexpr int kFrames = 4800;

std::string Audio()
{
    return WavBytes::Samples(kChannels, kFrames, 1);
}

// The recording's samples with one frame's bytes made to look like the
// header of a LIST chunk, of a size that ends nowhere.
std::string AudioWithAChunkLookalike()
{
    std::string audio = Audio();
    audio.replace(1000 * 2 * kChannels, 8, std::string("LIST\x10\x00\x00\x00", 8));
    return audio;
}

// The stem holds every frame of the recording's audio, channels taken in
// order (from 1).
void ExpectStem(const wxString& path, const std::vector<int>& channels, const std::string& audio)
{
    const WavContent wav = ReadWav(path);
    ASSERT_EQ(wav.channels, static_cast<int>(channels.size())) << path;
    const size_t frames = audio.size() / (2 * kChannels);
    for (size_t c = 0; c < channels.size(); ++c) {
        std::vector<int> expected;
        for (size_t frame = 0; frame < frames; ++frame) {
            const size_t at = (frame * kChannels + channels[c] - 1) * 2;
            expected.push_back(
                static_cast<std::int16_t>(static_cast<unsigned char>(audio[at]) |
                                          static_cast<unsigned char>(audio[at + 1]) << 8));
        }
        EXPECT_EQ(wav.samples[c], expected) << path << " channel " << c + 1;
    }
}

// What a run of one engine comes to: complete stems, whose run logs these
// lines, or a refusal holding these words. Never less than the audio.
struct Outcome
{
    std::vector<std::string> refusal = {}; // none: complete stems
    std::vector<std::string> log = {};
};

struct ChunkCase
{
    const char* name;
    std::function<std::string()> audio;
    std::function<std::string(const std::string& audio)> recording;
    Outcome builtin;
    Outcome sox;
    // What each of the builtin engine's stems keeps of the recording.
    std::function<void(const wxString& stem)> keeps;
};

void PrintTo(const ChunkCase& c, std::ostream* out)
{
    *out << c.name;
}

const ChunkCase kCases[] = {
    {"cue chunk counting more points than it holds before the samples",
     Audio,
     [](const std::string& audio) {
         return WavBytes::Riff({{"fmt ", WavBytes::Fmt(kChannels)},
                                {"cue ", WavBytes::Cue(200, {100})},
                                {"data", audio}});
     },
     {{"\n\nGig.wav: libsndfile reads ", " its chunks hold 4800 frames from byte 80 - aborting!"}},
     {{"\n\nGig.wav: libsndfile reads ", " its chunks hold 4800 frames from byte 80 - aborting!"}},
     nullptr},
    {"LIST chunk stating more bytes than the file holds before the samples",
     Audio,
     [](const std::string& audio) {
         return WavBytes::Riff(
             {{"fmt ", WavBytes::Fmt(kChannels)}, {"LIST", "INFO", 100000u}, {"data", audio}});
     },
     {{"\n\ncannot read Gig.wav: "}},
     {{"\n\ncannot read Gig.wav: "}},
     nullptr},
    {"unfinished data followed by a LIST chunk",
     Audio,
     [](const std::string& audio) {
         return WavBytes::Riff({{"fmt ", WavBytes::Fmt(kChannels)},
                                {"data", audio, 0u},
                                {"LIST", "INFO" + WavBytes::Chunks({{"ICMT", "take 3"}})}},
                               0u);
     },
     {{}, {"Gig.wav: unfinished header, read 4800 frames up to its LIST chunk\n"}},
     {{"\n\nGig.wav has an unfinished header: its data size reads 0, the file holds 4800 "
       "frames;"}},
     nullptr},
    {"unfinished data followed by junk and iXML chunks",
     Audio,
     [](const std::string& audio) {
         return WavBytes::Riff({{"fmt ", WavBytes::Fmt(kChannels)},
                                {"data", audio, 0xFFFFFFFFu},
                                {"junk", std::string(99, '\0')},
                                {"iXML", WavBytes::Ixml(kChannels, 2000)}},
                               0xFFFFFFFFu);
     },
     {{}, {"Gig.wav: unfinished header, read 4800 frames up to its junk chunk\n"}},
     {{"\n\nGig.wav has an unfinished header: its data size reads 0xFFFFFFFF"}},
     nullptr},
    {"unfinished data holding bytes that look like a chunk",
     AudioWithAChunkLookalike,
     [](const std::string& audio) {
         return WavBytes::Riff({{"fmt ", WavBytes::Fmt(kChannels)}, {"data", audio, 0u}}, 0u);
     },
     {{}, {"Gig.wav: unfinished header, read 4800 frames from the file's length\n"}},
     {{"\n\nGig.wav has an unfinished header"}},
     nullptr},
    {"Wave64 file",
     Audio,
     [](const std::string& audio) { return WavBytes::Wave64(kChannels, audio); },
     {},
     {{"\n\nGig.wav is a Wave64 file, which SoX does not read; the builtin engine"}},
     nullptr},
    {"12 valid bits in 16-bit words",
     Audio,
     [](const std::string& audio) {
         return WavBytes::Riff({{"fmt ", WavBytes::Fmt(kChannels, 12)}, {"data", audio}});
     },
     {},
     {{"\n\nGig.wav holds 12-bit samples in 16-bit words, which SoX does not read; the builtin "
       "engine"}},
     nullptr},
};

class HostileChunkTest : public CliTest, public testing::WithParamInterface<ChunkCase>
{
};

TEST_P(HostileChunkTest, BothEnginesWriteCompleteStemsOrRefuseNamingTheFile)
{
    const ChunkCase& c = GetParam();
    WriteProfile("Band", "Kick, 1\nKeys, 3 4\n");
    const std::string audio = c.audio();
    const std::string recording = c.recording(audio);
    for (const char* engine : {"builtin", "sox"}) {
        SCOPED_TRACE(engine);
        for (const wxString& name : FileNames())
            wxRemoveFile(recordings / name);
        WriteTextFile(recordings / "Gig.wav", recording);
        const auto before = Snapshot();
        const ProgramResult result = Cli({"--engine", engine, "--profile", "Band", "Gig.wav"});
        const Outcome& outcome = std::string(engine) == "sox" ? c.sox : c.builtin;
        if (!outcome.refusal.empty()) {
            EXPECT_EQ(result.exitCode, 2) << result.err;
            for (const std::string& words : outcome.refusal)
                EXPECT_NE(result.err.find(words), std::string::npos) << result.err;
            EXPECT_EQ(Snapshot(), before);
            continue;
        }
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.err.find("\nDone!\n"), std::string::npos) << result.err;
        for (const std::string& line : outcome.log)
            EXPECT_NE(result.err.find(line), std::string::npos) << result.err;
        EXPECT_EQ(FileNames(), (std::vector<wxString>{"Gig.wav", "Keys.wav", "Kick.wav"}));
        EXPECT_EQ(ReadTextFile(recordings / "Gig.wav"), recording);
        ExpectStem(recordings / "Kick.wav", {1}, audio);
        ExpectStem(recordings / "Keys.wav", {3, 4}, audio);
        if (std::string(engine) == "sox")
            continue;
        for (const wxString& stem : {recordings / "Kick.wav", recordings / "Keys.wav"}) {
            const ProgramResult sox =
                ChildProcess({RealSox(), stem, "-n", "stat"}, recordings.Path()).Wait();
            EXPECT_EQ(sox.exitCode, 0) << stem << ": " << sox.err;
            if (c.keeps)
                c.keeps(stem);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, HostileChunkTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ChunkCase>& test) {
                             return CaseName(test.param.name);
                         });

} // namespace
