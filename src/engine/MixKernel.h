#pragma once

#include "core/Remix.h"
#include "files/SampleFormat.h"
#include "engine/VectorWidth.h"

#include <cstdint>
#include <optional>
#include <vector>

// One input channel of an output channel and its factor.
struct MixTerm
{
    int channel = 0; // from 0
    double factor = 1;
};

// The terms of every output channel, in the order SoX sums them; an output
// channel without terms is silent.
using MixFactors = std::vector<std::vector<MixTerm>>;

// The factors SoX's remix gives the table for a recording of the given
// number of channels; none when the table names a channel it lacks.
std::optional<MixFactors> FactorsFor(const RemixTable& table, int recordingChannels);

// Mixes frames as SoX's remix does under -D: every input sample taken to the
// 32-bit integer scale, the terms summed in double, the sum rounded half
// away from zero and clipped to 32 bits, then brought back to the input's
// sample type by SoX's own rounding, without dither. Every vector width
// gives the same samples.
class MixKernel
{
public:
    MixKernel(MixFactors factors, SampleType type, VectorWidth width = WidestVectors());

    int OutputChannels() const { return static_cast<int>(factors.size()); }

    // Mixes frames (frameBytes apart in block) into out, packed samples of
    // the input's type; returns how many output samples were clipped.
    std::int64_t Mix(const unsigned char* block, std::int64_t frames, int frameBytes,
                     unsigned char* out) const;

private:
    MixFactors factors;
    // The vector paths convert each input channel the terms read once per
    // chunk: columns lists those channels, and byColumn holds the terms
    // with each channel given as its place in columns.
    MixFactors byColumn;
    std::vector<int> columns;
    SampleType type;
    VectorWidth width;
};
