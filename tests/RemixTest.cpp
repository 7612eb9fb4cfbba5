#include "core/Remix.h"
#include "CliRunner.h"
#include "TestSupport.h"
#include "core/Profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
// What the real SoX does with remix arguments.
enum class Sox {
    Takes,   // runs, or fails later for want of input channels
    Refuses, // stops with its usage message
    Crashes, // takes them, then dies reading before the first channel
};

// Runs the real SoX on remix arguments: a null input of 64 channels, so that
// a channel number up to 64 is no problem, to a null output. SoX reads the
// remix arguments when it sets up the effect and stops there, with status 1
// and its usage message, when it refuses them; a channel beyond the input's
// is a later failure, with status 2.
Sox RunSoxRemix(const wxString& spec)
{
    std::vector<wxString> arguments = {RealSox(), "-c", "64", "-n", "-n", "remix"};
    for (const wxString& word : RemixWords(spec))
        arguments.push_back(word);
    for (const char* word : {"trim", "0", "0"})
        arguments.push_back(word);
    TempFolder folder;
    const ProgramResult result = ChildProcess(arguments, folder.Path()).Wait();
    if (result.signal != 0)
        return Sox::Crashes;
    // A range up to a huge channel is taken too, then SoX runs out of
    // memory for its table of channels (where a long has 32 bits, the
    // number stops at 2147483647 instead of wrapping round).
    if (result.exitCode == 0 ||
        (result.exitCode == 2 && result.err.find("too few input channels") != std::string::npos) ||
        (result.exitCode == 2 && result.err.find("out of memory") != std::string::npos))
        return Sox::Takes;
    EXPECT_EQ(result.exitCode, 1) << spec << ": " << result.err;
    EXPECT_NE(result.err.find("remix"), std::string::npos) << spec << ": " << result.err;
    return Sox::Refuses;
}

