#pragma once

#include "files/SampleFormat.h"
#include "engine/VectorWidth.h"

#include <cstdint>
#include <vector>

// What a channel's samples add up to, kept in the stored type's own terms
// so that integer samples need no conversion.
struct LevelSums
{
    explicit LevelSums(int channels) : peaks(channels), squares(channels), clips(channels) {}

    void Merge(const LevelSums& other);

    std::vector<double> peaks; // largest magnitude, in stored units
    std::vector<double> squares;
    std::vector<std::int64_t> clips; // integer samples at the type's limits, float ones from 1 up
};

// Adds the frames of a block to the sums of its channels. May read up to
// 16 bytes past the block's last frame, which needs that room.
using LevelAdder = void (*)(const unsigned char* block, std::int64_t frames, int channels,
                            LevelSums& sums);

// The adder for samples of the type; none for a type it cannot read.
// Three-byte samples are read eight or sixteen channels at a time, as the
// vectors allow.
LevelAdder LevelAdderFor(SampleType type, VectorWidth width = WidestVectors());

// The stored value of full scale: 1 for floats.
double FullScaleOf(SampleType type);
