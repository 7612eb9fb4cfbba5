#include "core/Remix.h"
#include "engine/ChannelSplitter.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {
TEST(ChannelSplitterTest, TellsChannelSelectionsFromMixes)
{
    const struct
    {
        const char* remix;
        std::vector<int> channels; // empty: not a plain selection
    } cases[] = {
        {"1", {1}},
        {"12 13", {12, 13}},
        {"0 2", {0, 2}},
        {"-p 6", {6}},
        {"-m 3 1", {3, 1}},
        {"1-2", {}},
        {"1-1", {}},
        {"1v1", {}},
        {"2i", {}},
        {"1,2", {}},
        {"01", {}},
        {"-m", {}},
        {"1 trim 0 1", {}},
    };
    for (const auto& c : cases) {
        std::vector<int> channels{99};
        EXPECT_EQ(SelectsChannels(c.remix, channels), !c.channels.empty()) << c.remix;
        EXPECT_EQ(channels, c.channels) << c.remix;
    }
}

TEST(ChannelSplitterTest, FindsTheHighestChannelNamed)
{
    const struct
    {
        const char* remix;
        int highest;
    } cases[] = {
        {"0", 0},        {"3 1", 3},      {"-m 4", 4},       {"2-6", 6},     {"-5", 5},
        {"7-", 7},       {"1v0.5,9p-3", 9}, {"p3", 0},       {"-p 2,11i", 11},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HighestChannelNamed(c.remix), c.highest) << c.remix;
}
} // namespace