// The parser takes exactly what SoX takes. A word that is another effect's
// name ("1 trim 0 1") ends the remix arguments for SoX, so it is no case here.
TEST(RemixParserTest, TakesWhatSoxTakes)
{
    ASSERT_FALSE(RealSox().empty());
    const struct
    {
        const char* spec;
        Sox sox;
    } cases[] = {
        // Channels, silence, ranges, mixes, gains.
        {"1", Sox::Takes},
        {"0", Sox::Takes},
        {"12 13", Sox::Takes},
        {"0 2", Sox::Takes},
        {"1-2", Sox::Takes},
        {"3-1", Sox::Takes},
        {"1-64", Sox::Takes},
        {"-2", Sox::Takes},
        {"2-", Sox::Takes},
        {"-", Sox::Takes},
        {"1,2", Sox::Takes},
        {"1v0.5", Sox::Takes},
        {"1v0.5,2v0.5", Sox::Takes},
        {"1p-6", Sox::Takes},
        {"1i", Sox::Takes},
        {"1i-3", Sox::Takes},
        {"1v", Sox::Takes},
        {"2-5p3", Sox::Takes},
        // Options: -m, -a, -p, each at most once, in this order, then a channel.
        {"-m 1", Sox::Takes},
        {"-a 1v.5", Sox::Takes},
        {"-p 1 2", Sox::Takes},
        {"-m -a -p 1", Sox::Takes},
        {"-a", Sox::Refuses},
        {"-m", Sox::Refuses},
        {"-m -p", Sox::Refuses},
        {"1 -m", Sox::Refuses},
        {"-a -m 1", Sox::Refuses},
        {"-p -m 1", Sox::Refuses},
        {"-m -m 1", Sox::Refuses},
        // -p out of place is a range of every channel at 0 dB.
        {"1 -p", Sox::Takes},
        {"-p -p", Sox::Takes},
        // Parts left out keep their defaults: channel 1, the last channel, no gain.
        {"1,", Sox::Takes},
        {",1", Sox::Takes},
        {",", Sox::Takes},
        {",,", Sox::Takes},
        {"v2", Sox::Takes},
        {"p3", Sox::Takes},
        {"-v", Sox::Takes},
        {"-i", Sox::Takes},
        {"-,", Sox::Takes},
        {"1v,", Sox::Takes},
        {"1v,2", Sox::Takes},
        {"1v1,,2", Sox::Takes},
        // Silence stands alone; one separator after it is ignored.
        {"0-2", Sox::Refuses},
        {"0v2", Sox::Refuses},
        {"1,0", Sox::Refuses},
        {"0,1", Sox::Refuses},
        {"0,", Sox::Takes},
        {"0v", Sox::Takes},
        {"0p,", Sox::Refuses},
        {"0,,", Sox::Refuses},
        // A range to channel 0 passes SoX's reading, then crashes it.
        {"1-0", Sox::Crashes},
        {"-0", Sox::Crashes},
        {"2-0", Sox::Crashes},
        // Channel numbers are C integers: sign, octal, hexadecimal.
        {"+1", Sox::Takes},
        {"+0", Sox::Takes},
        {"00", Sox::Takes},
        {"010", Sox::Takes},
        {"08", Sox::Refuses},
        {"0x1f", Sox::Takes},
        {"0X1F", Sox::Takes},
        {"0x", Sox::Takes},
        {"0xv", Sox::Takes},
        {"0xz", Sox::Refuses},
        {"1-+2", Sox::Takes},
        {"1-+", Sox::Refuses},
        {"1--2", Sox::Refuses},
        {"--", Sox::Refuses},
        {"2147483647", Sox::Takes},
#ifdef __WINDOWS__
        // Huge numbers: read as a 32-bit long, which stops at its limits.
        {"2147483648", Sox::Takes},
        {"4294967296", Sox::Takes},
        {"4294967297", Sox::Takes},
        {"9223372036854775807", Sox::Takes},
        {"99999999999999999999", Sox::Takes},
        {"1--4294967295", Sox::Refuses},
        {"1-4294967296", Sox::Takes},
#else
        // Huge numbers: read as a 64-bit long, then cut to 32 bits.
        {"2147483648", Sox::Refuses},
        {"4294967296", Sox::Takes},
        {"4294967297", Sox::Takes},
        {"9223372036854775807", Sox::Refuses},
        {"99999999999999999999", Sox::Refuses},
        {"1--4294967295", Sox::Takes},
        {"1-4294967296", Sox::Crashes},
#endif
        // Gains are C floating point numbers, as the GNU C library reads them.
        {"1e2", Sox::Refuses},
        {"1.5", Sox::Refuses},
        {"1v1e2", Sox::Takes},
        {"1v1e", Sox::Takes},
        {"1v1e+", Sox::Takes},
        {"1v.5", Sox::Takes},
        {"1v5.", Sox::Takes},
        {"1v.", Sox::Refuses},
        {"1v+", Sox::Refuses},
        {"1v-", Sox::Refuses},
        {"1vinf", Sox::Takes},
        {"1v-INFINITY", Sox::Takes},
        {"1vinfi", Sox::Refuses},
        {"1vinfinityx", Sox::Refuses},
        {"1vnan", Sox::Takes},
        {"1vna", Sox::Refuses},
        {"1vnan(1)", Sox::Refuses},
        {"1v0x1p3", Sox::Takes},
        {"1v0x1p", Sox::Takes},
        {"1v0x.", Sox::Takes},
        {"1v0x", Sox::Refuses},
#ifndef __WINDOWS__
        // Windows' C runtime reads "0x.p1" as a number; the parser keeps to
        // the stricter reading, which refuses it.
        {"1v0x.p1", Sox::Refuses},
#endif
        {"1v1e999", Sox::Takes},
        {"1v1e-999", Sox::Takes},
        {"1v1.2.3", Sox::Refuses},
        // Gains at the ends of the double, and past them.
        {"1v1e30", Sox::Takes},
        {"1p1000", Sox::Takes},
        {"1p7000", Sox::Takes},
        {"1v-1e308", Sox::Takes},
        {"1v1.8e308", Sox::Takes},
        {"1v0x1p1024", Sox::Takes},
        {"1v4.9e-324", Sox::Takes},
        {"1v2.4e-324", Sox::Takes},
        {"1v0", Sox::Takes},
        {"1v-0", Sox::Takes},
        {"1v+inf", Sox::Takes},
        {"1p-inf", Sox::Takes},
        {"1iINF", Sox::Takes},
        {"1vinfinit", Sox::Refuses},
        {"-m 1vinf 2vinf", Sox::Takes},
        {"-m 1vinf,2v-inf", Sox::Takes},
        {"1v1e308,2v1e308", Sox::Takes},
        {"1vNAN", Sox::Takes},
        {"1v-nan", Sox::Takes},
        {"1pnan", Sox::Takes},
        {"1inan", Sox::Takes},
        {"1vnan()", Sox::Refuses},
        // Anything else.
        {"", Sox::Refuses},
        {" ", Sox::Refuses},
        {"1x", Sox::Refuses},
        {"x", Sox::Refuses},
        {"1vv2", Sox::Refuses},
        {"1vv", Sox::Refuses},
        {"1p1p", Sox::Refuses},
        {"1i2i", Sox::Refuses},
        {"1-2-3", Sox::Refuses},
        {"b,", Sox::Refuses},
        {"1;2", Sox::Refuses},
        {"\"1\"", Sox::Refuses},
        {"1 --help", Sox::Refuses},
        {"1 2 3x", Sox::Refuses},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunSoxRemix(c.spec), c.sox) << "'" << c.spec << "'";
        EXPECT_EQ(ParseRemix(c.spec).Ok(), c.sox == Sox::Takes) << "'" << c.spec << "'";
    }
}

