/*
 * Lays out folders of numbered chunks, runs the command line program over them and checks its exit
 * code, its messages and the stems it leaves. The helpers write samples that follow from channel,
 * part and frame, so a stem read back is held against the same formula. The fixture supplies the
 * profile the tests split by, a writer of sessions and a check of the joined result. Where a test
 * makes a dry run, it comes before the real run over the same files, so both speak of one state of
 * the folder. Cue points and 32-bit samples are read through libsndfile directly.
 */
#include "CliRunner.h"
#include "Planting.h"
#include "files/SoundPath.h"

#include <gtest/gtest.h>
#include <wx/datetime.h>
#include <wx/filename.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Cards as desks write them: sessions of chunks some folders down, the
// desk's marker file beside them, 32-bit samples.
namespace {
// Program output arrives as UTF-8 bytes, while the expected paths are wxStrings. FromUTF8 gives an
// empty string for bytes that are not valid UTF-8, so a search for an expected message then fails
// instead of matching mangled text.
wxString Text(const std::string& bytes)
{
    return wxString::FromUTF8(bytes);
}

// Missing parent folders are made too, and a folder that is already there is no error. The
// assertion ends just this helper: the calling test goes on with the failure recorded.
void MakeFolders(const wxString& path)
{
    ASSERT_TRUE(wxFileName::Mkdir(path, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL)) << path;
}

// An empty result stands both for a file without cue points and for one that does not open, so a
// test that expects none should look at the file's samples as well.
std::vector<SF_CUE_POINT> CuesOf(const wxString& path)
{
    SF_INFO info{};
    SNDFILE* file = OpenToRead(path, info);
    std::vector<SF_CUE_POINT> found;
    if (!file)
        return found;
    // The struct holds a fixed array of cue points, of which the first cue_count are filled. The
    // command answers SF_TRUE when the file has cue points to give.
    SF_CUES cues{};
    if (sf_command(file, SFC_GET_CUE, &cues, sizeof cues) == SF_TRUE)
        found.assign(cues.cue_points, cues.cue_points + cues.cue_count);
    sf_close(file);
    return found;
}

// "NAME@FRAME" for each cue point.
std::vector<std::string> CueList(const wxString& path)
{
    // sample_offset counts from the start of the file, so in a joined stem it includes the chunks
    // before: frame 6000 of a second chunk that follows 24000 frames shows as 30000.
    std::vector<std::string> list;
    for (const SF_CUE_POINT& cue : CuesOf(path))
        list.push_back(std::string(cue.name) + "@" + std::to_string(cue.sample_offset));
    return list;
}

// 32-bit samples: sample(channel from 0, frame) for every channel and frame.
void WriteInt32Wav(const wxString& path, int channels, int frames,
                   const std::function<std::int32_t(int, int)>& sample)
{
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = 48000;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_32;
    SNDFILE* file = OpenSoundPath(path, SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << path;
    // The cast comes first so that the product is computed in size_t, not in int. Samples are
    // interleaved: with 3 channels, frame 2 of channel 1 (from 0) lands in slot 2 * 3 + 1 = 7.
    std::vector<int> data(static_cast<size_t>(channels) * frames);
    for (int f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c)
            data[static_cast<size_t>(f) * channels + c] = sample(c, f);
    }
    // The writef calls count frames, not single samples. A PCM_32 file keeps the low bits of the
    // ints, which the check for samples of more than 24 bits depends on.
    sf_writef_int(file, data.data(), frames);
    sf_close(file);
}

// Every sample as libsndfile's int calls give it, interleaved.
std::vector<int> IntSamples(const wxString& path, SF_INFO& info)
{
    // The caller gets channels, frames and format back through info and needs them to index the
    // flat result. A file that does not open gives an empty vector, so check the frame count
    // before indexing.
    SNDFILE* file = OpenToRead(path, info);
    std::vector<int> samples;
    if (!file)
        return samples;
    samples.resize(static_cast<size_t>(info.frames) * info.channels);
    sf_readf_int(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
}

// The same sample on every channel of a chunk set, 24 bits of noise in the
// top of 32, so that parts and frames are told apart.
std::int32_t Wide24(int channel, int part, int frame)
{
    // Unsigned arithmetic wraps where signed would overflow. The mask clears the low 8 bits, which
    // makes the value fit 24 bits exactly: channel 0, part 1, frame 0 gives 7919 & 0xFFFFFF00 =
    // 7680, and part 2 gives 15838, masked to 15616.
    const std::uint32_t value = (static_cast<std::uint32_t>(frame) * 2654435761u +
                                 static_cast<std::uint32_t>(part * 7919 + channel * 104729)) &
                                0xFFFFFF00u;
    return static_cast<std::int32_t>(value);
}

// Kick takes channel 1 and Keys channels 2 and 3, so the 3-channel chunks written here reach a
// stem with each of their channels, and a wrong channel shows up in one of the two.
class CardSessionsTest : public CliTest
{
protected:
    CardSessionsTest() { WriteProfile("Band", "Kick, 1\nKeys, 2 3\n"); }

    // A session of 3-channel chunks; part p holds frames[p - 1] frames.
    void WriteSession(const wxString& folder, const std::vector<int>& frames)
    {
        // Chunk names count from 1 in eight digits, as in 00000001.WAV. The same number is passed
        // on as the part number of the samples, which is what ExpectJoined later computes its
        // values from.
        MakeFolders(folder);
        for (size_t part = 0; part < frames.size(); ++part)
            WriteTestWav(folder + wxString::Format("/%08zu.WAV", part + 1), 3, frames[part],
                         static_cast<int>(part) + 1);
    }

    // Channel (from 1) of the joined parts, as TestSample writes it.
    static void ExpectJoined(const WavContent& stem, int stemChannel, int channel,
                             const std::vector<int>& frames)
    {
        // Runs on across the parts while f starts again at 0 in each. With frames {300, 200, 100},
        // sample 300 must be part 2, frame 0, and the size check at the end then wants exactly
        // 600, so surplus samples are noticed too.
        size_t at = 0;
        for (size_t part = 0; part < frames.size(); ++part) {
            for (int f = 0; f < frames[part]; ++f, ++at)
                ASSERT_EQ(stem.samples[stemChannel][at],
                          TestSample(channel, static_cast<int>(part) + 1, f))
                    << "frame " << at;
        }
        EXPECT_EQ(stem.samples[stemChannel].size(), at);
    }
};

TEST_F(CardSessionsTest, SessionsTwoAndThreeFoldersDownAreListedAndSplitButNoLinkIsFollowed)
{
    const wxString card = recordings / "card";
    WriteSession(card + "/X_LIVE/4B2C1A05", {300, 200, 100});
    WriteSession(card + "/REC/2024/Show", {250, 150});
    // The link's target lies outside the card, so sessions found through the link cannot be
    // mistaken for ones of the card itself.
    TempFolder elsewhere;
    WriteSession(elsewhere / "Other", {50});
    // Without links the sessions are still found two and three folders down.
    const bool linked = MakeSymbolicLink(elsewhere / "Other", card + "/X_LIVE/Latest");
    // A link that could not be made is accepted only if NoSymbolicLinks() gives a text; otherwise
    // the failure counts. The checks below then expect no note about the link.
    if (!linked) {
        EXPECT_STRNE(NoSymbolicLinks(), "");
    }
    // Taken before the first run and compared after the real one: a program that followed the link
    // would write stems into this folder.
    const auto outside = FolderSnapshot(elsewhere / "Other");

    const ProgramResult dryRun =
        Cli({"--dry-run", "--profile", "Band", "--prefix", "filename", "card/"});
    ASSERT_EQ(dryRun.exitCode, 0) << dryRun.err;
    // The 600 frames of the longer session last 0.0125 s at 48000 Hz, which is why even the joined
    // length is listed as 0:00.
    const wxString listed = Text(dryRun.out);
    for (const wxString& line :
         {Native(card + "/REC/2024/Show/00000001.WAV\n"),
          Native(card + "/X_LIVE/4B2C1A05/00000001.WAV\n"),
          wxString("  00000003.WAV  0:00\n  together  0:00\n"),
          Native(card + "/X_LIVE/4B2C1A05/4B2C1A05_Kick.wav <- channels 1\n"),
          Native(card + "/REC/2024/Show/Show_Keys.wav <- channels 2 3\n")})
        EXPECT_TRUE(listed.Contains(line)) << line << "\n" << listed;
    // The order is that of the paths, REC before X_LIVE, although the sessions were written the
    // other way round. Find gives -1 for a missing text, which would also count as less, so the
    // loop above has looked for the paths first.
    EXPECT_LT(listed.Find(Native("/REC/2024/Show/")), listed.Find(Native("/X_LIVE/4B2C1A05/")))
        << listed;
    EXPECT_FALSE(listed.Contains("Latest")) << listed;
    const wxString note =
        Native(card + "/X_LIVE/Latest") + " is a link to another folder, not followed";
    // Compared with linked rather than expected outright: the note must be there when the link
    // exists and must be absent when it does not.
    EXPECT_EQ(Text(dryRun.err).Contains(note), linked) << dryRun.err;

    const ProgramResult result = Cli({"--profile", "Band", "--prefix", "filename", "card/"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Text(result.err).Contains(note), linked) << result.err;
    EXPECT_EQ(FolderSnapshot(elsewhere / "Other"), outside);
    // Each stem value is a path without its entry name. The last folder's name serves as the
    // prefix, because the chunks carry nothing but numbers: 4B2C1A05 gives 4B2C1A05_Kick.wav.
    const struct
    {
        const char* stem;
        std::vector<int> frames;
    } sessions[] = {
        {"/X_LIVE/4B2C1A05/4B2C1A05", {300, 200, 100}},
        {"/REC/2024/Show/Show", {250, 150}},
    };
    for (const auto& s : sessions) {
        SCOPED_TRACE(s.stem);
        const WavContent kick = ReadWav(card + s.stem + "_Kick.wav");
        ASSERT_EQ(kick.channels, 1);
        // The stem's channel counts from 0, the recording's from 1. Keys therefore is checked
        // twice below, its channel 0 against 2 and its channel 1 against 3.
        ExpectJoined(kick, 0, 1, s.frames);
        const WavContent keys = ReadWav(card + s.stem + "_Keys.wav");
        ASSERT_EQ(keys.channels, 2);
        ExpectJoined(keys, 0, 2, s.frames);
        ExpectJoined(keys, 1, 3, s.frames);
    }
}

TEST_F(CardSessionsTest, DeskMarkersBecomeNamedCuePointsInEveryStem)
{
    // Two chunks of 24000 frames make one second at 48000 Hz. The marker at 30000 lies in the
    // second chunk, at its frame 6000, so it comes out right only if markers are counted over the
    // whole session.
    const wxString session = recordings / "card/X_LIVE/4B2C1A05";
    MakeFolders(session);
    // The first chunk carries a cue point of its own, which is kept, and
    // a desk marker on the same frame is not repeated.
    RecorderMetadata withCue;
    withCue.markers = {{100, "Intro"}};
    WriteRecorderWav(session + "/00000001.WAV", 3, 24000, 1, withCue);
    WriteTestWav(session + "/00000002.WAV", 3, 24000, 2);
    WriteTextFile(session + "/SE_LOG.BIN",
                  DeskMarkerFile(48000, 3, 48000, {24000, 24000}, {100, 12000, 30000}, 3));

    const ProgramResult dryRun = Cli({"--dry-run", "--profile", "Band", "card/"});
    ASSERT_EQ(dryRun.exitCode, 0) << dryRun.err;
    // Times are the frame divided by the rate, to the millisecond: 100 / 48000 = 0.00208 s gives
    // 0:00.002, and 30000 / 48000 gives 0:00.625.
    EXPECT_TRUE(Text(dryRun.out)
                    .Contains("  3 marker(s) from " + session + Native("/") +
                              "SE_LOG.BIN:\n"
                              "    Marker 1  0:00.002  (frame 100)\n"
                              "    Marker 2  0:00.250  (frame 12000)\n"
                              "    Marker 3  0:00.625  (frame 30000)\n"))
        << dryRun.out;
    const ProgramResult report = Cli({"--report", "card/"});
    ASSERT_EQ(report.exitCode, 0) << report.err;
    EXPECT_TRUE(Text(report.out).Contains("    Marker 3  0:00.625  (frame 30000)\n")) << report.out;

    const ProgramResult result = Cli({"--profile", "Band", "card/"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    for (const char* stem : {"Kick.wav", "Keys.wav"}) {
        // Marker 1 falls away because Intro already sits on frame 100, yet the others keep their
        // numbers 2 and 3 instead of moving up. Both stems carry the full list, whichever channels
        // they take.
        EXPECT_EQ(CueList(session + "/" + stem),
                  (std::vector<std::string>{"Intro@100", "Marker 2@12000", "Marker 3@30000"}))
            << stem;
    }
    EXPECT_EQ(ReadWav(session + "/Kick.wav").samples[0].size(), 48000u);
}

TEST_F(CardSessionsTest, ADamagedMarkerFileIsNamedAndTheStemsGoWithoutItsMarkers)
{
    // Each case breaks one thing in a marker file that would otherwise suit the 600-frame session
    // at 48000 Hz. The last argument is the count the file claims, which may differ from the
    // markers listed, as with 4000.
    const struct
    {
        const char* name;
        std::string bytes;
        const char* problem;
    } cases[] = {
        {"cut short", DeskMarkerFile(48000, 3, 600, {600}, {100}, 1).substr(0, 1200),
         "holds 1200 bytes, too few for its marker table"},
        {"too many markers", DeskMarkerFile(48000, 3, 600, {600}, {100}, 4000),
         "counts 4000 markers, more than the 100 it has room for"},
        {"a marker past the end", DeskMarkerFile(48000, 3, 600, {600}, {100, 90000}, 2),
         "its marker 2 lies at frame 90000, past the session's 600 frames"},
        {"another session's rate", DeskMarkerFile(44100, 3, 600, {600}, {100}, 1),
         "is of a session at 44100 Hz, its chunks are at 48000 Hz"},
        {"empty", std::string(), "holds 0 bytes, too few for its marker table"},
    };
    const wxString session = recordings / "Show";
    // Written once for the whole table. A case replaces just the marker file, so from the second
    // one on the program also meets the stems of the case before.
    WriteSession(session, {600});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The name is in lower case here and in capitals in the test above; both must be taken for
        // the desk's marker file.
        WriteTextFile(session + "/se_log.bin", c.bytes);
        const wxString problem = Native(session + "/se_log.bin") + ": " + c.problem;
        // A bad marker file is no reason to fail: both runs must exit with 0. The dry run names
        // the problem in its listing on standard output, the real run on standard error.
        const ProgramResult dryRun = Cli({"--dry-run", "--profile", "Band", "Show"});
        EXPECT_EQ(dryRun.exitCode, 0) << dryRun.err;
        EXPECT_TRUE(Text(dryRun.out).Contains(problem)) << dryRun.out;
        const ProgramResult result = Cli({"--profile", "Band", "Show"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_TRUE(Text(result.err).Contains(problem + "; the stems go without its markers"))
            << result.err;
        EXPECT_TRUE(Text(result.err).Contains("\nDone!\n")) << result.err;
        EXPECT_TRUE(CuesOf(session + "/Kick.wav").empty());
        // Shows that the stem exists and is whole, which the empty cue list alone would not tell.
        EXPECT_EQ(ReadWav(session + "/Kick.wav").samples[0].size(), 600u);
    }
}

TEST_F(CardSessionsTest, RecdateNamesStemsAfterTheDayOfTheRecording)
{
    const struct
    {
        const char* name;
        const char* bextDate; // none: no bext chunk
        const char* expected;
    } cases[] = {
        {"the bext date", "2024-05-03", "2024-05-03_Kick.wav"},
        {"a bext date of other separators", "2023:12:31", "2023-12-31_Kick.wav"},
        {"an unset bext date", "0000-00-00", "2019-07-14_Kick.wav"},
        {"no bext chunk", nullptr, "2019-07-14_Kick.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case. Two cases expect the same stem name, so a stem left over
        // from the first would satisfy the second.
        TempFolder folder;
        const wxString part = folder / "Gig_1.wav";
        if (c.bextDate) {
            RecorderMetadata metadata;
            metadata.date = c.bextDate;
            metadata.time = "20:15:00";
            WriteRecorderWav(part, 3, 100, 1, metadata);
        } else {
            WriteTestWav(part, 3, 100, 1);
        }
        WriteTestWav(folder / "Gig_2.wav", 3, 100, 2);
        // Noon leaves room on both sides: a shift of less than twelve hours between local time and
        // UTC does not move the day.
        const wxDateTime modified(14, wxDateTime::Jul, 2019, 12, 0, 0);
        // Must follow the writing of the part, which would set the time anew. Gig_2.wav keeps the
        // present time, so the fallback name shows that the first part's time is taken. The null
        // pointer leaves the creation time alone.
        ASSERT_TRUE(wxFileName(part).SetTimes(&modified, &modified, nullptr));
        const ProgramResult result =
            Cli({"--profile", "Band", "--prefix", "recdate", folder.Path()});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_TRUE(FileExists(folder / c.expected)) << result.err;
    }
}

TEST_F(CardSessionsTest, ThirtyTwoBitSessionsOfTwentyFourBitsBecomeFlacAndOthersAreNamed)
{
    const wxString card = recordings / "card/X_LIVE";
    // 24 bits in a 32-bit container, as a desk's converters give them.
    MakeFolders(card + "/AAAA0001");
    for (int part = 1; part <= 2; ++part)
        WriteInt32Wav(card + wxString::Format("/AAAA0001/%08d.WAV", part), 3, 500,
                      [&](int c, int f) { return Wide24(c, part, f); });
    // Channel 3 carries all 32 bits: only the stems that take it fail.
    MakeFolders(card + "/BBBB0002");
    // Sets bits in the low byte, which Wide24 leaves at zero, for a single sample. Keys takes
    // channel 3 and fails from that frame on; Kick takes channel 1 and must still be written.
    WriteInt32Wav(card + "/BBBB0002/00000001.WAV", 3, 500, [](int c, int f) {
        return c == 2 && f == 321 ? Wide24(c, 1, f) | 0x17 : Wide24(c, 1, f);
    });
    // Float samples, which FLAC cannot store: set aside before anything is written.
    MakeFolders(card + "/CCCC0003");
    WriteTestWav(card + "/CCCC0003/00000001.WAV", 3, 500, 1, SF_FORMAT_FLOAT);

    const ProgramResult result =
        Cli({"--profile", "Band", "--format", "flac", "--prefix", "filename", "card/"});
    // One failed output and one refused session give exit code 1, even though the first session is
    // split in full.
    EXPECT_EQ(result.exitCode, 1) << result.err;
    const wxString err = Text(result.err);
    EXPECT_TRUE(err.Contains(Native(card + "/CCCC0003") +
                             ": 00000001.WAV holds 32-bit float samples, which "
                             "FLAC cannot store"))
        << err;
    EXPECT_TRUE(err.Contains("cannot write BBBB0002_Keys.flac: its 32-bit samples carry more "
                             "than 24 bits (from frame 321 on), which FLAC cannot store"))
        << err;
    // Counts just BBBB0002_Keys.flac. The float session never came to an output and is named on
    // the closing line instead.
    EXPECT_TRUE(err.Contains("Done, but 1 output(s) failed!")) << err;
    EXPECT_TRUE(err.EndsWith("not split: " + Native(card + "/CCCC0003") + "\n")) << err;

    for (const char* stem : {"Kick", "Keys"}) {
        SCOPED_TRACE(stem);
        SF_INFO info{};
        const std::vector<int> samples =
            IntSamples(card + "/AAAA0001/AAAA0001_" + wxString(stem) + ".flac", info);
        EXPECT_EQ(info.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
        ASSERT_EQ(info.frames, 1000);
        const std::vector<int> channels =
            std::string(stem) == "Kick" ? std::vector<int>{0} : std::vector<int>{1, 2};
        // libsndfile gives 24-bit samples in the top bits of its ints: the
        // source's, shifted back.
        for (int f = 0; f < 1000; ++f) {
            // Interleaved, so channel c of frame f sits at f * channels.size() + c. Frame 500 is
            // the first of the second chunk: it is compared with Wide24 of part 2, frame 0.
            for (size_t c = 0; c < channels.size(); ++c)
                ASSERT_EQ(samples[f * channels.size() + c],
                          Wide24(channels[c], f < 500 ? 1 : 2, f % 500))
                    << "frame " << f;
        }
    }
    // The failed Keys stem leaves neither a partial nor a temporary file beside the finished one.
    EXPECT_EQ(FileNamesIn(card + "/BBBB0002"),
              (std::vector<wxString>{"00000001.WAV", "BBBB0002_Kick.flac"}));
    EXPECT_EQ(FileNamesIn(card + "/CCCC0003"), (std::vector<wxString>{"00000001.WAV"}));

    // Resumed, the 24-bit stems of the 32-bit set count as complete.
    const ProgramResult again = Cli({"--profile", "Band", "--format", "flac", "--prefix",
                                     "filename", "--existing", "keep", card + "/AAAA0001/"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_TRUE(Text(again.err).Contains("AAAA0001_Kick.flac is complete: kept as it is"))
        << Text(again.err);
}
} // namespace
