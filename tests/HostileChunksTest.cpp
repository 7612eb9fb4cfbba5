/*
 * Runs the command line program on recordings with odd, oversized or unfinished chunks and checks
 * that it either writes complete stems or refuses and changes nothing. Each ChunkCase makes its
 * samples, wraps them in a file and states the outcome per engine. The parameterized test writes
 * that file as Gig.wav, splits it with the same profile under both engines, and compares the stems
 * with the samples it started from. Stems of the builtin engine must also open in SoX and pass the
 * case's check of the chunks they keep. A last test limits the file size so that writing the
 * chunks fails.
 */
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
// At 16 bits and four channels a frame is 8 bytes, so the samples take 38400 bytes.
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
    // Byte 8000 is where frame 1000 starts, and the 8 bytes replace exactly that frame, so the
    // length stays the same. The string needs its length given, as the size field holds zero
    // bytes.
    audio.replace(1000 * 2 * kChannels, 8, std::string("LIST\x10\x00\x00\x00", 8));
    return audio;
}

std::string History(size_t bytes)
{
    // Only whole lines are added, so the result may run past the size asked for by part of a line.
    // The number in each line makes a lost or repeated one show.
    std::string history;
    for (int line = 1; history.size() < bytes; ++line)
        history += "A=PCM,F=48000,W=16,M=4chn,T=Recorder take " + std::to_string(line) + "\r\n";
    return history;
}

// The data of a chunk of a file as libsndfile finds it; empty when none.
std::string ChunkData(const wxString& path, const char* id)
{
    SF_INFO info{};
    SNDFILE* file = OpenToRead(path, info);
    if (!file)
        return {};
    SF_CHUNK_INFO wanted{};
    // The identifier is copied with its closing zero, but id_size counts only the four characters
    // that libsndfile is to match.
    std::strcpy(wanted.id, id);
    wanted.id_size = 4;
    SF_CHUNK_ITERATOR* chunk = sf_get_chunk_iterator(file, &wanted);
    SF_CHUNK_INFO found{};
    std::string data;
    // libsndfile needs two steps: the size first, then the data, read into a buffer the caller
    // provides. The iterator belongs to the open file and goes with sf_close.
    if (chunk && sf_get_chunk_size(chunk, &found) == SF_ERR_NO_ERROR) {
        data.resize(found.datalen);
        found.data = data.data();
        EXPECT_EQ(sf_get_chunk_data(chunk, &found), SF_ERR_NO_ERROR) << path;
    }
    sf_close(file);
    return data;
}

std::vector<SF_CUE_POINT> CuePoints(const wxString& path)
{
    SF_INFO info{};
    SNDFILE* file = OpenToRead(path, info);
    if (!file)
        return {};
    // The variable keeps its contents from call to call, so it is cleared before each use;
    // otherwise the points of one stem could pass for those of the next.
    static SF_CUES cues;
    cues = SF_CUES{};
    std::vector<SF_CUE_POINT> points;
    if (sf_command(file, SFC_GET_CUE, &cues, sizeof cues) == SF_TRUE)
        points.assign(cues.cue_points, cues.cue_points + cues.cue_count);
    sf_close(file);
    return points;
}

// The stem holds every frame of the recording's audio, channels taken in
// order (from 1).
void ExpectStem(const wxString& path, const std::vector<int>& channels, const std::string& audio)
{
    const WavContent wav = ReadWav(path);
    // A failed assertion returns from this helper only, and the calling test goes on. It has to
    // come before the loop, which indexes the stem's samples by channel.
    ASSERT_EQ(wav.channels, static_cast<int>(channels.size())) << path;
    const size_t frames = audio.size() / (2 * kChannels);
    for (size_t c = 0; c < channels.size(); ++c) {
        std::vector<int> expected;
        for (size_t frame = 0; frame < frames; ++frame) {
            // Channel 3 of frame 2 starts at byte (2 * 4 + 3 - 1) * 2 = 20. The low byte comes
            // first, and the cast to 16 bits restores the sign: FF FF becomes -1.
            const size_t at = (frame * kChannels + channels[c] - 1) * 2;
            expected.push_back(
                static_cast<std::int16_t>(static_cast<unsigned char>(audio[at]) |
                                          static_cast<unsigned char>(audio[at + 1]) << 8));
        }
        // Comparing whole vectors also catches a stem that is too short or too long.
        EXPECT_EQ(wav.samples[c], expected) << path << " channel " << c + 1;
    }
}

