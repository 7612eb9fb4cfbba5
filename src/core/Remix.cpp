#include "core/Remix.h"

#include "core/Profile.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

// SoX reads each output channel's word from left to right with C's sscanf:
// a channel number ("%i") up to one of "-vpi,", after a '-' another channel
// number up to one of "vpi,", after a gain letter a number ("%lf") up to ','.
// A part left empty keeps its default. The number readers below behave as
// the GNU C library's sscanf does for these conversions, in the C locale
// (SoX sets no locale), including where it takes more or less than strtol
// and strtod would.

namespace {

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

bool IsHexDigit(wchar_t c)
{
    return IsDigit(c) || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

wchar_t Lower(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') ? c - L'A' + L'a' : c;
}

int DigitValue(wchar_t c)
{
    return IsDigit(c) ? c - L'0' : Lower(c) - L'a' + 10;
}

// A number read from a word: where its text ends, or nothing when the
// reader finds no number there (sscanf's matching failure).
struct ScannedChannel
{
    RemixChannel channel;
    size_t end = 0;
};

struct ScannedGain
{
    double value = 0;
    size_t end = 0;
};

// "%i" into an int: an optional sign, then "0x" and hexadecimal digits, "0"
// and octal digits, or decimal digits. The characters read are converted as
// strtol does (saturating at the limits of this system's long, 64 bits on
// Linux, 32 on Windows, as SoX built here reads them), then cut to the
// int's 32 bits. "0x" without a hexadecimal digit reads as 0, the x taken.
std::optional<ScannedChannel> ScanChannel(const std::wstring& word, size_t pos)
{
    size_t i = pos;
    bool negative = false;
    bool sign = false;
    if (i < word.size() && (word[i] == L'-' || word[i] == L'+')) {
        negative = word[i] == L'-';
        sign = true;
        ++i;
    }
    int base = 10;
    bool hexPrefix = false;
    std::wstring digits;
    if (i < word.size() && word[i] == L'0') {
        digits += word[i++];
        base = 8;
        if (i < word.size() && Lower(word[i]) == L'x') {
            base = 16;
            hexPrefix = true;
            ++i;
        }
    }
    while (i < word.size() &&
           (base == 16 ? IsHexDigit(word[i]) : IsDigit(word[i]) && word[i] - L'0' < base))
        digits += word[i++];
    if (digits.empty())
        return std::nullopt;

    // strtol: the magnitude, saturated at the long's limits.
    std::uint64_t magnitude = 0;
    bool overflow = false;
    for (wchar_t c : digits) {
        const std::uint64_t digit = static_cast<std::uint64_t>(DigitValue(c));
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / base)
            overflow = true;
        else
            magnitude = magnitude * base + digit;
    }
    constexpr std::uint64_t longMax = std::numeric_limits<long>::max();
    std::uint64_t bits; // the long's two's complement bits
    if (!negative)
        bits = (overflow || magnitude > longMax) ? longMax : magnitude;
    else
        bits = (overflow || magnitude > longMax + 1) ? longMax + 1 : ~magnitude + 1;
    // The int keeps the low 32 bits.
    const std::uint32_t low = static_cast<std::uint32_t>(bits);
    const int value = low > 0x7fffffffu
                          ? static_cast<int>(static_cast<std::int64_t>(low) - 0x100000000)
                          : static_cast<int>(low);

    ScannedChannel scanned;
    scanned.channel.number = value;
    scanned.channel.plain = !sign && !hexPrefix && (digits == L"0" || digits[0] != L'0') &&
                            !overflow && magnitude <= 0x7fffffffu;
    scanned.end = i;
    return scanned;
}

// What strtod makes of text that matches its pattern, from the digits on
// (sign and "0x" taken off): the correctly rounded value, infinite when too
// large, zero when too small.
double ConvertUnsigned(const std::string& text, bool hex)
{
    double value = 0;
    const auto format = hex ? std::chars_format::hex : std::chars_format::general;
    const std::errc error =
        std::from_chars(text.data(), text.data() + text.size(), value, format).ec;
    if (error == std::errc())
        return value;
    if (error != std::errc::result_out_of_range)
        return 0; // "0x" alone: strtod reads the 0
    // Out of range: too large when the leading digit stands at or above the
    // units (before the exponent), too small otherwise.
    const char expChar = hex ? 'p' : 'e';
    const size_t expAt = text.find(expChar);
    const std::string mantissa = text.substr(0, std::min(expAt, text.size()));
    const size_t dot = std::min(mantissa.find('.'), mantissa.size());
    const size_t lead = mantissa.find_first_not_of("0.");
    double position = lead < dot ? double(dot - lead) - 1 : -double(lead - dot);
    if (hex)
        position *= 4;
    if (expAt != std::string::npos) {
        double exponent = 0;
        for (size_t i = expAt + 1; i < text.size(); ++i) {
            if (text[i] >= '0' && text[i] <= '9')
                exponent = exponent * 10 + (text[i] - '0');
        }
        position += text.find('-', expAt) != std::string::npos ? -exponent : exponent;
    }
    return position >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

// "%lf": an optional sign, then "nan", "inf", "infinity" (any case), or a
// decimal or "0x" hexadecimal number with an optional point and exponent.
// The reader takes an exponent letter, and a sign after it, even without
// exponent digits; strtod then ignores them.
std::optional<ScannedGain> ScanGain(const std::wstring& word, size_t pos)
{
    size_t i = pos;
    bool negative = false;
    if (i < word.size() && (word[i] == L'-' || word[i] == L'+')) {
        negative = word[i] == L'-';
        ++i;
    }
    const auto takes = [&](const wchar_t* letters) {
        for (; *letters; ++letters, ++i) {
            if (i >= word.size() || Lower(word[i]) != *letters)
                return false;
        }
        return true;
    };
    const auto signedValue = [&](double value) { return negative ? -value : value; };

    if (i < word.size() && Lower(word[i]) == L'n') {
        if (!takes(L"nan"))
            return std::nullopt;
        return ScannedGain{signedValue(std::numeric_limits<double>::quiet_NaN()), i};
    }
    if (i < word.size() && Lower(word[i]) == L'i') {
        if (!takes(L"inf"))
            return std::nullopt;
        // Once an i follows, "infinity" must be complete.
        if (i < word.size() && Lower(word[i]) == L'i' && !takes(L"inity"))
            return std::nullopt;
        return ScannedGain{signedValue(std::numeric_limits<double>::infinity()), i};
    }

    bool hex = false;
    bool gotDigit = false;
    bool gotDot = false;
    bool gotExponent = false;
    std::string text; // what strtod sees, after the sign and "0x"
    if (i < word.size() && word[i] == L'0') {
        ++i;
        if (i < word.size() && Lower(word[i]) == L'x') {
            hex = true;
            ++i;
        } else {
            text += '0';
            gotDigit = true;
        }
    }
    const wchar_t exponentLetter = hex ? L'p' : L'e';
    for (; i < word.size(); ++i) {
        const wchar_t c = word[i];
        if (IsDigit(c) || (hex && !gotExponent && IsHexDigit(c))) {
            gotDigit = true;
            text += static_cast<char>(c);
        } else if (gotExponent && text.back() == exponentLetter && (c == L'-' || c == L'+')) {
            text += static_cast<char>(c);
        } else if (gotDigit && !gotExponent && Lower(c) == exponentLetter) {
            gotExponent = gotDot = true;
            text += static_cast<char>(exponentLetter);
        } else if (!gotDot && c == L'.') {
            gotDot = true;
            text += '.';
        } else {
            break;
        }
    }
    // Nothing after the sign or the "0x" is no number; a point alone is none
    // to strtod, unless after "0x", where it reads the 0.
    if (text.empty() || (!hex && !gotDigit))
        return std::nullopt;
    return ScannedGain{signedValue(ConvertUnsigned(text, hex)), i};
}

bool IsOneOf(wchar_t c, const wchar_t* separators)
{
    for (; *separators; ++separators) {
        if (c == *separators)
            return true;
    }
    return false;
}

// Reads one word: one output channel.
std::optional<RemixError> ParseOutput(const wxString& wordText, RemixOutput& output)
{
    const std::wstring word = wordText.ToStdWstring();
    const auto fail = [&](RemixProblem problem, size_t position) {
        RemixError error;
        error.problem = problem;
        error.word = wordText;
        error.position = position;
        return error;
    };
    size_t pos = 0;
    while (pos < word.size()) {
        RemixInput input;
        const size_t inputStart = pos;

        // The first channel, up to one of "-vpi,"; left out, it is 1.
        wchar_t separator = L',';
        if (IsOneOf(word[pos], L"-vpi,")) {
            separator = word[pos++];
        } else {
            const auto scanned = ScanChannel(word, pos);
            if (!scanned)
                return fail(RemixProblem::NotANumber, pos);
            if (scanned->end < word.size() && !IsOneOf(word[scanned->end], L"-vpi,"))
                return fail(RemixProblem::UnexpectedCharacter, scanned->end);
            if (scanned->channel.number < 0)
                return fail(RemixProblem::ChannelOutOfRange, pos);
            if (scanned->end < word.size())
                separator = word[scanned->end];
            pos = std::min(scanned->end + 1, word.size());
            if (scanned->channel.number == 0) {
                // Silence: alone in its word, at most a separator after it.
                if (!output.inputs.empty())
                    return fail(RemixProblem::SilenceNotAlone, inputStart);
                if (pos < word.size())
                    return fail(RemixProblem::SilenceNotAlone, scanned->end);
                output.silence = scanned->channel;
                break;
            }
            input.first = scanned->channel;
        }

        // After '-', the range's other end, up to one of "vpi,"; left out, the
        // recording's last channel.
        if (separator == L'-') {
            input.range = true;
            separator = L',';
            if (pos < word.size() && IsOneOf(word[pos], L"vpi,")) {
                separator = word[pos++];
            } else if (pos < word.size()) {
                const auto scanned = ScanChannel(word, pos);
                if (!scanned)
                    return fail(RemixProblem::NotANumber, pos);
                if (scanned->end < word.size() && !IsOneOf(word[scanned->end], L"vpi,"))
                    return fail(RemixProblem::UnexpectedCharacter, scanned->end);
                if (scanned->channel.number < 0)
                    return fail(RemixProblem::ChannelOutOfRange, pos);
                // SoX takes a range to 0 and then reads before the first
                // channel, which crashes it.
                if (scanned->channel.number == 0)
                    return fail(RemixProblem::RangeReachesZero, pos);
                if (scanned->end < word.size())
                    separator = word[scanned->end];
                pos = std::min(scanned->end + 1, word.size());
                input.last = scanned->channel;
            }
        }

        // After a gain letter, its number, up to ','.
        if (separator != L',') {
            input.gain.kind = separator == L'v'   ? RemixGainKind::Factor
                              : separator == L'p' ? RemixGainKind::Decibels
                                                  : RemixGainKind::Inverted;
            if (pos < word.size() && word[pos] == L',') {
                ++pos;
            } else if (pos < word.size()) {
                const auto scanned = ScanGain(word, pos);
                if (!scanned)
                    return fail(RemixProblem::NotANumber, pos);
                if (scanned->end < word.size() && word[scanned->end] != L',')
                    return fail(RemixProblem::UnexpectedCharacter, scanned->end);
                input.gain.value = scanned->value;
                pos = std::min(scanned->end + 1, word.size());
            }
        }
        output.inputs.push_back(input);
    }
    return std::nullopt;
}

} // namespace

int RemixInput::Low(int recordingChannels) const
{
    const int from = first ? first->number : 1;
    if (!range)
        return from;
    return std::min(from, last ? last->number : recordingChannels);
}

int RemixInput::High(int recordingChannels) const
{
    const int from = first ? first->number : 1;
    if (!range)
        return from;
    return std::max(from, last ? last->number : recordingChannels);
}

bool RemixOutput::GivesGain() const
{
    return std::any_of(inputs.begin(), inputs.end(), [](const RemixInput& input) {
        return input.gain.kind != RemixGainKind::None;
    });
}

std::optional<std::vector<int>> RemixTable::SelectedChannels() const
{
    std::vector<int> channels;
    for (const RemixOutput& output : outputs) {
        if (output.silence && output.silence->plain) {
            channels.push_back(0);
            continue;
        }
        if (output.inputs.size() != 1)
            return std::nullopt;
        const RemixInput& input = output.inputs[0];
        if (!input.first || !input.first->plain || input.range ||
            input.gain.kind != RemixGainKind::None)
            return std::nullopt;
        channels.push_back(input.first->number);
    }
    if (channels.empty())
        return std::nullopt;
    return channels;
}

int RemixTable::HighestChannelNamed() const
{
    int highest = 0;
    for (const RemixOutput& output : outputs) {
        for (const RemixInput& input : output.inputs) {
            if (input.first)
                highest = std::max(highest, input.first->number);
            if (input.last)
                highest = std::max(highest, input.last->number);
        }
    }
    return highest;
}

wxString RemixError::Describe() const
{
    switch (problem) {
    case RemixProblem::NoOutputChannel:
        return "no output channel";
    case RemixProblem::MisplacedOption:
        return word + ": the options come first, in the order -m, -a, -p";
    case RemixProblem::NotANumber:
        return wxString::Format("%s: a number is expected at \"%s\"", word, word.Mid(position));
    case RemixProblem::UnexpectedCharacter:
        return wxString::Format("%s: \"%s\" cannot follow a number", word, word.Mid(position, 1));
    case RemixProblem::ChannelOutOfRange:
        return wxString::Format("%s: channel number out of range at \"%s\"", word,
                                word.Mid(position));
    case RemixProblem::SilenceNotAlone:
        return word + ": 0 (silence) must stand alone in its output channel";
    case RemixProblem::RangeReachesZero:
        return word + ": a range cannot reach channel 0";
    }
    return word;
}

RemixParse ParseRemix(const wxString& spec)
{
    const wxArrayString words = RemixWords(spec);
    RemixTable table;
    size_t next = 0;
    // SoX looks for each option once, in this order.
    if (next < words.size() && words[next] == "-m") {
        table.mode = RemixMode::Manual;
        ++next;
    }
    if (next < words.size() && words[next] == "-a") {
        table.mode = RemixMode::Automatic;
        ++next;
    }
    if (next < words.size() && words[next] == "-p") {
        table.power = true;
        ++next;
    }
    if (next == words.size())
        return RemixError{};
    for (; next < words.size(); ++next) {
        // "-p" out of place reads as a range with a gain; these two do not.
        if (words[next] == "-m" || words[next] == "-a") {
            RemixError error;
            error.problem = RemixProblem::MisplacedOption;
            error.word = words[next];
            return error;
        }
        RemixOutput output;
        if (const auto error = ParseOutput(words[next], output))
            return *error;
        table.outputs.push_back(std::move(output));
    }
    return table;
}

bool SelectsChannels(const wxString& remix, std::vector<int>& channels)
{
    channels.clear();
    const RemixParse parse = ParseRemix(remix);
    if (!parse.Ok())
        return false;
    const auto selected = parse.Value().SelectedChannels();
    if (!selected)
        return false;
    channels = *selected;
    return true;
}

int HighestChannelNamed(const wxString& remix)
{
    const RemixParse parse = ParseRemix(remix);
    return parse.Ok() ? parse.Value().HighestChannelNamed() : 0;
}

int RemixOutputChannels(const wxString& remix)
{
    const RemixParse parse = ParseRemix(remix);
    return parse.Ok() ? static_cast<int>(parse.Value().outputs.size()) : 0;
}