TEST(RemixParserTest, ReadsATable)
{
    const RemixParse parse = ParseRemix("-m -a -p 1v0.5,3-2p-6 0 -i 4- 2p");
    ASSERT_TRUE(parse.Ok());
    const RemixTable& table = parse.Value();
    EXPECT_EQ(table.mode, RemixMode::Automatic);
    EXPECT_TRUE(table.power);
    ASSERT_EQ(table.outputs.size(), 5u);

    const RemixOutput& mix = table.outputs[0];
    EXPECT_FALSE(mix.silence);
    EXPECT_TRUE(mix.GivesGain());
    ASSERT_EQ(mix.inputs.size(), 2u);
    ASSERT_TRUE(mix.inputs[0].first);
    EXPECT_EQ(mix.inputs[0].first->number, 1);
    EXPECT_TRUE(mix.inputs[0].first->plain);
    EXPECT_FALSE(mix.inputs[0].range);
    EXPECT_EQ(mix.inputs[0].gain.kind, RemixGainKind::Factor);
    EXPECT_EQ(mix.inputs[0].gain.value, 0.5);
    EXPECT_TRUE(mix.inputs[1].range);
    EXPECT_EQ(mix.inputs[1].first->number, 3);
    ASSERT_TRUE(mix.inputs[1].last);
    EXPECT_EQ(mix.inputs[1].last->number, 2);
    EXPECT_EQ(mix.inputs[1].Low(8), 2);
    EXPECT_EQ(mix.inputs[1].High(8), 3);
    EXPECT_EQ(mix.inputs[1].gain.kind, RemixGainKind::Decibels);
    EXPECT_EQ(mix.inputs[1].gain.value, -6.0);

    const RemixOutput& silence = table.outputs[1];
    ASSERT_TRUE(silence.silence);
    EXPECT_TRUE(silence.silence->plain);
    EXPECT_TRUE(silence.inputs.empty());

    // "-i": every channel, inverted at 0 dB.
    ASSERT_EQ(table.outputs[2].inputs.size(), 1u);
    const RemixInput& all = table.outputs[2].inputs[0];
    EXPECT_FALSE(all.first);
    EXPECT_TRUE(all.range);
    EXPECT_FALSE(all.last);
    EXPECT_EQ(all.Low(8), 1);
    EXPECT_EQ(all.High(8), 8);
    EXPECT_EQ(all.gain.kind, RemixGainKind::Inverted);
    EXPECT_FALSE(all.gain.value);

    // "4-": from 4 to the last channel; with fewer channels, from the last
    // channel up to 4 (which SoX then finds missing).
    const RemixInput& open = table.outputs[3].inputs[0];
    EXPECT_EQ(open.Low(8), 4);
    EXPECT_EQ(open.High(8), 8);
    EXPECT_EQ(open.Low(2), 2);
    EXPECT_EQ(open.High(2), 4);
    EXPECT_EQ(open.gain.kind, RemixGainKind::None);
    EXPECT_FALSE(table.outputs[3].GivesGain());

    EXPECT_EQ(table.outputs[4].inputs[0].gain.kind, RemixGainKind::Decibels);
    EXPECT_FALSE(table.outputs[4].inputs[0].gain.value);

    EXPECT_EQ(ParseRemix("1").Value().mode, RemixMode::Default);
    EXPECT_FALSE(ParseRemix("1").Value().power);
    EXPECT_EQ(ParseRemix("-m 1").Value().mode, RemixMode::Manual);
}