// What a run of one engine comes to: complete stems, whose run logs these
// lines, or a refusal holding these words. Never less than the audio.
struct Outcome
{
    // All of these pieces must appear in the error output. A message is split into pieces where
    // its middle is not checked, such as a number.
    std::vector<std::string> refusal = {}; // none: complete stems
    std::vector<std::string> log = {};
};

struct ChunkCase
{
    const char* name;
    std::function<std::string()> audio;
    // Takes the samples as an argument so that the test can hold the stems against the very same
    // bytes.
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

// The cases build their recordings from these two texts, and the checks below compare the stems
// with them.
const std::string kLongHistory = History(40 << 10);
const std::string kLongIxml = WavBytes::Ixml(kChannels, 70 << 10);

// The recording's iXML whole, but for the stem's own track list.
void KeepsLongIxml(const wxString& stem)
{
    const std::string ixml = ChunkData(stem, "iXML");
    const auto note = [](const std::string& text) {
        const size_t from = text.find("<NOTE>");
        return from == std::string::npos ? std::string() : text.substr(from, text.find("</NOTE>"));
    };
    // The stem has its own track list, so the length may differ from the recording's; more than
    // half of it must be there.
    EXPECT_GT(ixml.size(), kLongIxml.size() / 2) << stem;
    EXPECT_EQ(note(ixml), note(kLongIxml)) << stem;
    // These tags close the document, so a chunk cut short would lack them.
    EXPECT_NE(ixml.find("</TRACK_LIST></BWFXML>"), std::string::npos) << stem;
}

void KeepsLongHistory(const wxString& stem)
{
    const std::string bext = ChunkData(stem, "bext");
    // The fixed fields of a bext chunk take 602 bytes and the coding history follows them. The
    // assertion also keeps substr from throwing on a shorter chunk.
    ASSERT_GT(bext.size(), 602u) << stem;
    EXPECT_EQ(bext.substr(0, 3), "Gig") << stem;
    const std::string history = bext.substr(602);
    EXPECT_EQ(history.substr(0, kLongHistory.size()), kLongHistory) << stem;
    // What comes after the recording's history is the line added by the split.
    const std::string added = history.substr(kLongHistory.size());
    // The 21 characters end before the mode, which differs between the mono and the stereo stem,
    // so one check serves both.
    EXPECT_EQ(added.substr(0, 21), "A=PCM,F=48000,W=16,M=") << stem;
    EXPECT_NE(added.find("T=Drelmark split of Gig channels "), std::string::npos) << stem;
}

// The cue points at these frames, with these labels.
std::function<void(const wxString&)> KeepsCues(const std::vector<TestMarker>& markers)
{
    // The markers are captured by copy because the returned function is stored in kCases and
    // outlives the argument.
    return [markers](const wxString& stem) {
        const std::vector<SF_CUE_POINT> cues = CuePoints(stem);
        // The sizes must match before the loop indexes both lists.
        ASSERT_EQ(cues.size(), markers.size()) << stem;
        for (size_t i = 0; i < cues.size(); ++i) {
            EXPECT_EQ(cues[i].sample_offset, markers[i].frame) << stem << " cue " << i;
            EXPECT_EQ(std::string(cues[i].name), markers[i].label) << stem << " cue " << i;
        }
    };
}

const ChunkCase kCases[] = {
    {"cue chunk counting more points than it holds before the samples",
     Audio,
     [](const std::string& audio) {
         // The samples start at byte 80: 12 for the RIFF header, 24 for the format chunk, 36 for
         // the cue chunk with its one point, and 8 for the data header. A reader that goes by the
         // count of 200 looks for them elsewhere, so both engines refuse.
         return WavBytes::Riff({{"fmt ", WavBytes::Fmt(kChannels)},
                                {"cue ", WavBytes::Cue(200, {100})},
                                {"data", audio}});
     },
     {{"\n\nGig.wav: libsndfile reads ", " its chunks hold 4800 frames from byte 80 - aborting!"}},
     {{"\n\nGig.wav: libsndfile reads ", " its chunks hold 4800 frames from byte 80 - aborting!"}},
     nullptr},
    {"cue chunk counting more points than it holds after the samples",
     Audio,
     [](const std::string& audio) {
         // Here the samples come before the wrong count, so both engines can split. The builtin
         // one keeps the single point that is there and says so.
         return WavBytes::Riff({{"fmt ", WavBytes::Fmt(kChannels)},
                                {"data", audio},
                                {"cue ", WavBytes::Cue(200, {100})}});
     },
     {{},
      {"Gig.wav: its cue chunk counts 200 points but holds 1; the stems keep those it holds\n"}},
     {},
     KeepsCues({{100, ""}})},
    {"label running past its LIST chunk before the samples",
     Audio,
     [](const std::string& audio) {
         // The second label states 5000 bytes, more than its list holds. Its cue point stays but
         // has no label, while the first keeps "Intro".
         return WavBytes::Riff({{"fmt ", WavBytes::Fmt(kChannels)},
                                {"cue ", WavBytes::Cue(2, {100, 200})},
                                {"LIST", WavBytes::LabelList({{1, "Intro"}, {2, "Verse", 5000u}})},
                                {"data", audio}});
     },
     {{},
      {"Gig.wav: a label in its LIST chunk runs past the chunk; the stems keep the labels before "
       "it\n"}},
     {},
     KeepsCues({{100, "Intro"}, {200, ""}})},
    {"LIST chunk stating more bytes than the file holds before the samples",
     Audio,
     [](const std::string& audio) {
         // The file is about 38 kB, so skipping the stated 100000 bytes leads past its end and the
         // data chunk after the list is not reached.
         return WavBytes::Riff(
             {{"fmt ", WavBytes::Fmt(kChannels)}, {"LIST", "INFO", 100000u}, {"data", audio}});
     },
     {{"\n\ncannot read Gig.wav: "}},
     {{"\n\ncannot read Gig.wav: "}},
     nullptr},
    {"iXML chunk of 70 kB",
     Audio,
     [](const std::string& audio) {
         return WavBytes::Riff(
             {{"fmt ", WavBytes::Fmt(kChannels)}, {"iXML", kLongIxml}, {"data", audio}});
     },
     {},
     {},
     KeepsLongIxml},
    {"iXML chunk of 2 MB",
     Audio,
     [](const std::string& audio) {
         // The log is checked in two pieces around the byte count. Only the chunk is dropped; the
         // samples must still be complete.
         return WavBytes::Riff({{"fmt ", WavBytes::Fmt(kChannels)},
                                {"iXML", WavBytes::Ixml(kChannels, 2 << 20)},
                                {"data", audio}});
     },
     {{},
      {"Gig.wav: its iXML chunk of ", " bytes is more than the stems keep; they go without it\n"}},
     {},
     [](const wxString& stem) { EXPECT_EQ(ChunkData(stem, "iXML"), "") << stem; }},
    {"coding history of 40 kB",
     Audio,
     [](const std::string& audio) {
         return WavBytes::Riff({{"fmt ", WavBytes::Fmt(kChannels)},
                                {"bext", WavBytes::Bext("Gig", kLongHistory)},
                                {"data", audio}});
     },
     {},
     {},
     KeepsLongHistory},
    {"long iXML and coding history with labelled cue points",
     Audio,
     [](const std::string& audio) {
         // All the kept chunks at once, to show that none pushes out another. The second cue, at
         // frame 4000, lies within the 4800 frames.
         return WavBytes::Riff({{"fmt ", WavBytes::Fmt(kChannels)},
                                {"bext", WavBytes::Bext("Gig", kLongHistory)},
                                {"iXML", kLongIxml},
                                {"cue ", WavBytes::Cue(2, {100, 4000})},
                                {"LIST", WavBytes::LabelList({{1, "Intro"}, {2, "Encore"}})},
                                {"data", audio}});
     },
     {},
     {},
     [](const wxString& stem) {
         // An assertion that fails in one of these checks ends that check only, so the others
         // still report.
         KeepsLongIxml(stem);
         KeepsLongHistory(stem);
         KeepsCues({{100, "Intro"}, {4000, "Encore"}})(stem);
     }},
    {"unfinished data followed by a LIST chunk",
     Audio,
     [](const std::string& audio) {
         // Both the file size and the data size read 0, so the end of the samples has to be found
         // from the LIST chunk. Its 26 bytes would otherwise pass for three more frames.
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
         // The sizes are all ones instead of 0. The junk chunk has an odd length, after which RIFF
         // calls for a pad byte, and the iXML chunk behind it must still reach the stems.
         return WavBytes::Riff({{"fmt ", WavBytes::Fmt(kChannels)},
                                {"data", audio, 0xFFFFFFFFu},
                                {"junk", std::string(99, '\0')},
                                {"iXML", WavBytes::Ixml(kChannels, 2000)}},
                               0xFFFFFFFFu);
     },
     {{}, {"Gig.wav: unfinished header, read 4800 frames up to its junk chunk\n"}},
     {{"\n\nGig.wav has an unfinished header: its data size reads 0xFFFFFFFF"}},
     [](const wxString& stem) {
         EXPECT_NE(ChunkData(stem, "iXML").find("</TRACK_LIST></BWFXML>"), std::string::npos)
             << stem;
     }},
    {"unfinished data holding bytes that look like a chunk",
     AudioWithAChunkLookalike,
     [](const std::string& audio) {
         // Taking the lookalike for a chunk would end the stems at frame 1000. Its size of 16
         // leads into the middle of the samples, so the length must come from the file.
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
    {"Wave64 file cut short",
     Audio,
     [](const std::string& audio) {
         const std::string whole = WavBytes::Wave64(kChannels, audio);
         // Removes 800 frames, 6400 bytes, from the end and leaves 4000 of the promised 4800. SoX
         // is refused for the format, whatever the length.
         return whole.substr(0, whole.size() - 800 * 2 * kChannels);
     },
     {{"\n\nGig.wav is cut short: its header promises 4800 frames, the file holds 4000 - "
       "aborting!"}},
     {{"\n\nGig.wav is a Wave64 file, which SoX does not read"}},
     nullptr},
    {"12 valid bits in 16-bit words",
     Audio,
     [](const std::string& audio) {
         // The words are still compared in full, all 16 bits. SoX must be able to read the builtin
         // engine's stems, though it does not read this recording.
         return WavBytes::Riff({{"fmt ", WavBytes::Fmt(kChannels, 12)}, {"data", audio}});
     },
     {},
     {{"\n\nGig.wav holds 12-bit samples in 16-bit words, which SoX does not read; the builtin "
       "engine"}},
     nullptr},
};

// The parameter comes from WithParamInterface because CliTest is already a GoogleTest fixture, and
// TestWithParam would bring in a second test base.
class HostileChunkTest : public CliTest, public testing::WithParamInterface<ChunkCase>
{
};

TEST_P(HostileChunkTest, BothEnginesWriteCompleteStemsOrRefuseNamingTheFile)
{
    const ChunkCase& c = GetParam();
    // Kick is mono and Keys takes a pair; channel 2 goes to neither, so a shift by one channel
    // would show in the samples.
    WriteProfile("Band", "Kick, 1\nKeys, 3 4\n");
    const std::string audio = c.audio();
    const std::string recording = c.recording(audio);
    for (const char* engine : {"builtin", "sox"}) {
        SCOPED_TRACE(engine);
        // Stems of the engine before must not pass for those of the next.
        for (const wxString& name : FileNames())
            wxRemoveFile(recordings / name);
        WriteTextFile(recordings / "Gig.wav", recording);
        // Taken after the recording is written, so that a refusal can be shown to leave the folder
        // exactly as it was.
        const auto before = Snapshot();
        const ProgramResult result = Cli({"--engine", engine, "--profile", "Band", "Gig.wav"});
        const Outcome& outcome = std::string(engine) == "sox" ? c.sox : c.builtin;
        if (!outcome.refusal.empty()) {
            // A refusal exits with 2, unlike a run whose outputs fail, which exits with 1 in the
            // last test.
            EXPECT_EQ(result.exitCode, 2) << result.err;
            for (const std::string& words : outcome.refusal)
                EXPECT_NE(result.err.find(words), std::string::npos) << result.err;
            EXPECT_EQ(Snapshot(), before);
            continue;
        }
        // This ends the whole test, so a failure under the builtin engine skips the SoX run.
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.err.find("\nDone!\n"), std::string::npos) << result.err;
        for (const std::string& line : outcome.log)
            EXPECT_NE(result.err.find(line), std::string::npos) << result.err;
        // The full list also rules out temporary files left behind.
        EXPECT_EQ(FileNames(), (std::vector<wxString>{"Gig.wav", "Keys.wav", "Kick.wav"}));
        EXPECT_EQ(ReadTextFile(recordings / "Gig.wav"), recording);
        ExpectStem(recordings / "Kick.wav", {1}, audio);
        ExpectStem(recordings / "Keys.wav", {3, 4}, audio);
        if (std::string(engine) == "sox")
            continue;
        for (const wxString& stem : {recordings / "Kick.wav", recordings / "Keys.wav"}) {
            // SoX reads the stem and writes no audio, so this shows that a second reader accepts
            // the file with its chunks.
            const ProgramResult sox =
                ChildProcess({RealSox(), stem, "-n", "stat"}, recordings.Path()).Wait();
            EXPECT_EQ(sox.exitCode, 0) << stem << ": " << sox.err;
            // Calling an empty std::function throws, and cases with nothing more to check leave it
            // null.
            if (c.keeps)
                c.keeps(stem);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, HostileChunkTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ChunkCase>& test) {
                             return CaseName(test.param.name);
                         });

TEST_F(CliTest, StemWhoseChunksCannotBeWrittenWholeFailsAndLeavesNothing)
{
#ifdef __WINDOWS__
    GTEST_SKIP() << "Windows has no file size limit a process can set for itself; a full disk "
                    "takes its place there";
#endif
    // A file size limit of 32 KiB lets the samples of both stems be written,
    // but not the 70 kB iXML each keeps after them.
    WriteProfile("Band", "Kick, 1\nKeys, 3 4\n");
    // At 1000 frames the samples take 2000 bytes for Kick and 4000 for Keys, far below the limit.
    WriteTextFile(recordings / "Gig.wav",
                  WavBytes::Riff({{"fmt ", WavBytes::Fmt(kChannels)},
                                  {"iXML", kLongIxml},
                                  {"data", WavBytes::Samples(kChannels, 1000, 1)}}));
    // Kick.wav exists beforehand and Keys.wav does not, so both a replaced and a new output are
    // covered.
    WriteTextFile(recordings / "Kick.wav", "an earlier output");
    // The shell counts 64 blocks of 512 bytes. exec puts the program in the shell's place, so it
    // keeps the limit and its own exit code is returned; "$0" is the program and "$@" its
    // arguments.
    const ProgramResult result = ChildProcess({"/bin/sh", "-c", "ulimit -f 64; exec \"$0\" \"$@\"",
                                               Program(), "--profile", "Band", "Gig.wav"},
                                              recordings.Path())
                                     .Wait();
    EXPECT_EQ(result.exitCode, 1) << result.err;
    // Passing the limit also raises SIGXFSZ, which ends a process by default, so this message
    // appears only if the program does not let the signal end it.
    EXPECT_NE(result.err.find("cannot finish Kick.wav: cannot write its chunks: File too large"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("\nDone, but 2 output(s) failed!\n"), std::string::npos)
        << result.err;
    // Keys.wav must not appear, and no partial file may stay.
    EXPECT_EQ(FileNames(), (std::vector<wxString>{"Gig.wav", "Kick.wav"}));
    // The earlier output survives only if the new stem does not touch it before it is complete.
    EXPECT_EQ(ReadTextFile(recordings / "Kick.wav"), "an earlier output");
}
} // namespace
