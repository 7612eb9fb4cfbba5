#include "core/Remix.h"

#include "core/Profile.h"

#include <algorithm>

namespace {
// Longest channel number taken as one; more digits go to SoX as they are.
constexpr size_t kMaxChannelDigits = 6;

bool IsChannelNumber(const wxString& word, int& channel)
{
    if (word.empty() || word.length() > kMaxChannelDigits || (word[0] == '0' && word.length() > 1))
        return false;
    long value = 0;
    for (wxUniChar c : word) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    channel = static_cast<int>(value);
    return true;
}

bool IsRemixOption(const wxString& word)
{
    return word == "-m" || word == "-a" || word == "-p";
}

// Reads the digits at text[pos], if any, and moves pos past them.
long ReadNumber(const wxString& text, size_t& pos)
{
    long value = 0;
    while (pos < text.length() && text[pos] >= '0' && text[pos] <= '9' && value < 100000000)
        value = value * 10 + (text[pos++] - '0');
    return value;
}

} // namespace

bool SelectsChannels(const wxString& remix, std::vector<int>& channels)
{
    channels.clear();
    if (!IsRemixSpecification(remix))
        return false;
    const wxArrayString words = RemixWords(remix);
    // The options only set how mixed channels are weighted; a channel taken
    // alone keeps its samples under each of them.
    const size_t first = IsRemixOption(words[0]) ? 1 : 0;
    for (size_t i = first; i < words.size(); ++i) {
        int channel = 0;
        if (!IsChannelNumber(words[i], channel)) {
            channels.clear();
            return false;
        }
        channels.push_back(channel);
    }
    return !channels.empty();
}

int HighestChannelNamed(const wxString& remix)
{
    long highest = 0;
    const wxArrayString words = RemixWords(remix);
    for (size_t i = 0; i < words.size(); ++i) {
        if (i == 0 && IsRemixOption(words[i]))
            continue;
        // Each input is a channel, a range "a-b", "a-" or "-b", then maybe a volume.
        for (const wxString& input : wxSplit(words[i], ',', '\0')) {
            size_t pos = 0;
            highest = std::max(highest, ReadNumber(input, pos));
            if (pos < input.length() && input[pos] == '-') {
                ++pos;
                highest = std::max(highest, ReadNumber(input, pos));
            }
        }
    }
    return static_cast<int>(highest);
}
