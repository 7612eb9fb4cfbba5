#include "engine/VectorWidth.h"

#include "platform/Platform.h"

namespace {
// Each width needs the instructions of the narrower ones too.
std::vector<VectorWidth> FindWidths()
{
    const Platform::VectorInstructions has = Platform::ProcessorVectorInstructions();
    std::vector<VectorWidth> widths = {VectorWidth::Plain};
    if (!has.sse2)
        return widths;
    widths.push_back(VectorWidth::Bits128);
    if (!has.avx2)
        return widths;
    widths.push_back(VectorWidth::Bits256);
    if (has.avx512f && has.avx512bw && has.avx512vbmi)
        widths.push_back(VectorWidth::Bits512);
    return widths;
}
} // namespace

const std::vector<VectorWidth>& VectorWidths()
{
    // The processor is asked once.
    static const std::vector<VectorWidth> widths = FindWidths();
    return widths;
}

VectorWidth WidestVectors()
{
    return VectorWidths().back();
}
