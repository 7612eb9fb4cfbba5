#pragma once

#include <vector>

// The widest vector instructions a kernel may use, named by their bits.
// Each width takes in the narrower ones: a kernel uses its widest path no
// wider than the width it is given, and its plain loop where it has none.
// Every path gives the same samples.
enum class VectorWidth {
    Plain = 0,     // no vector instructions
    Bits128 = 128, // SSE2
    Bits256 = 256, // AVX2
    Bits512 = 512, // AVX-512 with byte and word lanes and byte permutes (F, BW, VBMI)
};

// The widths this processor has, narrowest (Plain) first.
const std::vector<VectorWidth>& VectorWidths();

// The widest of them, which the kernels use unless told otherwise.
VectorWidth WidestVectors();
