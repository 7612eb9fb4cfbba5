#pragma once

#include "platform/Refusal.h"

#include <wx/string.h>

#include <cstddef>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

// A profile entry's remix arguments, read once into a table the way SoX
// 14.4.2's remix effect reads them: the same words are accepted, and every
// number means what it means to SoX. Nothing is mixed here; the table only
// says what SoX would mix.
//
// How SoX turns the table into one factor per input channel, for a recording
// of N channels:
// - an input takes the channels from Low(N) to High(N), lowest first, each
//   with the input's gain;
// - a gain letter makes the factor: v the value (1 when none is written),
//   p exp(dB * ln 10 * 0.05), i the same negated (0 dB when none is written);
// - an input without a gain letter gets 1 / n, or 1 / sqrt(n) with -p, where
//   n counts the input channels of its output channel (each channel of a
//   range), when the mode is Automatic, or Default and no input of that
//   output channel has a gain letter; otherwise 1. SoX marks such an input
//   by a factor of +inf, so an input whose gain comes out as +inf ("1vinf",
//   "1v1e999", "1p7000") is weighed the same way, though its output channel
//   has a gain letter.

// Which weight SoX gives the inputs of an output channel that carry no gain
// letter (see above).
enum class RemixMode {
    Default,   // no -m or -a: automatic unless the output channel gives a gain
    Automatic, // -a
    Manual,    // -m
};

// A channel number as SoX reads it (C's "%i": decimal, 0x hexadecimal or
// 0 octal, with an optional sign, the value wrapped to an int).
struct RemixChannel
{
    int number = 0;
    // Written as decimal digits alone, without a leading zero, and read as
    // the very number written.
    bool plain = false;
};

// The letter that gives an input its gain, if any.
enum class RemixGainKind {
    None,     // no letter: the mode decides
    Factor,   // v: the value is a factor
    Decibels, // p: the value is in dB
    Inverted, // i: the value is in dB, the signal inverted
};

struct RemixGain
{
    RemixGainKind kind = RemixGainKind::None;
    // The number written after the letter, as C's "%lf" reads it; none when
    // the letter stands alone (v then means 1, p and i 0 dB).
    std::optional<double> value;
};

// One comma-separated part of an output channel: a channel or a range of
// channels, then maybe a gain.
struct RemixInput
{
    // The first channel written; none when left out ("-3", "-", "v2", ","),
    // which SoX reads as channel 1.
    std::optional<RemixChannel> first;
    // A range "a-b", "a-", "-b" or "-".
    bool range = false;
    // The range's other end; none when left out: the recording's last
    // channel. Unused when there is no range.
    std::optional<RemixChannel> last;
    RemixGain gain;

    // The lowest and highest input channel this input takes (from 1), for a
    // recording of the given number of channels; SoX takes them all, lowest
    // first, whichever order the range was written in.
    int Low(int recordingChannels) const;
    int High(int recordingChannels) const;
};

// One word of the arguments: one channel of the output file.
struct RemixOutput
{
    // Set when the word is a lone 0 (maybe followed by one separator SoX
    // ignores, as in "0,"): the channel is silent and has no inputs.
    std::optional<RemixChannel> silence;
    std::vector<RemixInput> inputs;

    // True when some input carries a gain letter.
    bool GivesGain() const;
};

struct RemixTable
{
    RemixMode mode = RemixMode::Default;
    bool power = false; // -p: automatic weights by the square root
    std::vector<RemixOutput> outputs;

    // The input channel (from 1) each output channel copies, or 0 for a
    // silent one, when every output channel is a lone plainly written channel
    // number or 0, without range or gain letter; none otherwise. The options
    // change nothing for a lone channel.
    std::optional<std::vector<int>> SelectedChannels() const;

    // The highest channel number written; 0 when none is (silence, or ranges
    // and gains with their channels left out).
    int HighestChannelNamed() const;
};

// Why SoX refuses the arguments.
enum class RemixProblem {
    NoOutputChannel,     // no word, or options only
    MisplacedOption,     // -m or -a after an output channel or in the wrong order
    NotANumber,          // a channel or gain is expected here
    UnexpectedCharacter, // after a number, something other than a separator
    ChannelOutOfRange,   // a channel number SoX reads as negative
    SilenceNotAlone,     // 0 with anything else in its output channel
    RangeReachesZero,    // a range to channel 0: SoX takes it, then crashes
};

struct RemixError
{
    RemixProblem problem = RemixProblem::NoOutputChannel;
    wxString word;       // the word refused; empty for NoOutputChannel
    size_t position = 0; // where in the word the problem is

    // The problem in words, for instance: 0-2: 0 (silence) must stand alone
    // in its output channel.
    wxString Describe() const;
};

// The table, or why SoX refuses the arguments.
using RemixParse = Checked<RemixTable, RemixError>;

// Reads remix arguments as SoX 14.4.2 would: the words split at white space,
// first -m, -a and -p (each optional, in that order), then one word per
// output channel.
RemixParse ParseRemix(const wxString& spec);

// The input channel (from 1) each output channel copies, or 0 for a silent
// one, when a profile entry's remix arguments do nothing else. False when
// they mix, scale or invert, or are no remix arguments at all.
bool SelectsChannels(const wxString& remix, std::vector<int>& channels);

// The highest input channel the remix arguments name; 0 when they name none
// (silence, or open ranges only) or are no remix arguments.
int HighestChannelNamed(const wxString& remix);

// The channels the remix arguments write; 0 when they are no remix
// arguments.
int RemixOutputChannels(const wxString& remix);
