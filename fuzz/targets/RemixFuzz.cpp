// A profile entry's remix arguments: read as SoX reads them, or refused
// with a typed reason; what is read writes back to the same table, and
// gives each output channel the terms its inputs name.
#include "FuzzSupport.h"

#include "core/Profile.h"
#include "core/Remix.h"
#include "engine/MixKernel.h"

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>

namespace {
wxString ChannelText(const RemixChannel& channel)
{
    return wxString::Format("%d", channel.number);
}

// The table written as remix arguments, each input ended by the ',' SoX
// skips after it.
wxString Written(const RemixTable& table)
{
    wxString spec;
    if (table.mode == RemixMode::Manual)
        spec += "-m ";
    if (table.mode == RemixMode::Automatic)
        spec += "-a ";
    if (table.power)
        spec += "-p ";
    for (const RemixOutput& output : table.outputs) {
        if (output.silence) {
            spec += "0 ";
            continue;
        }
        // The inputs of one output run together into one word: first 2, last 5 and a gain of -3
        // decibels give "2-5p-3,".
        for (const RemixInput& input : output.inputs) {
            if (input.first)
                spec += ChannelText(*input.first);
            // Either end of a range may be open: without first this writes "-5", without last
            // "2-".
            if (input.range) {
                spec += "-";
                if (input.last)
                    spec += ChannelText(*input.last);
            }
            const RemixGain& gain = input.gain;
            if (gain.kind != RemixGainKind::None) {
                spec += gain.kind == RemixGainKind::Factor     ? "v"
                        : gain.kind == RemixGainKind::Decibels ? "p"
                                                               : "i";
                // A gain can have a kind but no number; the letter then stands alone, and
                // SameValue expects the number to be missing again.
                if (gain.value) {
                    // Every double, inf and nan (with their signs) read back as written.
                    char number[40];
                    // Seventeen significant digits tell any two doubles apart. The longest text,
                    // such as -2.2250738585072014e-308, has 24 characters, so the buffer holds it
                    // with its end.
                    std::snprintf(number, sizeof number, "%.17g", *gain.value);
                    spec += number;
                }
            }
            spec += ",";
        }
        spec += " ";
    }
    return spec;
}

// Two missing channels count as the same; testing a first keeps the dereference to the case where
// both are present.
bool SameNumber(const std::optional<RemixChannel>& a, const std::optional<RemixChannel>& b)
{
    return a.has_value() == b.has_value() && (!a || a->number == b->number);
}

// Stricter than ==: 0 and -0 differ, while two NaNs match when their signs do, since the text
// "nan" carries no payload.
bool SameValue(const std::optional<double>& a, const std::optional<double>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    if (std::isnan(*a) || std::isnan(*b))
        return std::isnan(*a) && std::isnan(*b) && std::signbit(*a) == std::signbit(*b);
    return std::memcmp(&*a, &*b, sizeof(double)) == 0;
}

void RequireSameTable(const RemixTable& a, const RemixTable& b)
{
    FUZZ_REQUIRE(a.mode == b.mode && a.power == b.power);
    FUZZ_REQUIRE(a.outputs.size() == b.outputs.size());
    for (size_t o = 0; o < a.outputs.size(); ++o) {
        const RemixOutput& x = a.outputs[o];
        const RemixOutput& y = b.outputs[o];
        FUZZ_REQUIRE(SameNumber(x.silence, y.silence));
        FUZZ_REQUIRE(x.inputs.size() == y.inputs.size());
        for (size_t i = 0; i < x.inputs.size(); ++i) {
            const RemixInput& p = x.inputs[i];
            const RemixInput& q = y.inputs[i];
            FUZZ_REQUIRE(SameNumber(p.first, q.first) && p.range == q.range);
            // Written leaves out last where range is false, so a value there could not come back
            // and is not compared.
            FUZZ_REQUIRE(!p.range || SameNumber(p.last, q.last));
            FUZZ_REQUIRE(p.gain.kind == q.gain.kind && SameValue(p.gain.value, q.gain.value));
        }
    }
}

// The terms of each output channel are those its inputs name, in range.
void CheckFactors(const RemixTable& table, int channels)
{
    // FactorsFor must give factors exactly when every input lies within 1 to channels. A silent
    // output has no inputs and so fits any count.
    const std::optional<MixFactors> factors = FactorsFor(table, channels);
    bool inRange = true;
    for (const RemixOutput& output : table.outputs) {
        for (const RemixInput& input : output.inputs)
            inRange = inRange && input.Low(channels) >= 1 && input.High(channels) <= channels;
    }
    FUZZ_REQUIRE(factors.has_value() == inRange);
    if (!factors)
        return;
    FUZZ_REQUIRE(factors->size() == table.outputs.size());
    for (size_t o = 0; o < factors->size(); ++o) {
        size_t terms = 0;
        // Both ends count, so 2-5 adds 4 terms, and a channel named by two inputs is counted
        // twice.
        for (const RemixInput& input : table.outputs[o].inputs)
            terms += static_cast<size_t>(input.High(channels) - input.Low(channels) + 1);
        FUZZ_REQUIRE((*factors)[o].size() == terms);
        // Terms count channels from 0, where Low and High count from 1.
        for (const MixTerm& term : (*factors)[o])
            FUZZ_REQUIRE(term.channel >= 0 && term.channel < channels);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    FuzzFolder(); // sets up the toolkit
    // Bytes that are not valid UTF-8 give an empty string, so such input tests the empty
    // specification.
    const wxString spec = wxString::FromUTF8(reinterpret_cast<const char*>(data), size);
    const RemixParse parse = ParseRemix(spec);
    FUZZ_REQUIRE(parse.Ok() == IsRemixSpecification(spec));
    if (!parse.Ok()) {
        const RemixError& error = parse.Why();
        FUZZ_REQUIRE(!error.Describe().empty());
        // This refusal is let off the checks below, which need a word at fault and a position in
        // it.
        if (error.problem == RemixProblem::NoOutputChannel)
            return 0;
        // The position may equal the length, which points just behind the word's last character.
        FUZZ_REQUIRE(!error.word.empty() && error.position <= error.word.length());
        FUZZ_REQUIRE(RemixWords(spec).Index(error.word) != wxNOT_FOUND);
        FUZZ_REQUIRE(RemixOutputChannels(spec) == 0 && HighestChannelNamed(spec) == 0);
        return 0;
    }
    const RemixTable& table = parse.Value();
    FUZZ_REQUIRE(!table.outputs.empty());
    FUZZ_REQUIRE(RemixOutputChannels(spec) == static_cast<int>(table.outputs.size()));
    FUZZ_REQUIRE(HighestChannelNamed(spec) == table.HighestChannelNamed());
    // Exactly one holds: an output is silent or has inputs. Written relies on it, writing a silent
    // output as 0 without looking at its inputs.
    for (const RemixOutput& output : table.outputs)
        FUZZ_REQUIRE(output.silence.has_value() != !output.inputs.empty());

    std::vector<int> selected;
    FUZZ_REQUIRE(SelectsChannels(spec, selected) == table.SelectedChannels().has_value());
    if (table.SelectedChannels())
        FUZZ_REQUIRE(selected == *table.SelectedChannels());

    const wxString written = Written(table);
    const RemixParse again = ParseRemix(written);
    // Reported directly rather than by FUZZ_REQUIRE, so that the message shows the text that was
    // refused.
    if (!again.Ok())
        FuzzFailed(("written again as \"" + written + "\" it is refused").utf8_str(), __FILE__,
                   __LINE__);
    RequireSameTable(table, again.Value());

    // Ranges to the far channels would take gigabytes of terms.
    const int highest = table.HighestChannelNamed();
    // The highest channel named joins the fixed counts to test the edge, say 5 for a table naming
    // 1 and 5. It is skipped when it is 0 or above 64.
    for (const int channels : {1, 2, 8, 64, highest}) {
        if (channels >= 1 && channels <= 64)
            CheckFactors(table, channels);
    }
    return 0;
}
