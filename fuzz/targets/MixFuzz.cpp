// The mix of a remix entry over any samples: every vector width this
// processor has gives the plain loop's samples and clip count, bit for bit.
//
// Input: a byte choosing the sample type, a byte giving the recording's
// channels, the remix arguments up to a newline, then the samples.
#include "FuzzSupport.h"

#include "core/Remix.h"
#include "engine/MixKernel.h"
#include "engine/VectorWidth.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {
constexpr SampleType kTypes[] = {SampleType::U8,    SampleType::Int16, SampleType::Int24,
                                 SampleType::Int32, SampleType::Float, SampleType::Double};
// Enough frames to pass every vector path and its tail, few enough to be quick.
constexpr std::int64_t kMostFrames = 1024;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    FuzzFolder(); // sets up the toolkit
    const SampleType type = kTypes[data[0] % std::size(kTypes)];
    const int channels = 1 + data[1] % 32;
    const FirstLine split =
        SplitFirstLine(std::string(reinterpret_cast<const char*>(data) + 2, size - 2));
    const RemixParse parse = ParseRemix(wxString::FromUTF8(split.line));
    if (!parse.Ok())
        return 0;
    const std::optional<MixFactors> factors = FactorsFor(parse.Value(), channels);
    if (!factors)
        return 0;
    size_t terms = 0;
    for (const std::vector<MixTerm>& output : *factors)
        terms += output.size();
    if (terms > 4096)
        return 0;

    const int sampleBytes = BytesPerSample(type);
    const int frameBytes = sampleBytes * channels;
    const std::int64_t frames = std::min<std::int64_t>(
        static_cast<std::int64_t>(split.rest.size()) / frameBytes, kMostFrames);
    const size_t outBytes =
        static_cast<size_t>(frames) * factors->size() * static_cast<size_t>(sampleBytes);
    const auto* block = reinterpret_cast<const unsigned char*>(split.rest.data());

    std::vector<unsigned char> plain(outBytes + 1, 0xA5);
    const std::int64_t plainClips =
        MixKernel(*factors, type, VectorWidth::Plain).Mix(block, frames, frameBytes, plain.data());
    FUZZ_REQUIRE(plainClips >= 0 &&
                 plainClips <= frames * static_cast<std::int64_t>(factors->size()));
    FUZZ_REQUIRE(plain.back() == 0xA5); // nothing written past the output
    for (const VectorWidth width : VectorWidths()) {
        std::vector<unsigned char> out(outBytes + 1, 0x5A);
        const std::int64_t clips =
            MixKernel(*factors, type, width).Mix(block, frames, frameBytes, out.data());
        FUZZ_REQUIRE(clips == plainClips);
        FUZZ_REQUIRE(out.back() == 0x5A);
        FUZZ_REQUIRE(std::equal(out.begin(), out.end() - 1, plain.begin()));
    }
    return 0;
}