TEST(RemixParserTest, ReadsNumbersAsSoxDoes)
{
    const auto firstInput = [](const char* spec) {
        const RemixParse parse = ParseRemix(spec);
        EXPECT_TRUE(parse.Ok()) << spec;
        return parse.Ok() ? parse.Value().outputs[0].inputs.at(0) : RemixInput();
    };
    const struct
    {
        const char* spec;
        int low;
        int high;
        bool plain;
    } channels[] = {
        {"12", 12, 12, true},
        {"010", 8, 8, false},
        {"0x1f", 31, 31, false},
        {"+3", 3, 3, false},
#ifndef __WINDOWS__
        // A 64-bit long cut to the int's 32 bits; Windows' long stops at
        // 2147483647 (see TakesWhatSoxTakes).
        {"4294967297", 1, 1, false},
        {"1--4294967295", 1, 1, true},
#endif
        {"v2", 1, 1, false},
        {"-5", 1, 5, false},
        {",", 1, 1, false},
    };
    for (const auto& c : channels) {
        const RemixInput input = firstInput(c.spec);
        EXPECT_EQ(input.Low(64), c.low) << c.spec;
        EXPECT_EQ(input.High(64), c.high) << c.spec;
        EXPECT_EQ(input.first && input.first->plain, c.plain) << c.spec;
    }
    EXPECT_FALSE(ParseRemix("00").Value().outputs[0].silence->plain);
    EXPECT_TRUE(ParseRemix("0,").Value().outputs[0].silence->plain);

    const double infinity = std::numeric_limits<double>::infinity();
    const struct
    {
        const char* spec;
        double value;
    } gains[] = {
        {"1v1e", 1},
        {"1v1e+", 1},
        {"1v5.", 5},
        {"1v.25", 0.25},
        {"1p-6", -6},
        {"1v0x1p3", 8},
        {"1v0x1p", 1},
        {"1v0x.8", 0.5},
        {"1vinf", infinity},
        {"1v-INFINITY", -infinity},
        {"1v1e999", infinity},
        {"1v-1e999", -infinity},
        {"1v1e-999", 0},
        {"1v0.1", 0.1},
        {"1i3", 3},
        {"1v1e30", 1e30},
        {"1p7000", 7000},
        {"1v-1e308", -1e308},
        {"1v1.8e308", infinity},
        {"1v0x1p1024", infinity},
        {"1v4.9e-324", std::numeric_limits<double>::denorm_min()},
        {"1v2.4e-324", 0},
        {"1v+inf", infinity},
        {"1p-inf", -infinity},
    };
    for (const auto& g : gains) {
        const RemixInput input = firstInput(g.spec);
        ASSERT_TRUE(input.gain.value) << g.spec;
        EXPECT_EQ(*input.gain.value, g.value) << g.spec;
    }
    for (const char* spec : {"1vnan", "1vNAN", "1v-nan", "1pnan", "1inan"})
        EXPECT_TRUE(std::isnan(*firstInput(spec).gain.value)) << spec;
    EXPECT_TRUE(std::signbit(*firstInput("1v-0x.").gain.value));
}

