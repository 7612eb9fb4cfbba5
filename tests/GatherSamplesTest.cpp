/*
 * Checks two ways of picking channels out of interleaved frames: SampleGather, which copies
 * samples by byte offset, and TurnColumns, which fills several outputs in one call. InputBlock
 * makes frames of known bytes, Expected picks the same samples one byte at a time, and the tests
 * compare the two. Each output buffer starts full of a guard byte and is larger than its samples
 * need, so a byte written outside the expected range shows up in the comparison. An offset below
 * zero asks for silence, in Expected as in SampleGather.
 */
#include "engine/ColumnTranspose.h"
#include "engine/GatherSamples.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <vector>

namespace {
constexpr unsigned char kGuard = 0xEE; // no input byte and no silence has it
constexpr size_t kGuardBytes = 16;
constexpr size_t kSpareInputBytes = 16; // as the pass's sample memory leaves

// Frames whose bytes tell frame and position apart, followed by spare bytes.
std::vector<unsigned char> InputBlock(int frames, int frameBytes)
{
    // The spare bytes carry on the same pattern, and they keep the block from being empty when
    // frames is 0.
    std::vector<unsigned char> block(static_cast<size_t>(frames) * frameBytes + kSpareInputBytes);
    for (size_t i = 0; i < block.size(); ++i) {
        const size_t frame = i / frameBytes;
        // The values run from 1 to 200, so none equals the zero silence or the guard 0xEE, which
        // is 238. With 5-byte frames, byte 7 is position 2 of frame 1 and gets (37 + 22) % 200 + 1
        // = 60.
        block[i] = static_cast<unsigned char>((frame * 37 + i % frameBytes * 11) % 200 + 1);
    }
    return block;
}

// The samples gathered one byte at a time.
std::vector<unsigned char> Expected(const std::vector<unsigned char>& block, int frames,
                                    int frameBytes, const std::vector<int>& offsets, int bytes,
                                    unsigned char silence)
{
    // The order is frame, then offset as listed, then byte. A repeated offset therefore repeats
    // its sample, and a negative one adds a whole sample of silence bytes.
    std::vector<unsigned char> out;
    for (int f = 0; f < frames; ++f) {
        for (int offset : offsets) {
            for (int b = 0; b < bytes; ++b)
                out.push_back(offset < 0 ? silence : block[f * frameBytes + offset + b]);
        }
    }
    return out;
}

struct WidthCase
{
    const char* name;
    int bytes;
};

// GoogleTest finds this through the namespace of WidthCase, so it has to stay beside the type.
// Failures then show the name instead of the raw bytes of the struct.
void PrintTo(const WidthCase& width, std::ostream* out)
{
    *out << width.name;
}

class GatherSamplesTest : public testing::TestWithParam<WidthCase>
{
};

TEST_P(GatherSamplesTest, TakesTheChannelsAndWritesNothingPastThem)
{
    const int bytes = GetParam().bytes;
    // Unsigned 8-bit samples rest at the middle of their range, wider ones at zero.
    const unsigned char silence = bytes == 1 ? 0x80 : 0;
    const struct
    {
        const char* name;
        int inputChannels;
        std::vector<int> channels; // from 1, 0 for silence
    } layouts[] = {
        {"the only channel", 1, {1}},
        {"the first of several", 5, {1}},
        {"the last of several", 5, {5}},
        {"several, reordered", 5, {5, 1, 3}},
        {"silence beside a channel", 3, {0, 3}},
        {"a channel beside silence", 3, {3, 0}},
        {"silence only", 2, {0}},
        {"every channel twice", 2, {1, 2, 2, 1}},
        {"two side by side", 4, {2, 3}},
        {"all side by side", 6, {1, 2, 3, 4, 5, 6}},
        {"side by side, then silence", 4, {3, 4, 0, 0}},
        {"runs apart", 7, {1, 2, 5, 6, 7}},
    };
    for (const auto& layout : layouts) {
        const int frameBytes = layout.inputChannels * bytes;
        // With 3-byte samples channel 3 becomes offset 6, and channel 0 becomes -1 for silence.
        std::vector<int> offsets;
        for (int channel : layout.channels)
            offsets.push_back(channel == 0 ? -1 : (channel - 1) * bytes);
        // No frames must write nothing. The odd counts leave a remainder for a copy that takes an
        // even number of frames at a time.
        for (int frames : {0, 1, 2, 3, 4, 5, 7, 8, 13, 64}) {
            const std::vector<unsigned char> block = InputBlock(frames, frameBytes);
            const std::vector<unsigned char> expected =
                Expected(block, frames, frameBytes, offsets, bytes, silence);
            std::vector<unsigned char> out(kGuardBytes + expected.size() + kGuardBytes, kGuard);

            SampleGather(bytes, offsets, silence)
                .Gather(block.data(), frames, frameBytes, out.data() + kGuardBytes);

            const auto payload = out.begin() + kGuardBytes;
            EXPECT_EQ(std::vector<unsigned char>(payload, payload + expected.size()), expected)
                << layout.name << ", " << frames << " frames";
            EXPECT_EQ(std::vector<unsigned char>(out.begin(), payload),
                      std::vector<unsigned char>(kGuardBytes, kGuard))
                << layout.name << ", " << frames << " frames: written before the range";
            EXPECT_EQ(std::vector<unsigned char>(payload + expected.size(), out.end()),
                      std::vector<unsigned char>(kGuardBytes, kGuard))
                << layout.name << ", " << frames << " frames: written past the range";
        }
    }
}

// A run goes on while the next offset is exactly one sample further, or while silence follows
// silence. {0, 3, -1, 6} makes three: 0 and 3 together, the silence, then 6, which the silence
// parts from 3.
TEST(SampleGatherTest, ChannelsSideBySideAreCopiedAsOneRun)
{
    const struct
    {
        std::vector<int> offsets; // of three-byte samples
        int runs;
    } cases[] = {
        {{0}, 1},      {{0, 3, 6}, 1},   {{3, 0}, 2},        {{0, 6}, 2},
        {{-1, -1}, 1}, {{0, -1, -1}, 2}, {{0, 3, -1, 6}, 3},
    };
    for (const auto& test : cases)
        EXPECT_EQ(SampleGather(3, test.offsets, 0).Runs(), test.runs)
            << testing::PrintToString(test.offsets);
}

// Turned columns give each output its channels for the frames reported,
// and write nothing before or past them, as the next frames of an output
// may be another thread's; a vector width that cannot turn them turns none
// and writes nothing.
TEST(ChannelColumnsTest, TurnsRowsIntoEachOutputsChannelsAndWritesNothingPast)
{
    for (const VectorWidth width : VectorWidths()) {
        for (int bytes : {3, 4}) {
            const int inputChannels = 11;
            const int frameBytes = inputChannels * bytes;
            // Channels count from 1, while firstChannel counts from 0, so lane 0 is channel 3. The
            // outputs cover a single channel, a pair in order, a pair in reverse and a last single
            // channel.
            const std::vector<std::vector<int>> outputs = {{3}, {4, 5}, {9, 8}, {10}};
            for (int frames : {7, 8, 9, 16, 37}) {
                SCOPED_TRACE(testing::Message() << static_cast<int>(width) << "-bit vectors, "
                                                << bytes << " bytes, " << frames << " frames");
                const std::vector<unsigned char> block = InputBlock(frames, frameBytes);
                ChannelColumns columns;
                columns.firstChannel = 2;
                std::vector<std::vector<unsigned char>> outs;
                std::vector<bool> placed;
                for (const std::vector<int>& channels : outputs) {
                    outs.emplace_back(2 * kGuardBytes + frames * channels.size() * bytes, kGuard);
                    // A pair is filed under the lower of its channels. The lanes come to 0, 1, 5
                    // and 7; a group of four lanes would take the first two outputs only, as 5 + 2
                    // and 7 + 1 exceed 4.
                    const int lane = std::min(channels.front(), channels.back()) - 1 - 2;
                    // Lanes past the width's group are not the kernel's.
                    placed.push_back(lane + static_cast<int>(channels.size()) <=
                                     ColumnLanes(bytes, width));
                    if (!placed.back())
                        continue;
                    auto& places = channels.size() == 1        ? columns.mono
                                   : channels[0] < channels[1] ? columns.stereo
                                                               : columns.swapped;
                    // The pointer stays good while outs grows: the inner vectors are moved, and
                    // their storage does not change place.
                    places[lane] = outs.back().data() + kGuardBytes;
                }

                const std::int64_t done =
                    TurnColumns(block.data(), frames, frameBytes, bytes, columns, width);

                // Whole turns only, and none where the width cannot turn.
                EXPECT_EQ(done % ColumnFrames(bytes), 0);
                EXPECT_LE(done, frames);
                if (!TurnsColumns(bytes, width)) {
                    EXPECT_EQ(done, 0);
                }
                for (size_t i = 0; i < outputs.size(); ++i) {
                    std::vector<int> offsets;
                    for (int channel : outputs[i])
                        offsets.push_back((channel - 1) * bytes);
                    // The expected buffer is a guard, the turned frames, and guard bytes to the
                    // end. If 8 of 9 frames are turned for a pair of 4-byte samples, that is 16 +
                    // 64 bytes and then 24 of guard, 8 of them where the ninth frame would go. An
                    // output that was not placed must be guard bytes throughout.
                    std::vector<unsigned char> expected(kGuardBytes, kGuard);
                    const std::vector<unsigned char> turned =
                        Expected(block, placed[i] ? static_cast<int>(done) : 0, frameBytes, offsets,
                                 bytes, 0);
                    expected.insert(expected.end(), turned.begin(), turned.end());
                    expected.resize(outs[i].size(), kGuard);
                    EXPECT_EQ(outs[i], expected) << "output " << i;
                }
            }
        }
    }
}

const WidthCase kWidths[] = {
    {"1 byte", 1}, {"2 bytes", 2}, {"3 bytes", 3}, {"4 bytes", 4}, {"8 bytes", 8},
};

INSTANTIATE_TEST_SUITE_P(Widths, GatherSamplesTest, testing::ValuesIn(kWidths),
                         [](const testing::TestParamInfo<WidthCase>& test) {
                             // GoogleTest takes only letters, digits and underscores in a test
                             // name, so a name with a space cannot be used as it stands.
                             return CaseName(test.param.name);
                         });
} // namespace
