#include "core/TrackNames.h"

#include "platform/Platform.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <set>

namespace {
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool EndsTagName(char c)
{
    return c == '>' || c == '/' || std::isspace(static_cast<unsigned char>(c));
}

// The contents of every <tag>...</tag> in text, tag in lower case; an element
// cut off at the end of the text is taken to run to it.
std::vector<std::string> Elements(const std::string& text, const std::string& tag)
{
    const std::string lower = Lower(text);
    const std::string open = "<" + tag;
    const std::string close = "</" + tag;
    std::vector<std::string> found;
    size_t at = 0;
    while ((at = lower.find(open, at)) != std::string::npos) {
        const size_t after = at + open.size();
        if (after < lower.size() && !EndsTagName(lower[after])) {
            at = after;
            continue;
        }
        const size_t start = lower.find('>', after);
        if (start == std::string::npos)
            break;
        if (lower[start - 1] == '/') {
            found.emplace_back();
            at = start;
            continue;
        }
        size_t end = lower.find(close, start);
        while (end != std::string::npos && end + close.size() < lower.size() &&
               !EndsTagName(lower[end + close.size()]))
            end = lower.find(close, end + close.size());
        found.push_back(text.substr(start + 1, end == std::string::npos ? end : end - start - 1));
        if (end == std::string::npos)
            break;
        at = end + close.size();
    }
    return found;
}

std::optional<std::string> FirstElement(const std::string& text, const std::string& tag)
{
    const std::vector<std::string> found = Elements(text, tag);
    if (found.empty())
        return std::nullopt;
    return found.front();
}

void AppendUtf8(std::string& text, unsigned long code)
{
    if (code == 0 || code > 0x10FFFF)
        return;
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The character an entity such as "amp" or "#x41" stands for; the entity
// as written when it is none known.
std::string Entity(const std::string& name)
{
    static const std::map<std::string, std::string> named = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}};
    const auto known = named.find(name);
    if (known != named.end())
        return known->second;
    std::string decoded;
    if (name.size() > 1 && name[0] == '#') {
        const bool hex = name[1] == 'x' || name[1] == 'X';
        const std::string digits = name.substr(hex ? 2 : 1);
        char* end = nullptr;
        const unsigned long code = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
        if (!digits.empty() && *end == '\0')
            AppendUtf8(decoded, code);
        return decoded;
    }
    return "&" + name + ";";
}

std::string DecodeEntities(const std::string& text)
{
    std::string decoded;
    for (size_t at = 0; at < text.size(); ++at) {
        const size_t end = text[at] == '&' ? text.find(';', at) : std::string::npos;
        if (end == std::string::npos || end - at > 10) {
            decoded += text[at];
            continue;
        }
        decoded += Entity(text.substr(at + 1, end - at - 1));
        at = end;
    }
    return decoded;
}

// An element's text: CDATA as it stands, the rest with its entities decoded.
wxString ElementText(const std::string& content)
{
    std::string text;
    size_t at = 0;
    while (at < content.size()) {
        const size_t cdata = content.find("<![CDATA[", at);
        text += DecodeEntities(content.substr(at, cdata == std::string::npos ? cdata : cdata - at));
        if (cdata == std::string::npos)
            break;
        const size_t start = cdata + 9;
        const size_t end = content.find("]]>", start);
        text += content.substr(start, end == std::string::npos ? end : end - start);
        at = end == std::string::npos ? content.size() : end + 3;
    }
    const wxString utf8 = wxString::FromUTF8(text);
    // Some recorders write Latin-1 whatever their header says.
    return !text.empty() && utf8.empty() ? wxString(text.c_str(), wxConvISO8859_1) : utf8;
}

std::optional<int> Index(const std::optional<std::string>& content)
{
    if (!content)
        return std::nullopt;
    long index = 0;
    if (!ElementText(*content).Trim().Trim(false).ToLong(&index) || index < 1 || index > 65535)
        return std::nullopt;
    return static_cast<int>(index);
}

// The name cut to what a file name and a profile line can hold: control
// and reordering characters and commas, which end a profile's name, become
// blanks; other characters no file name takes become dashes. Dots that
// would hide the file or that Windows drops from its end go.
wxString PlainName(const wxString& trackName)
{
    wxString name;
    for (wxUniChar c : trackName) {
        if (c == ',')
            c = ' ';
        else if (!Platform::IsFileNameCharacter(c))
            c = c > ' ' && c < 127 ? '-' : ' ';
        if (c != ' ' || (!name.empty() && !name.EndsWith(" ")))
            name += c;
    }
    // A leading '#' reads as a comment to a person, though not to the profile
    // reader; a leading dot would hide the file.
    while (name.StartsWith("#") || name.StartsWith(".") || name.StartsWith(" "))
        name.Remove(0, 1);
    while (name.EndsWith(".") || name.EndsWith(" "))
        name.RemoveLast();
    return name;
}

// The name cut, at a character's end, to what fits into longest; it does
// not end in a blank or a dot.
wxString Shortened(const wxString& name, size_t longest)
{
    wxString kept;
    size_t length = 0;
    for (wxUniChar c : name) {
        length += Platform::NameLength(wxString(c));
        if (length > longest)
            break;
        kept += c;
    }
    while (kept.EndsWith(".") || kept.EndsWith(" "))
        kept.RemoveLast();
    return kept;
}
} // namespace

std::map<int, wxString> ParseTrackNames(const std::string& ixml)
{
    const std::optional<std::string> list = FirstElement(ixml, "track_list");
    std::map<int, wxString> names;
    for (const std::string& track : Elements(list ? *list : ixml, "track")) {
        std::optional<int> channel = Index(FirstElement(track, "interleave_index"));
        if (!channel)
            channel = Index(FirstElement(track, "channel_index"));
        const std::optional<std::string> name = FirstElement(track, "name");
        if (!channel || !name)
            continue;
        const wxString text = ElementText(*name).Trim().Trim(false);
        if (!text.empty())
            names.emplace(*channel, text);
    }
    return names;
}

std::vector<wxString> EntryNames(const std::map<int, wxString>& trackNames, int channels,
                                 const NameRoom& room)
{
    std::vector<wxString> names;
    std::set<wxString> taken; // in lower case: the file systems may fold it
    for (const wxString& name : room.taken)
        taken.insert(name.Lower());
    for (int channel = 1; channel <= channels; ++channel) {
        const auto track = trackNames.find(channel);
        wxString name = track == trackNames.end() ? wxString() : PlainName(track->second);
        if (Shortened(name, room.longest).empty())
            name = wxString::Format("Channel %d", channel);
        wxString unique = Shortened(name, room.longest);
        for (int count = 2; !taken.insert(unique.Lower()).second; ++count) {
            const wxString number = wxString::Format(" %d", count);
            unique = Shortened(name, room.longest - Platform::NameLength(number)) + number;
        }
        names.push_back(unique);
    }
    return names;
}
