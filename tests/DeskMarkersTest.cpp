/*
 * Builds marker files and checks what is read back from them. The first test hands bytes straight
 * to ReadDeskMarkerBytes and walks its limits: the count, the table's length and the last frame a
 * marker may lie on. The second goes through ReadDeskMarkers, which also has to find the file
 * beside the recordings.
 */
#include "files/DeskMarkers.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {
// Frames 0, 5, 10, ... for count markers.
std::vector<std::uint32_t> EveryFiveFrames(std::uint32_t count)
{
    std::vector<std::uint32_t> frames;
    for (std::uint32_t i = 0; i < count; ++i)
        frames.push_back(5 * i);
    return frames;
}

TEST(DeskMarkersTest, TheFileIsReadUpToItsBoundsAndNoFurther)
{
    // The shortest file accepted here is 0x41C + 101 * 4 = 1456 bytes; one byte less gives the
    // problem that names 1455. A marker may lie on the end frame itself (600 of 600). The end is
    // the smaller of two lengths: 400 in the chunks beats 600 in the file, and 500 in the file
    // beats 600 in the chunks.
    const struct
    {
        const char* name;
        std::string bytes;
        std::int64_t sessionFrames; // as the chunks hold them
        size_t markers;             // read, when there is no problem
        const char* problem;        // the end of it; none when sound
    } cases[] = {
        {"a hundred markers", DeskMarkerFile(48000, 2, 600, {600}, EveryFiveFrames(100), 100), 600,
         100, nullptr},
        {"a hundred and one", DeskMarkerFile(48000, 2, 600, {600}, EveryFiveFrames(100), 101), 600,
         0, "counts 101 markers, more than the 100 it has room for"},
        {"a marker on the last frame", DeskMarkerFile(48000, 2, 600, {600}, {0, 600}, 2), 600, 2,
         nullptr},
        {"only the marker table",
         DeskMarkerFile(48000, 2, 600, {600}, {10}, 1).substr(0, 0x41C + 101 * 4), 600, 1, nullptr},
        {"a byte short of it",
         DeskMarkerFile(48000, 2, 600, {600}, {10}, 1).substr(0, 0x41C + 101 * 4 - 1), 600, 0,
         "holds 1455 bytes, too few for its marker table"},
        // A card pulled while recording: the chunks hold less than the file counts.
        {"a marker past what the chunks hold", DeskMarkerFile(48000, 2, 600, {600}, {300, 500}, 2),
         400, 0, "its marker 2 lies at frame 500, past the session's 400 frames"},
        {"a marker past what the file counts", DeskMarkerFile(48000, 2, 500, {500}, {550}, 1), 600,
         0, "its marker 1 lies at frame 550, past the session's 500 frames"},
        {"no markers", DeskMarkerFile(48000, 2, 600, {600}, {}, 0), 600, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DeskMarkers found =
            ReadDeskMarkerBytes("S/SE_LOG.BIN", c.bytes, c.sessionFrames, 48000);
        EXPECT_EQ(found.path, "S/SE_LOG.BIN");
        if (c.problem) {
            EXPECT_EQ(found.problem, wxString("S/SE_LOG.BIN: ") + c.problem +
                                         "; the stems go without its markers");
            // One bad marker drops the whole list: frame 300 is within 400, yet frame 500 after it
            // leaves nothing.
            EXPECT_TRUE(found.markers.empty());
            continue;
        }
        EXPECT_EQ(found.problem, "");
        ASSERT_EQ(found.markers.size(), c.markers);
        // back() on an empty vector is undefined, so the case without markers stops at the size
        // check.
        if (c.markers > 0) {
            EXPECT_EQ(found.markers.back().name, wxString::Format("Marker %zu", c.markers));
        }
    }
}

TEST(DeskMarkersTest, OnlySessionsOfChunksHaveThem)
{
    TempFolder folder;
    WriteTextFile(folder / "SE_LOG.BIN", DeskMarkerFile(48000, 2, 600, {600}, {10}, 1));
    // SE_LOG.BIN stands in the folder for both calls, so the recording's name alone decides the
    // result.
    EXPECT_EQ(ReadDeskMarkers({folder / "Gig_1.wav"}, 600, 48000).path, "");
    const DeskMarkers chunks = ReadDeskMarkers({folder / "00000001.WAV"}, 600, 48000);
    EXPECT_EQ(chunks.path, folder / "SE_LOG.BIN");
    ASSERT_EQ(chunks.markers.size(), 1u);
    EXPECT_EQ(chunks.markers[0].frame, 10);
}
} // namespace
