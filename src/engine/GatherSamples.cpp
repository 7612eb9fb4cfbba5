#include "engine/GatherSamples.h"

#include <cstring>

namespace {
// Copies one sample. Three-byte samples move as four bytes: the extra byte
// lands where the next sample of the same range goes.
template <int Bytes> inline void CopySample(unsigned char* to, const unsigned char* from)
{
    std::memcpy(to, from, Bytes == 3 ? 4 : Bytes);
}

template <int Bytes>
void Gather(const unsigned char* block, std::int64_t frames, int frameBytes,
            const std::vector<int>& offsets, unsigned char silence, unsigned char* out)
{
    if (frames == 0)
        return;
    if (offsets.size() == 1 && offsets[0] >= 0) {
        const unsigned char* from = block + offsets[0];
        if constexpr (Bytes == 3) {
            GatherThreeByteChannel(from, frames, frameBytes, out);
            return;
        }
        for (std::int64_t f = 0; f < frames; ++f, from += frameBytes, out += Bytes)
            CopySample<Bytes>(out, from);
        return;
    }
    const size_t channels = offsets.size();
    const auto gatherFrame = [&](const unsigned char* frame, bool last) {
        for (size_t c = 0; c < channels; ++c, out += Bytes) {
            if (offsets[c] < 0)
                std::memset(out, silence, Bytes);
            else if (last)
                std::memcpy(out, frame + offsets[c], Bytes);
            else
                CopySample<Bytes>(out, frame + offsets[c]);
        }
    };
    for (std::int64_t f = 0; f + 1 < frames; ++f)
        gatherFrame(block + f * frameBytes, false);
    gatherFrame(block + (frames - 1) * frameBytes, true);
}
} // namespace

// Four samples are packed into twelve bytes and stored as such, which takes
// far fewer stores than one sample at a time.
void GatherThreeByteChannel(const unsigned char* from, std::int64_t frames, int frameBytes,
                            unsigned char* out)
{
    std::int64_t f = 0;
    for (; f + 4 <= frames; f += 4, from += 4 * frameBytes, out += 12) {
        std::uint32_t a, b, c, d;
        std::memcpy(&a, from, 4);
        std::memcpy(&b, from + frameBytes, 4);
        std::memcpy(&c, from + 2 * frameBytes, 4);
        std::memcpy(&d, from + 3 * frameBytes, 4);
        const std::uint64_t low =
            (a & 0xFFFFFFu) | std::uint64_t(b & 0xFFFFFFu) << 24 | std::uint64_t(c) << 48;
        const std::uint32_t high = (c >> 16 & 0xFFu) | d << 8;
        std::memcpy(out, &low, 8);
        std::memcpy(out + 8, &high, 4);
    }
    for (; f < frames; ++f, from += frameBytes, out += 3)
        std::memcpy(out, from, 3);
}

void GatherSamples(int bytesPerSample, const unsigned char* block, std::int64_t frames,
                   int frameBytes, const std::vector<int>& offsets, unsigned char silence,
                   unsigned char* out)
{
    switch (bytesPerSample) {
    case 1:
        Gather<1>(block, frames, frameBytes, offsets, silence, out);
        break;
    case 2:
        Gather<2>(block, frames, frameBytes, offsets, silence, out);
        break;
    case 3:
        Gather<3>(block, frames, frameBytes, offsets, silence, out);
        break;
    case 4:
        Gather<4>(block, frames, frameBytes, offsets, silence, out);
        break;
    default:
        Gather<8>(block, frames, frameBytes, offsets, silence, out);
    }
}
