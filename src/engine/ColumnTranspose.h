#pragma once

#include "engine/VectorWidth.h"

#include <array>
#include <cstdint>

// The most adjacent channels one group of columns holds.
constexpr int kMostColumnLanes = 64;

// Adjacent channels of the input and the outputs that take one of them or
// two side by side, unchanged: a few frames of the channels are loaded as
// rows and turned into columns at once, which costs far less than taking
// each output's channels down their own columns.
struct ChannelColumns
{
    int firstChannel = 0; // counted from 0
    // Frames of each output before the place its first frame goes to, so
    // that the places below serve every tile of a block.
    std::int64_t at = 0;
    // Where the outputs' samples go, by the channel they start at, counted
    // from firstChannel; null where no output takes it so. Only the first
    // ColumnLanes() places count.
    std::array<unsigned char*, kMostColumnLanes> mono{};    // the channel alone
    std::array<unsigned char*, kMostColumnLanes> stereo{};  // the channel and the next
    std::array<unsigned char*, kMostColumnLanes> swapped{}; // the next channel and the channel
};

// Whether vectors of the width turn columns of samples of this many bytes:
// 128-bit ones and wider do for 1, 2, 4 and 8 bytes, 256-bit ones and wider
// for 3 too.
bool TurnsColumns(int bytesPerSample, VectorWidth width = WidestVectors());

// How many adjacent channels the width turns at once (one row of the
// vector), 0 where it turns none.
int ColumnLanes(int bytesPerSample, VectorWidth width = WidestVectors());

// Frames turned at once: each channel's are one 128-bit piece of a vector.
int ColumnFrames(int bytesPerSample);

// The width to turn the columns of a recording of so many channels with:
// the widest up to widest whose row holds no more than the channels, where
// a narrower one would do as much; Plain where none turns them.
VectorWidth ColumnVectors(int bytesPerSample, int channels, VectorWidth widest = WidestVectors());

// Writes the outputs' first frames and gives how many: a multiple of
// ColumnFrames(), none where the width cannot turn them, and only frames
// whose rows lie wholly within the frames given, so that nothing past them
// is read. Writes nothing past those frames; the caller takes the rest.
std::int64_t TurnColumns(const unsigned char* block, std::int64_t frames, int frameBytes,
                         int bytesPerSample, const ChannelColumns& columns,
                         VectorWidth width = WidestVectors());
