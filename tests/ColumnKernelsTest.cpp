#include "engine/ColumnTranspose.h"
#include "engine/GatherSamples.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

namespace {
constexpr unsigned char kGuard = 0xEE; // no input byte has it
constexpr int kGuardBytes = 32;

struct SampleCase
{
    const char* name;
    int bytes;
};

void PrintTo(const SampleCase& sample, std::ostream* out)
{
    *out << sample.name;
}

// One output a group of columns takes: a channel alone, two side by side
// or two swapped, by lane counted from the group's first channel.
struct LaneOutput
{
    enum Kind { Mono, Stereo, Swapped } kind;
    int lane;
};

// Mono, stereo and swapped outputs mixed over the lanes that lie within the
// frame, with lanes that more than one output takes and lanes none takes.
std::vector<LaneOutput> MixedOutputs(int lanes, int channelsLeft)
{
    std::vector<LaneOutput> outputs;
    const int usable = std::min(lanes, channelsLeft);
    for (int lane = 0; lane < usable; ++lane) {
        if (lane % 3 != 1)
            outputs.push_back({LaneOutput::Mono, lane});
        if (lane + 1 < usable && lane % 4 == 1)
            outputs.push_back({LaneOutput::Stereo, lane});
        if (lane + 1 < usable && lane % 4 == 2)
            outputs.push_back({LaneOutput::Swapped, lane});
        if (lane + 1 < usable && lane % 7 == 5 && lane % 4 != 2)
            outputs.push_back({LaneOutput::Swapped, lane});
    }
    return outputs;
}

// Input channels (from 0) of an output, in order.
std::vector<int> ChannelsOf(const LaneOutput& output, int firstChannel)
{
    const int channel = firstChannel + output.lane;
    switch (output.kind) {
    case LaneOutput::Mono:
        return {channel};
    case LaneOutput::Stereo:
        return {channel, channel + 1};
    default:
        return {channel + 1, channel};
    }
}

// Frames of exactly their size, so that a read past them is one past the
// allocation; every byte tells frame and position apart.
std::unique_ptr<unsigned char[]> Frames(int frames, int frameBytes)
{
    const size_t size = static_cast<size_t>(frames) * frameBytes;
    std::unique_ptr<unsigned char[]> block(new unsigned char[std::max<size_t>(size, 1)]);
    for (size_t i = 0; i < size; ++i)
        block[i] =
            static_cast<unsigned char>((i / frameBytes * 37 + i % frameBytes * 11) % 229 + 1);
    return block;
}

class ColumnKernelsTest : public testing::TestWithParam<SampleCase>
{
};

// Every width's turn, finished by the plain gather for the frames it
// leaves, gives each output exactly what the plain gather gives it alone,
// and writes nothing before or past the output's frames.
TEST_P(ColumnKernelsTest, EveryWidthTurnsWhatThePlainPathGathers)
{
    const int bytes = GetParam().bytes;
    const int depth = ColumnFrames(bytes);
    for (const VectorWidth width : VectorWidths()) {
        const int lanes = ColumnLanes(bytes, width);
        if (lanes == 0) {
            EXPECT_FALSE(TurnsColumns(bytes, width));
            continue;
        }
        EXPECT_TRUE(TurnsColumns(bytes, width));
        EXPECT_LE(lanes, kMostColumnLanes);
        for (int channels : {1, 2, 7, 8, 9, 16, 63, 64, 128}) {
            const int frameBytes = channels * bytes;
            for (int firstChannel : {0, 3, 13, 61}) {
                if (firstChannel >= channels)
                    continue;
                const std::vector<LaneOutput> outputs =
                    MixedOutputs(lanes, channels - firstChannel);
                for (int frames :
                     {0, 1, depth - 1, depth, depth + 1, 3 * depth + 5, 4 * depth, 99}) {
                    SCOPED_TRACE(testing::Message() << static_cast<int>(width) << "-bit vectors, "
                                                    << channels << " channels from " << firstChannel
                                                    << ", " << frames << " frames");
                    const auto block = Frames(frames, frameBytes);
                    ChannelColumns columns;
                    columns.firstChannel = firstChannel;
                    // The places are those of two frames before the first.
                    columns.at = 2;
                    std::vector<std::vector<unsigned char>> outs;
                    for (const LaneOutput& output : outputs) {
                        const size_t size = static_cast<size_t>(frames) *
                                            ChannelsOf(output, firstChannel).size() * bytes;
                        outs.emplace_back(kGuardBytes + size + kGuardBytes, kGuard);
                        auto& places = output.kind == LaneOutput::Mono     ? columns.mono
                                       : output.kind == LaneOutput::Stereo ? columns.stereo
                                                                           : columns.swapped;
                        places[output.lane] = outs.back().data() + kGuardBytes -
                                              2 * ChannelsOf(output, firstChannel).size() * bytes;
                    }

                    const std::int64_t done =
                        TurnColumns(block.get(), frames, frameBytes, bytes, columns, width);

                    EXPECT_EQ(done % depth, 0);
                    EXPECT_LE(done, frames);
                    // Only the frames a row would reach past are left.
                    const int rowBytes = lanes * (bytes == 3 ? 4 : bytes);
                    const int rowFrames =
                        (firstChannel * bytes + rowBytes + frameBytes - 1) / frameBytes;
                    EXPECT_GT(done + depth + rowFrames, frames);
                    for (size_t i = 0; i < outputs.size(); ++i) {
                        std::vector<int> offsets;
                        for (int channel : ChannelsOf(outputs[i], firstChannel))
                            offsets.push_back(channel * bytes);
                        const SampleGather plain(bytes, offsets, 0);
                        // The plain path may read 16 bytes past the frames.
                        std::vector<unsigned char> whole(frameBytes * frames + 16);
                        std::memcpy(whole.data(), block.get(), whole.size() - 16);
                        std::vector<unsigned char> expected(outs[i].size(), kGuard);
                        plain.Gather(whole.data(), frames, frameBytes,
                                     expected.data() + kGuardBytes);
                        std::vector<unsigned char> rest(frameBytes * (frames - done) + 16);
                        std::memcpy(rest.data(), block.get() + done * frameBytes, rest.size() - 16);
                        plain.Gather(rest.data(), frames - done, frameBytes,
                                     outs[i].data() + kGuardBytes + done * offsets.size() * bytes);
                        EXPECT_TRUE(outs[i] == expected)
                            << "output " << i << " (lane " << outputs[i].lane << ", kind "
                            << outputs[i].kind << ")";
                    }
                }
            }
        }
    }
}

// Each width's choice for a recording turns rows that lie within one frame
// where it can, and still turns columns where any width does.
TEST_P(ColumnKernelsTest, RowsOfTheChosenWidthFitTheFrame)
{
    const int bytes = GetParam().bytes;
    for (const VectorWidth widest : VectorWidths()) {
        for (int channels : {1, 2, 7, 8, 9, 16, 24, 63, 64, 128}) {
            const VectorWidth chosen = ColumnVectors(bytes, channels, widest);
            SCOPED_TRACE(testing::Message() << static_cast<int>(widest) << "-bit vectors, "
                                            << channels << " channels");
            EXPECT_LE(chosen, widest);
            bool anyTurns = false;
            for (const VectorWidth width : VectorWidths())
                anyTurns = anyTurns || (width <= widest && TurnsColumns(bytes, width));
            EXPECT_EQ(TurnsColumns(bytes, chosen), anyTurns);
            for (const VectorWidth width : VectorWidths()) {
                if (width > chosen && width <= widest && TurnsColumns(bytes, width)) {
                    EXPECT_GT(ColumnLanes(bytes, width), channels) << static_cast<int>(width);
                }
            }
        }
    }
}

const SampleCase kSamples[] = {
    {"8-bit", 1}, {"16-bit", 2}, {"24-bit", 3}, {"32-bit", 4}, {"64-bit", 8},
};

INSTANTIATE_TEST_SUITE_P(Samples, ColumnKernelsTest, testing::ValuesIn(kSamples),
                         [](const testing::TestParamInfo<SampleCase>& test) {
                             return CaseName(test.param.name);
                         });
} // namespace
