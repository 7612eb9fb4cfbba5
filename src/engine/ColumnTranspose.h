#pragma once

#include <array>
#include <cstdint>

// Eight adjacent channels of the input, each taken whole by a mono output:
// eight frames of them are loaded as rows and turned into eight columns at
// once, which costs far less than taking each channel down its own column.
struct ChannelColumns
{
    int firstChannel = 0;               // counted from 0
    std::array<unsigned char*, 8> to{}; // each channel's output, null for none
};

// Whether the processor turns columns of samples of this many bytes.
bool TurnsColumns(int bytesPerSample);

// Writes the columns' first frames to their outputs and gives how many: a
// multiple of eight, none for a processor that cannot, and only frames whose
// rows lie wholly within the frames given. The caller takes the rest.
std::int64_t TurnColumns(const unsigned char* block, std::int64_t frames, int frameBytes,
                         int bytesPerSample, const ChannelColumns& columns);
