/*
 * Checks what a split carries over besides samples: the broadcast chunk, the iXML track list and
 * the cue points. The first half writes recordings whose parts have differing metadata, splits
 * them through the command line and reads the stems back with libsndfile and SoX. Broadcast fields
 * are expected from the first part, while cues come from every part, shifted by the frames before
 * it. The second half calls StemIxml directly with short texts and compares the whole result,
 * which covers track lists the recorder files do not have.
 */
#include "CliRunner.h"
#include "engine/IxmlTracks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
// What a stem holds beside its samples, as libsndfile reads it.
struct StemChunks
{
    bool hasBroadcast = false;
    // The size gives the coding history 16 KiB of room, enough for the recording's lines and the
    // ones added after them.
    SF_BROADCAST_INFO_VAR(16 * 1024) broadcast{};
    std::string ixml;
    std::vector<SF_CUE_POINT> cues;
};

// Gives the data of the first chunk with this id, or an empty text if there is none. The id must
// be four characters, as id_size says below.
std::string ChunkText(SNDFILE* file, const char* id)
{
    SF_CHUNK_INFO wanted{};
    std::strcpy(wanted.id, id);
    wanted.id_size = 4;
    SF_CHUNK_ITERATOR* chunk = sf_get_chunk_iterator(file, &wanted);
    SF_CHUNK_INFO found{};
    if (!chunk || sf_get_chunk_size(chunk, &found) != SF_ERR_NO_ERROR)
        return {};
    // The size query fills datalen, so the buffer can be made to fit before the data call writes
    // into it. The text may end in padding zeros, which stay in it.
    std::string text(found.datalen, '\0');
    found.data = text.data();
    EXPECT_EQ(sf_get_chunk_data(chunk, &found), SF_ERR_NO_ERROR);
    return text;
}

StemChunks ReadChunks(const wxString& path)
{
    StemChunks chunks;
    SF_INFO info{};
    SNDFILE* file = OpenToRead(path, info);
    if (!file)
        return chunks;
    // The command returns SF_TRUE only if the file has the chunk. The size passed tells libsndfile
    // how much it may fill.
    chunks.hasBroadcast = sf_command(file, SFC_GET_BROADCAST_INFO, &chunks.broadcast,
                                     sizeof chunks.broadcast) == SF_TRUE;
    chunks.ixml = ChunkText(file, "iXML");
    SF_CUES cues{};
    // Without cue points the command fails and the list stays empty.
    if (sf_command(file, SFC_GET_CUE, &cues, sizeof cues) == SF_TRUE)
        chunks.cues.assign(cues.cue_points, cues.cue_points + cues.cue_count);
    sf_close(file);
    return chunks;
}

