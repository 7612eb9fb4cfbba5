#include "files/PageEnds.h"

#include <gtest/gtest.h>

namespace {
// Holding back the frames it names must end the write on a page boundary
// whenever whole frames can, hold back no more than the write has and no
// more than the room kept for them, and never split a frame.
TEST(PageEndsTest, HeldBackFramesEndTheWriteOnAPage)
{
    const std::int64_t page = PageEnds::kPageBytes;
    for (int frameBytes : {1, 2, 3, 4, 6, 8, 12, 24, 96, 100, 4096, 6144}) {
        const PageEnds ends(frameBytes);
        for (std::int64_t end = 0; end < 3 * page; end += 7) {
            SCOPED_TRACE(testing::Message() << frameBytes << "-byte frames ending at " << end);
            const std::int64_t held = ends.HeldBack(end, 1 << 20);
            EXPECT_EQ(held % frameBytes, 0);
            EXPECT_LE(held, ends.Room());
            const bool reachable =
                end % page % (frameBytes & -frameBytes) == 0 || frameBytes % page == 0;
            if (reachable && ends.Room() > 0)
                EXPECT_EQ((end - held) % page, 0);
            else
                EXPECT_EQ(held, 0);
            EXPECT_EQ(ends.HeldBack(end, held > 0 ? held - 1 : 0), 0);
        }
    }
}

// Frames of an odd size whose carry would take many pages are written as
// they come.
TEST(PageEndsTest, LargeOddFramesAreNotHeldBack)
{
    const PageEnds ends(189);
    EXPECT_EQ(ends.Room(), 0);
    EXPECT_EQ(ends.HeldBack(100, 1 << 20), 0);
}
} // namespace
