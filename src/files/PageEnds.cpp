#include "files/PageEnds.h"

namespace {
// Frames whose carry would take more than this are written as they come.
constexpr std::int64_t kMostRoom = 64 << 10;
} // namespace

PageEnds::PageEnds(int frameBytesIn) : frameBytes(frameBytesIn)
{
    if (frameBytes <= 0)
        return;
    while (sharedPower < kPageBytes && frameBytes % (sharedPower * 2) == 0)
        sharedPower *= 2;
    period = kPageBytes / sharedPower;
    // frameBytes / sharedPower is odd, so it has an inverse modulo a power
    // of two. An odd number is its own inverse modulo 8, and each Newton step
    // doubles the bits that are right: three steps reach a page's twelve.
    const std::uint64_t odd = static_cast<std::uint64_t>(frameBytes / sharedPower);
    std::uint64_t x = odd;
    for (int step = 0; step < 3; ++step)
        x *= 2 - odd * x;
    inverse = static_cast<std::int64_t>(x % static_cast<std::uint64_t>(period));
    const std::int64_t most = (period - 1) * frameBytes;
    room = most <= kMostRoom ? most : 0;
}

std::int64_t PageEnds::HeldBack(std::int64_t end, std::int64_t bytes) const
{
    if (room == 0 || end < 0)
        return 0;
    const std::int64_t past = end % kPageBytes;
    if (past % sharedPower != 0)
        return 0;
    const std::int64_t frames = past / sharedPower * inverse % period;
    const std::int64_t held = frames * frameBytes;
    return held <= bytes ? held : 0;
}
