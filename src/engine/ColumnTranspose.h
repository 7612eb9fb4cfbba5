#pragma once

#include "engine/VectorWidth.h"

#include <array>
#include <cstdint>

// Eight adjacent channels of the input and the outputs that take one of them
// or two side by side, unchanged: eight frames of the channels are loaded as rows and
// turned into eight columns at once, which costs far less than taking each
// output's channels down their own columns.
struct ChannelColumns
{
    int firstChannel = 0; // counted from 0
    // Where the outputs' samples go, by the channel they start at, counted
    // from firstChannel; null where no output takes it so.
    std::array<unsigned char*, 8> mono{};    // the channel alone
    std::array<unsigned char*, 8> stereo{};  // the channel and the next
    std::array<unsigned char*, 8> swapped{}; // the next channel and the channel
};

// Whether vectors of the width turn columns of samples of this many bytes:
// 256-bit ones and wider do, for three- and four-byte samples.
bool TurnsColumns(int bytesPerSample, VectorWidth width = WidestVectors());

// Writes the outputs' first frames and gives how many: a multiple of eight,
// none where the width cannot turn them, and only frames whose rows lie
// wholly within the frames given. Writes nothing past those frames; the
// caller takes the rest.
std::int64_t TurnColumns(const unsigned char* block, std::int64_t frames, int frameBytes,
                         int bytesPerSample, const ChannelColumns& columns,
                         VectorWidth width = WidestVectors());
