#include "engine/GatherSamples.h"

#include <algorithm>
#include <cstring>

namespace {
// Copies up to Width bytes by copying Width: the extra bytes land where the
// samples that follow go, which are written after them.
template <int Width> inline void CopyWide(unsigned char* to, const unsigned char* from)
{
    unsigned char bytes[Width];
    std::memcpy(bytes, from, Width);
    std::memcpy(to, bytes, Width);
}

inline void CopyRun(unsigned char* to, const unsigned char* from, int bytes)
{
    if (bytes <= 8)
        CopyWide<8>(to, from);
    else if (bytes <= 16)
        CopyWide<16>(to, from);
    else
        std::memcpy(to, from, static_cast<size_t>(bytes));
}

// One run of Bytes bytes per frame. Three and six bytes move as four and
// eight; the last frame is copied exactly.
template <int Bytes>
void GatherOneRun(const unsigned char* from, std::int64_t frames, int frameBytes,
                  unsigned char* out)
{
    constexpr int width = Bytes == 3 ? 4 : Bytes == 6 ? 8 : Bytes;
    for (std::int64_t f = 0; f + 1 < frames; ++f, from += frameBytes, out += Bytes)
        CopyWide<width>(out, from);
    std::memcpy(out, from, Bytes);
}
} // namespace

SampleGather::SampleGather(int bytesPerSample, const std::vector<int>& offsets,
                           unsigned char silence)
{
    for (int offset : offsets) {
        const bool silent = offset < 0;
        Run* last = runs.empty() ? nullptr : &runs.back();
        if (last && last->silent == silent && (silent || last->offset + last->bytes == offset))
            last->bytes += bytesPerSample;
        else
            runs.push_back({silent ? 0 : offset, bytesPerSample, silent});
        outputFrameBytes += bytesPerSample;
    }
    // Room for the widest copy out of it.
    silenceFrame.assign(static_cast<size_t>(outputFrameBytes) + 16, silence);
}

void SampleGather::Gather(const unsigned char* block, std::int64_t frames, int frameBytes,
                          unsigned char* out) const
{
    if (frames <= 0 || runs.empty())
        return;
    if (runs.size() > 1) {
        GatherRuns(block, frames, frameBytes, out);
        return;
    }
    const Run& run = runs[0];
    if (run.silent) {
        std::memset(out, silenceFrame[0], static_cast<size_t>(frames * run.bytes));
        return;
    }
    const unsigned char* from = block + run.offset;
    switch (run.bytes) {
    case 1:
        return GatherOneRun<1>(from, frames, frameBytes, out);
    case 2:
        return GatherOneRun<2>(from, frames, frameBytes, out);
    case 3:
        return GatherThreeByteChannel(from, frames, frameBytes, out);
    case 4:
        return GatherOneRun<4>(from, frames, frameBytes, out);
    case 6:
        return GatherOneRun<6>(from, frames, frameBytes, out);
    case 8:
        return GatherOneRun<8>(from, frames, frameBytes, out);
    case 16:
        return GatherOneRun<16>(from, frames, frameBytes, out);
    default:
        GatherRuns(block, frames, frameBytes, out);
    }
}

void SampleGather::GatherRuns(const unsigned char* block, std::int64_t frames, int frameBytes,
                              unsigned char* out) const
{
    // Silent runs read from the silence frame, which does not move.
    const unsigned char* const bases[2] = {block, silenceFrame.data()};
    const std::int64_t steps[2] = {frameBytes, 0};
    // A wide copy reaches at most 15 bytes past its run: the frames that
    // end the range are copied exactly.
    const std::int64_t exactFrames = std::min<std::int64_t>(frames, 16 / outputFrameBytes + 1);
    std::int64_t f = 0;
    for (; f < frames - exactFrames; ++f) {
        for (const Run& run : runs) {
            CopyRun(out, bases[run.silent] + run.offset + f * steps[run.silent], run.bytes);
            out += run.bytes;
        }
    }
    for (; f < frames; ++f) {
        for (const Run& run : runs) {
            std::memcpy(out, bases[run.silent] + run.offset + f * steps[run.silent],
                        static_cast<size_t>(run.bytes));
            out += run.bytes;
        }
    }
}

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