TEST(RemixParserTest, SaysWhySoxRefuses)
{
    const struct
    {
        const char* spec;
        RemixProblem problem;
        const char* word;
        size_t position;
    } cases[] = {
        {"", RemixProblem::NoOutputChannel, "", 0},
        {"-m -p", RemixProblem::NoOutputChannel, "", 0},
        {"1 -m", RemixProblem::MisplacedOption, "-m", 0},
        {"-a -m 1", RemixProblem::MisplacedOption, "-m", 0},
        {"1 2x 3", RemixProblem::UnexpectedCharacter, "2x", 1},
        {"1.5", RemixProblem::UnexpectedCharacter, "1.5", 1},
        {"1vx", RemixProblem::NotANumber, "1vx", 2},
        {"1--2", RemixProblem::ChannelOutOfRange, "1--2", 2},
#ifndef __WINDOWS__
        // Cut to 32 bits it is negative; Windows' long stops at 2147483647.
        {"2147483648", RemixProblem::ChannelOutOfRange, "2147483648", 0},
#endif
        {"0-2", RemixProblem::SilenceNotAlone, "0-2", 1},
        {"1,0", RemixProblem::SilenceNotAlone, "1,0", 2},
        {"1-0", RemixProblem::RangeReachesZero, "1-0", 2},
    };
    for (const auto& c : cases) {
        const RemixParse parse = ParseRemix(c.spec);
        ASSERT_FALSE(parse.Ok()) << c.spec;
        EXPECT_EQ(parse.Why().problem, c.problem) << c.spec;
        EXPECT_EQ(parse.Why().word, c.word) << c.spec;
        EXPECT_EQ(parse.Why().position, c.position) << c.spec;
    }
    EXPECT_EQ(ParseRemix("0-2").Why().Describe(),
              "0-2: 0 (silence) must stand alone in its output channel");
    EXPECT_EQ(ParseRemix("1 3x").Why().Describe(), "3x: \"x\" cannot follow a number");
}
TEST(RemixTableTest, TellsChannelSelectionsFromMixes)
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
        // SoX reads these as the lone channel too.
        {"1,", {1}},
        {"0,", {0}},
        {"-m -a -p 2 0", {2, 0}},
        // Not written plainly, or not a lone channel.
        {"00", {}},
        {"+1", {}},
        {"0x1", {}},
        {"4294967297", {}},
        {",", {}},
        {"1v", {}},
        {"1 -p", {}},
        {"1-0", {}},
    };
    for (const auto& c : cases) {
        std::vector<int> channels{99};
        EXPECT_EQ(SelectsChannels(c.remix, channels), !c.channels.empty()) << c.remix;
        EXPECT_EQ(channels, c.channels) << c.remix;
        const RemixParse parse = ParseRemix(c.remix);
        EXPECT_EQ(parse.Ok() && parse.Value().SelectedChannels(), !c.channels.empty()) << c.remix;
    }
}

TEST(RemixTableTest, FindsTheHighestChannelNamed)
{
    const struct
    {
        const char* remix;
        int highest;
    } cases[] = {
        {"0", 0},
        {"3 1", 3},
        {"-m 4", 4},
        {"2-6", 6},
        {"-5", 5},
        {"7-", 7},
        {"1v0.5,9p-3", 9},
        {"p3", 0},
        {"-p 2,11i", 11},
        {"3-1", 3},
        {"-", 0},
        {"v2,", 0},
        {"0x10", 16},
        {"010", 8},
        {"x", 0},
        {"1 2x", 0},
#ifndef __WINDOWS__
        // -4294967295 cut to 32 bits is 1; Windows' long stops at -2147483648.
        {"1--4294967295", 1},
#endif
    };
    for (const auto& c : cases)
        EXPECT_EQ(HighestChannelNamed(c.remix), c.highest) << c.remix;
}
} // namespace