// Broadcast fields have a fixed size and need no closing zero: "2024-05-03" fills all ten bytes of
// the date. strnlen stops at the field's end where strlen would run into the next one.
std::string Field(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

// Gives the text of the first such element, "-" if there is none and an empty text if it is there
// but empty. The opening tag must match exactly, without attributes or blanks.
std::string Element(const std::string& text, const std::string& tag)
{
    const size_t open = text.find("<" + tag + ">");
    if (open == std::string::npos)
        return "-";
    // The 2 is for the angle brackets: with <NAME> at 0 the text begins at 0 + 4 + 2 = 6.
    const size_t from = open + tag.size() + 2;
    return text.substr(from, text.find("</" + tag + ">", from) - from);
}

// Each track of an iXML track list as "CHANNEL_INDEX/INTERLEAVE_INDEX NAME
// FUNCTION", "-" for what a track lacks.
std::vector<std::string> Tracks(const std::string& ixml)
{
    std::vector<std::string> tracks;
    // The closing bracket in the search text keeps <TRACK_LIST> and <TRACK_COUNT> from matching.
    for (size_t at = ixml.find("<TRACK>"); at != std::string::npos;
         at = ixml.find("<TRACK>", at + 1)) {
        // Cut at its own end tag, so that an element this track lacks is not taken from the next
        // one.
        const std::string track = ixml.substr(at, ixml.find("</TRACK>", at) - at);
        tracks.push_back(Element(track, "CHANNEL_INDEX") + "/" +
                         Element(track, "INTERLEAVE_INDEX") + " " + Element(track, "NAME") + " " +
                         Element(track, "FUNCTION"));
    }
    return tracks;
}

// The iXML without its track list and the blanks at its end.
std::string OutsideTrackList(std::string ixml)
{
    const size_t from = ixml.find("<TRACK_LIST>");
    const size_t to = ixml.find("</TRACK_LIST>");
    // The closing tag is 13 characters long and goes with the list. Text without a complete list
    // is left whole.
    if (from != std::string::npos && to != std::string::npos)
        ixml.erase(from, to + 13 - from);
    // The length of 2 is needed, or the string would end before its zero byte. For text of nothing
    // but blanks, npos + 1 is 0 and everything is erased.
    ixml.erase(ixml.find_last_not_of(std::string("\n\0", 2)) + 1);
    return ixml;
}

// A cue counted in frames from the start of the stem, not of the part it came from.
struct ExpectedCue
{
    std::uint32_t frame;
    std::string label;
};

// One recording set: how it is written, and the cues expected in its stems. The markers may cover
// fewer parts than partFrames; parts past the end get none.
struct StemCase
{
    const char* name;
    int subtype;
    std::vector<int> partFrames;
    bool recorderFile;                            // false: a WAV file without metadata
    std::vector<std::vector<TestMarker>> markers; // of each part
    std::vector<ExpectedCue> cues;                // in every stem
};

// gtest finds this by its name and argument types and prints the case's name instead of its raw
// bytes.
void PrintTo(const StemCase& c, std::ostream* out)
{
    *out << c.name;
}

// Written in escaped form, since the stems' iXML is compared as text: the name must come through
// as "&amp;", neither decoded nor escaped again.
const std::vector<std::string> kTrackNames{"Kick In", "Snare &amp; Top", "Keys Left", "Keys Right"};
const char* const kHistory = "A=PCM,F=48000,W=16,M=4chn,T=Recorder\r\n";

// Description, reference, time and time reference differ from part to part, so a stem that took
// them from a later part would fail.
RecorderMetadata PartMetadata(int part, const std::vector<TestMarker>& markers)
{
    RecorderMetadata metadata;
    metadata.description = "Gig part " + std::to_string(part);
    metadata.originator = "Desk Recorder";
    metadata.reference = "REF" + std::to_string(part);
    metadata.date = "2024-05-03";
    metadata.time = part == 1 ? "20:15:00" : "21:00:00";
    // Part 1 gives 3500001000, over 2^31 but under 2^32: it fits the low word unsigned, would turn
    // negative in a signed int, and leaves the high word 0.
    metadata.timeReference = 3'500'000'000ULL + 1000 * part; // above 32 bits' half
    metadata.codingHistory = kHistory;
    metadata.umid = "UMID-OF-THE-TAKE";
    metadata.trackNames = kTrackNames;
    metadata.markers = markers;
    return metadata;
}

// What one line of the profile must produce. Channels are the recording's, counted from 1, with 0
// for silence, and tracks are in the form that Tracks returns.
struct StemExpectation
{
    const char* file;
    std::vector<int> channels;
    const char* history; // the line the split adds
    std::vector<std::string> tracks;
};

// A mono stem's track takes the stem's name, a stereo stem's tracks add L and R, and the
// three-channel stem keeps the recording's names. The silent channel in Gap still gets a track,
// but one without a channel index or function.
const StemExpectation kStems[] = {
    {"Kick.wav", {1}, "M=mono,T=Drelmark split of Gig channels 1", {"1/1 Kick INPUT"}},
    {"Keys.wav",
     {3, 4},
     "M=stereo,T=Drelmark split of Gig channels 3 4",
     {"3/1 Keys L INPUT", "4/2 Keys R INPUT"}},
    {"Gap.wav",
     {0, 2},
     "M=stereo,T=Drelmark split of Gig channels 0 2",
     {"-/1 Gap L -", "2/2 Gap R INPUT"}},
    {"Drums.wav",
     {1, 2, 4},
     "M=3chn,T=Drelmark split of Gig channels 1 2 4",
     {"1/1 Kick In INPUT", "2/2 Snare &amp; Top INPUT", "4/3 Keys Right INPUT"}},
};

class StemMetadataTest : public CliTest, public testing::WithParamInterface<StemCase>
{
protected:
    // Checks that each stem channel is the recording's channel with all parts joined end to end.
    void ExpectSamples(const wxString& path, const std::vector<int>& channels)
    {
        const WavContent wav = ReadWav(path);
        // The count must match before samples is indexed by channel. A failure here leaves only
        // this helper; the test itself goes on.
        ASSERT_EQ(wav.channels, static_cast<int>(channels.size())) << path;
        for (size_t c = 0; c < channels.size(); ++c) {
            std::vector<int> expected;
            // The frame number restarts with each part, as it does when the parts are written, so
            // samples from a wrong part or place differ.
            for (size_t part = 0; part < GetParam().partFrames.size(); ++part) {
                for (int f = 0; f < GetParam().partFrames[part]; ++f)
                    expected.push_back(
                        channels[c] == 0 ? 0
                                         : TestSample(channels[c], static_cast<int>(part) + 1, f));
            }
            EXPECT_EQ(wav.samples[c], expected) << path << " channel " << c + 1;
        }
    }

    // The first call reads the header alone; the second decodes all the audio into a null output.
    // Together they show that SoX accepts both the added chunks and the data around them.
    void ExpectSoxReads(const wxString& path)
    {
        for (const std::vector<wxString>& arguments :
             {std::vector<wxString>{RealSox(), "--i", path},
              std::vector<wxString>{RealSox(), path, "-n", "stat"}}) {
            const ProgramResult sox = ChildProcess(arguments, recordings.Path()).Wait();
            EXPECT_EQ(sox.exitCode, 0) << path << ": " << sox.err;
        }
    }
};

TEST_P(StemMetadataTest, StemsKeepTheRecordingsBroadcastChunkTrackNamesAndCuePoints)
{
    const StemCase& c = GetParam();
    const bool numbered = c.partFrames.size() > 1;
    for (size_t i = 0; i < c.partFrames.size(); ++i) {
        const int part = static_cast<int>(i) + 1;
        const wxString name = numbered ? wxString::Format("Gig_%d.wav", part) : "Gig.wav";
        // Without recorder metadata the stems must not gain any, which the plain recordings check
        // further down.
        if (c.recorderFile)
            WriteRecorderWav(
                recordings / name, 4, c.partFrames[i], part,
                PartMetadata(part, i < c.markers.size() ? c.markers[i] : std::vector<TestMarker>{}),
                c.subtype);
        else
            WriteTestWav(recordings / name, 4, c.partFrames[i], part, c.subtype);
    }
    // The stems' names and channels must agree with kStems, which holds what to expect of each.
    WriteTextFile(app / "profile.txt", "Kick, 1\nKeys, 3 4\nGap, 0 2\nDrums, 1 2 4\n");
    const ProgramResult result =
        Cli({"--profile-file", app / "profile.txt", numbered ? "Gig_1.wav" : "Gig.wav"});
    ASSERT_EQ(result.exitCode, 0) << result.err;

    // The recording is read back, not assumed from PartMetadata, because libsndfile changes the
    // coding history as it writes.
    const StemChunks recording = ReadChunks(recordings / (numbered ? "Gig_1.wav" : "Gig.wav"));
    const std::string recordingIxml = RecorderIxml(kTrackNames);
    const RecorderMetadata first = PartMetadata(1, {});
    const int bits = c.subtype == SF_FORMAT_PCM_24 ? 24 : 16;
    for (const StemExpectation& stem : kStems) {
        // Names the stem in each failure below, including those from the two helpers.
        SCOPED_TRACE(stem.file);
        const wxString path = recordings / stem.file;
        ExpectSamples(path, stem.channels);
        ExpectSoxReads(path);
        const StemChunks chunks = ReadChunks(path);
        // Cue points need a WAV file; the others are RF64 turned WAV on closing,
        // its ds64 chunk turned JUNK.
        EXPECT_EQ(ReadTextFile(path).substr(12, 4) == "JUNK", c.cues.empty());
        // Such a stem has no broadcast chunk to look into, so the remaining checks are skipped.
        if (!c.recorderFile) {
            EXPECT_FALSE(chunks.hasBroadcast);
            EXPECT_EQ(chunks.ixml, "");
            EXPECT_TRUE(chunks.cues.empty());
            continue;
        }

        // The fields below mean something only if the chunk was there.
        ASSERT_TRUE(chunks.hasBroadcast);
        const auto& bext = chunks.broadcast;
        EXPECT_EQ(Field(bext.description, sizeof bext.description), first.description);
        EXPECT_EQ(Field(bext.originator, sizeof bext.originator), first.originator);
        EXPECT_EQ(Field(bext.originator_reference, sizeof bext.originator_reference),
                  first.reference);
        EXPECT_EQ(Field(bext.origination_date, sizeof bext.origination_date), first.date);
        EXPECT_EQ(Field(bext.origination_time, sizeof bext.origination_time), first.time);
        // The 64-bit time reference is stored as two words; the cast keeps the lower 32 bits and
        // the shift gives the upper.
        EXPECT_EQ(bext.time_reference_low, static_cast<std::uint32_t>(first.timeReference));
        EXPECT_EQ(bext.time_reference_high, first.timeReference >> 32);
        EXPECT_EQ(Field(bext.umid, sizeof bext.umid), first.umid);
        EXPECT_EQ(bext.version, 2); // libsndfile writes the version it knows
        EXPECT_EQ(bext.loudness_value, -2300);
        EXPECT_EQ(bext.max_true_peak_level, -100);
        // The recording's history, which libsndfile added a line to as well.
        const auto& recordedBext = recording.broadcast;
        const std::string recordedHistory =
            Field(recordedBext.coding_history, sizeof recordedBext.coding_history);
        const std::string history = Field(bext.coding_history, sizeof bext.coding_history);
        // The line ends in " from 3 parts" for a numbered set. The 3 is fixed in the text, so a
        // numbered case with another number of parts would need it computed.
        const std::string added = wxString::Format("A=PCM,F=48000,W=%d,%s%s\r\n", bits,
                                                   stem.history, numbered ? " from 3 parts" : "")
                                      .ToStdString();
        EXPECT_EQ(recordedHistory.substr(0, std::strlen(kHistory)), kHistory);
        // Only the start is compared: the recording's lines, then the one the split adds. Whatever
        // libsndfile appends after them is left out.
        EXPECT_EQ(history.substr(0, recordedHistory.size() + added.size()),
                  recordedHistory + added);

        EXPECT_EQ(Tracks(chunks.ixml), stem.tracks) << chunks.ixml;
        // The count takes in silent channels, so Gap must say 2 although only one of its tracks
        // names a channel.
        EXPECT_NE(chunks.ixml.find("<TRACK_COUNT>" + std::to_string(stem.channels.size()) +
                                   "</TRACK_COUNT>"),
                  std::string::npos)
            << chunks.ixml;
        // Everything around the track list has to survive unchanged, apart from blanks at the very
        // end.
        EXPECT_EQ(OutsideTrackList(chunks.ixml), OutsideTrackList(recordingIxml));
        EXPECT_EQ(chunks.ixml.size() % 4, 0u) << "libsndfile pads other lengths with zeros";

        // Equal lengths are needed before both lists are read by the same index.
        ASSERT_EQ(chunks.cues.size(), c.cues.size());
        std::vector<std::int32_t> ids;
        for (size_t i = 0; i < c.cues.size(); ++i) {
            EXPECT_EQ(chunks.cues[i].sample_offset, c.cues[i].frame) << "cue " << i;
            EXPECT_EQ(chunks.cues[i].position, c.cues[i].frame) << "cue " << i;
            EXPECT_EQ(Field(chunks.cues[i].name, sizeof chunks.cues[i].name), c.cues[i].label)
                << "cue " << i;
            // Each id is checked against those before it. Cues gathered from several parts must
            // not share one, or a label could not be matched to its cue.
            for (std::int32_t id : ids)
                EXPECT_NE(chunks.cues[i].indx, id) << "cue " << i;
            ids.push_back(chunks.cues[i].indx);
        }
    }
}

// Marker frames count from the start of their own part. The first part has 300 frames, so 50 in
// the second becomes 350, and 5 in the third becomes 300 + 200 + 5 = 505. The marker with an empty
// label still has to arrive as a cue.
const StemCase kCases[] = {
    {"numbered set with markers in its parts",
     SF_FORMAT_PCM_16,
     {300, 200, 100},
     true,
     {{{10, "Intro"}, {250, "Verse"}}, {{50, ""}}, {{5, "Encore & out"}}},
     {{10, "Intro"}, {250, "Verse"}, {350, ""}, {505, "Encore & out"}}},
    {"single 24-bit recording without markers", SF_FORMAT_PCM_24, {500}, true, {}, {}},
    {"numbered set without metadata", SF_FORMAT_PCM_16, {300, 200, 100}, false, {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Recordings, StemMetadataTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<StemCase>& test) {
                             // gtest allows only letters, digits and underscores in a test's name,
                             // so these names with their blanks cannot be passed on as they are.
                             return CaseName(test.param.name);
                         });

// Input and whole expected output of one StemIxml call. In channels, 0 again means silence.
struct IxmlCase
{
    const char* name;
    std::string recording;
    std::vector<int> channels;
    const char* stemName;
    std::string stem; // empty: no iXML for the stem
};

void PrintTo(const IxmlCase& c, std::ostream* out)
{
    *out << c.name;
}

const char* const kTrackOne = "<TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX>"
                              "<INTERLEAVE_INDEX>1</INTERLEAVE_INDEX><NAME>Vox</NAME>"
                              "<FUNCTION>INPUT</FUNCTION></TRACK>";
// Channel index 7 at interleave 2, and no function: the cases can tell the place in the file from
// the recorder's own number, and see that no function is made up.
const char* const kTrackTwo = "<TRACK><CHANNEL_INDEX>7</CHANNEL_INDEX>"
                              "<INTERLEAVE_INDEX>2</INTERLEAVE_INDEX><NAME>Gtr</NAME></TRACK>";

// Elements stand on both sides of the track list, so a change to the text before or after it
// shows.
std::string Recording(const std::string& trackList)
{
    return "<BWFXML><SCENE>12</SCENE>" + trackList + "<TAKE>3</TAKE></BWFXML>";
}

std::string RecordingWithTracks()
{
    return Recording(std::string("<TRACK_LIST><TRACK_COUNT>2</TRACK_COUNT>") + kTrackOne +
                     kTrackTwo + "</TRACK_LIST>");
}

// A track list laid out as a recording's without blanks.
std::string StemList(const std::string& tracks, int count)
{
    // The count is written as given, not taken from the tracks, so a case has to pass the number
    // that matches.
    return "<TRACK_LIST><TRACK_COUNT>" + std::to_string(count) + "</TRACK_COUNT>" + tracks +
           "</TRACK_LIST>";
}

// A track list made where the recording had none to follow.
std::string NewStemList(const std::string& track)
{
    // A list made from nothing has its parts on separate lines. When it is added to a text without
    // one, it goes just before </BWFXML>, with a line break after it.
    return "<TRACK_LIST>\n<TRACK_COUNT>1</TRACK_COUNT>\n" + track + "\n</TRACK_LIST>";
}

// Channels {2, 1} show the order of lookup. Channel 2 finds the track with interleave 2, keeps its
// channel index 7 and gets interleave 1, its place in the stem. In {2, 0, 5} no track matches 5,
// so one is made with that index; silence gets one without an index. Both are named by their place
// in the stem, "Band 2" and "Band 3".
const IxmlCase kIxmlCases[] = {
    {"mono stem keeps what else the track says",
     RecordingWithTracks(),
     {1},
     "Lead",
     Recording(StemList("<TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX><INTERLEAVE_INDEX>1"
                        "</INTERLEAVE_INDEX><NAME>Lead</NAME><FUNCTION>INPUT</FUNCTION>"
                        "</TRACK>",
                        1))},
    {"tracks are found by their place in the file",
     RecordingWithTracks(),
     {2, 1},
     "Mix",
     Recording(StemList("<TRACK><CHANNEL_INDEX>7</CHANNEL_INDEX><INTERLEAVE_INDEX>1"
                        "</INTERLEAVE_INDEX><NAME>Mix L</NAME></TRACK>"
                        "<TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX><INTERLEAVE_INDEX>2"
                        "</INTERLEAVE_INDEX><NAME>Mix R</NAME><FUNCTION>INPUT</FUNCTION>"
                        "</TRACK>",
                        2))},
    {"wide stem keeps the recording's names and numbers the others",
     RecordingWithTracks(),
     {2, 0, 5},
     "Band",
     Recording(StemList("<TRACK><CHANNEL_INDEX>7</CHANNEL_INDEX><INTERLEAVE_INDEX>1"
                        "</INTERLEAVE_INDEX><NAME>Gtr</NAME></TRACK>"
                        "<TRACK><INTERLEAVE_INDEX>2</INTERLEAVE_INDEX><NAME>Band 2</NAME>"
                        "</TRACK>"
                        "<TRACK><CHANNEL_INDEX>5</CHANNEL_INDEX><INTERLEAVE_INDEX>3"
                        "</INTERLEAVE_INDEX><NAME>Band 3</NAME></TRACK>",
                        3))},
    {"names from the profile are escaped",
     RecordingWithTracks(),
     {1},
     "Bass & <DI>",
     Recording(StemList("<TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX><INTERLEAVE_INDEX>1"
                        "</INTERLEAVE_INDEX><NAME>Bass &amp; &lt;DI&gt;</NAME>"
                        "<FUNCTION>INPUT</FUNCTION></TRACK>",
                        1))},
    {"track list added where the recording has none",
     Recording(""),
     {3},
     "Vox",
     "<BWFXML><SCENE>12</SCENE><TAKE>3</TAKE>" +
         NewStemList("<TRACK><CHANNEL_INDEX>3</CHANNEL_INDEX><INTERLEAVE_INDEX>1"
                     "</INTERLEAVE_INDEX><NAME>Vox</NAME></TRACK>") +
         "\n</BWFXML>"},
    {"empty track list written as one tag",
     Recording("<TRACK_LIST/>"),
     {3},
     "Vox",
     Recording(NewStemList("<TRACK><CHANNEL_INDEX>3</CHANNEL_INDEX><INTERLEAVE_INDEX>1"
                           "</INTERLEAVE_INDEX><NAME>Vox</NAME></TRACK>"))},
    {"text without a BWFXML element", "<OTHER><TRACK_LIST/></OTHER>", {1}, "Vox", ""},
    {"numbers past a channel's range name no channel",
     Recording(StemList("<TRACK><CHANNEL_INDEX>4294967297</CHANNEL_INDEX><NAME>Wrapped</NAME>"
                        "</TRACK><TRACK><CHANNEL_INDEX>-4294967295</CHANNEL_INDEX>"
                        "<NAME>Negative</NAME></TRACK><TRACK><CHANNEL_INDEX> 1x</CHANNEL_INDEX>"
                        "<NAME>Trailing</NAME></TRACK><TRACK><CHANNEL_INDEX> 2 </CHANNEL_INDEX>"
                        "<NAME>Blanks</NAME></TRACK>",
                        4)),
     {1, 2},
     "Pair",
     Recording(StemList("<TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX><INTERLEAVE_INDEX>1"
                        "</INTERLEAVE_INDEX><NAME>Pair L</NAME></TRACK>"
                        "<TRACK><INTERLEAVE_INDEX>2</INTERLEAVE_INDEX><CHANNEL_INDEX> 2 "
                        "</CHANNEL_INDEX><NAME>Pair R</NAME></TRACK>",
                        2))},
};

class StemIxmlTest : public testing::TestWithParam<IxmlCase>
{
};

// In the case on number ranges, 4294967297 is 2^32 + 1 and -4294967295 is 1 - 2^32; cut to 32 bits
// both would be 1. Neither may match channel 1, nor may " 1x", so that channel gets a new track.
// Blanks around a number are accepted: " 2 " matches, and its text is kept as it was.
TEST_P(StemIxmlTest, ListsTheStemsOwnTracksOnly)
{
    const IxmlCase& c = GetParam();
    EXPECT_EQ(StemIxml(c.recording, c.channels, wxString::FromUTF8(c.stemName)), c.stem);
}

INSTANTIATE_TEST_SUITE_P(Cases, StemIxmlTest, testing::ValuesIn(kIxmlCases),
                         [](const testing::TestParamInfo<IxmlCase>& test) {
                             return CaseName(test.param.name);
                         });
} // namespace
