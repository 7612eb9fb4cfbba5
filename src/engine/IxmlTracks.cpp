/*
 * Builds a stem's iXML by cutting and splicing the recording's text, without parsing it as XML.
 * StemIxml finds the track list, copies out its tracks and its blanks, writes a new list with one
 * track per stem channel, and puts it where the old one stood or before the root's end tag.
 * Elements are found by their exact tags, so one with attributes counts as absent. Text taken from
 * the recording is already escaped and is copied as it stands; only the stem's name goes through
 * Escaped.
 */
#include "engine/IxmlTracks.h"

#include <optional>

namespace {
constexpr size_t npos = std::string::npos;

// Where an element stands in the text, both tags included.
struct Span
{
    size_t begin = npos;
    size_t end = npos;

    bool Found() const { return begin != npos; }
};

// Finds the first element that opens at or after from and ends by limit. The first closing tag
// after the opening one ends it, so an element nested in another of the same name would cut the
// outer one short. The tag is matched with its brackets, which keeps TRACK from matching
// TRACK_LIST or TRACK_COUNT.
Span FindElement(const std::string& text, const std::string& tag, size_t from = 0,
                 size_t limit = npos)
{
    const std::string open = "<" + tag + ">";
    const std::string close = "</" + tag + ">";
    const size_t begin = text.find(open, from);
    if (begin == npos || begin >= limit)
        return {};
    const size_t closing = text.find(close, begin + open.size());
    if (closing == npos || closing + close.size() > limit)
        return {};
    return {begin, closing + close.size()};
}

// An absent element and an empty one both give an empty string.
std::string Content(const std::string& text, const std::string& tag)
{
    const Span span = FindElement(text, tag);
    if (!span.Found())
        return {};
    // The opening tag is two characters longer than the name and the closing one three:
    // <NAME>Kick</NAME> spans 0 to 17, so the content starts at 6 and is 17 - 4 - 3 - 6 = 4 long.
    const size_t from = span.begin + tag.size() + 2;
    return text.substr(from, span.end - tag.size() - 3 - from);
}

// value goes in as it is, so it must be escaped already. A missing element becomes the first
// child, right after the element's own opening tag.
void SetContent(std::string& element, const std::string& tag, const std::string& value)
{
    const Span span = FindElement(element, tag);
    const std::string replaced = "<" + tag + ">" + value + "</" + tag + ">";
    if (span.Found()) {
        element.replace(span.begin, span.end - span.begin, replaced);
        return;
    }
    const size_t opened = element.find('>');
    element.insert(opened == npos ? 0 : opened + 1, replaced);
}

// Works on the UTF-8 bytes: those of a multi-byte character are all above 127 and so never match
// the three escaped here.
std::string Escaped(const wxString& text)
{
    std::string escaped;
    for (const char c : std::string(text.utf8_str())) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::vector<std::string> TracksIn(const std::string& text, const Span& list)
{
    std::vector<std::string> tracks;
    if (!list.Found())
        return tracks;
    // Each search resumes at the end of the track before, and the list's end as limit keeps out
    // tracks elsewhere in the text.
    for (Span track = FindElement(text, "TRACK", list.begin, list.end); track.Found();
         track = FindElement(text, "TRACK", track.end, list.end))
        tracks.push_back(text.substr(track.begin, track.end - track.begin));
    return tracks;
}

// A track's number: digits with blanks around them, from 1 to 65535 as a
// WAV file's channels go; none for anything else.
std::optional<int> Index(const std::string& content)
{
    const size_t first = content.find_first_not_of(" \t\r\n");
    const size_t last = content.find_last_not_of(" \t\r\n");
    // At most six characters go on, so index stays below 1000000 and cannot overflow before the
    // range is checked. Leading zeros pass: 007 gives 7.
    if (first == npos || last - first >= 6)
        return std::nullopt;
    int index = 0;
    for (size_t i = first; i <= last; ++i) {
        if (content[i] < '0' || content[i] > '9')
            return std::nullopt;
        index = index * 10 + (content[i] - '0');
    }
    if (index < 1 || index > 65535)
        return std::nullopt;
    return index;
}

// The recording's track of a channel: by its place in the file, or by the
// recorder's number when the tracks do not give their places.
std::string TrackOf(const std::vector<std::string>& tracks, int channel)
{
    // All tracks are tried by place before any is tried by the recorder's number; the first match
    // wins. A track without a valid number gives none, which equals no channel.
    for (const char* tag : {"INTERLEAVE_INDEX", "CHANNEL_INDEX"}) {
        for (const std::string& track : tracks) {
            if (Index(Content(track, tag)) == channel)
                return track;
        }
    }
    return {};
}

std::string TrackName(const std::string& recordingTrack, const wxString& stemName, size_t index,
                      size_t count)
{
    if (count == 1)
        return Escaped(stemName);
    if (count == 2)
        return Escaped(stemName + (index == 0 ? " L" : " R"));
    const std::string own = Content(recordingTrack, "NAME");
    // The recording's own name is XML text already; escaping it again would turn &amp; into
    // &amp;amp;.
    return own.empty() ? Escaped(stemName + wxString::Format(" %zu", index + 1)) : own;
}

std::string StemTrack(const std::vector<std::string>& tracks, int channel, const wxString& stemName,
                      size_t index, size_t count)
{
    const std::string original = channel > 0 ? TrackOf(tracks, channel) : std::string();
    const std::string name = TrackName(original, stemName, index, count);
    const std::string place = std::to_string(index + 1);
    if (original.empty()) {
        // Silence comes from no channel of the recorder.
        const std::string source =
            channel > 0 ? "<CHANNEL_INDEX>" + std::to_string(channel) + "</CHANNEL_INDEX>" : "";
        return "<TRACK>" + source + "<INTERLEAVE_INDEX>" + place + "</INTERLEAVE_INDEX><NAME>" +
               name + "</NAME></TRACK>";
    }
    // Only the name and the place change. The copy's CHANNEL_INDEX, where it has one, still tells
    // the recorder's channel.
    std::string track = original;
    SetContent(track, "NAME", name);
    SetContent(track, "INTERLEAVE_INDEX", place);
    return track;
}

// The blanks before each element of the list and before its end, so that
// the stem's list is laid out as the recording's was.
struct ListLayout
{
    std::string inner = "\n";
    std::string closing = "\n";
};

ListLayout LayoutOf(const std::string& text, const Span& list)
{
    const std::string open = "<TRACK_LIST>";
    // A list written as a single tag has no inside to measure, so it gets the default line breaks.
    if (!list.Found() || text.compare(list.begin, open.size(), open) != 0)
        return {};
    const size_t inside = list.begin + open.size();
    // The closing tag is one character longer than the opening one, so this is where it starts.
    // For an empty pair of tags, the last > before it is the opening tag's own, and both blanks
    // come out empty.
    const size_t closing = list.end - open.size() - 1;
    const size_t lastEnd = text.rfind('>', closing - 1) + 1;
    return {text.substr(inside, text.find('<', inside) - inside),
            text.substr(lastEnd, closing - lastEnd)};
}

// The list, or an empty one written as a single tag.
Span FindTrackList(const std::string& text)
{
    const Span list = FindElement(text, "TRACK_LIST");
    if (list.Found())
        return list;
    const size_t empty = text.find("<TRACK_LIST/>");
    if (empty == npos)
        return {};
    // 13 is the length of the single tag. The span holds no tracks, but lets the new list replace
    // the tag.
    return {empty, empty + 13};
}
} // namespace

std::string StemIxml(const std::string& recording, const std::vector<int>& channels,
                     const wxString& stemName)
{
    const size_t rootEnd = recording.rfind("</BWFXML>");
    if (rootEnd == npos)
        return {};
    const Span list = FindTrackList(recording);
    const std::vector<std::string> tracks = TracksIn(recording, list);
    const ListLayout layout = LayoutOf(recording, list);
    std::string stemList = "<TRACK_LIST>" + layout.inner + "<TRACK_COUNT>" +
                           std::to_string(channels.size()) + "</TRACK_COUNT>";
    // TRACK_COUNT and the places follow channels, silent ones included, so the order given is the
    // order of the stem's channels.
    for (size_t i = 0; i < channels.size(); ++i)
        stemList += layout.inner + StemTrack(tracks, channels[i], stemName, i, channels.size());
    stemList += layout.closing + "</TRACK_LIST>";

    // The span and rootEnd were measured in recording; they hold for the copy because just one of
    // the two edits is made.
    std::string stem = recording;
    if (list.Found())
        stem.replace(list.begin, list.end - list.begin, stemList);
    else
        stem.insert(rootEnd, stemList + "\n");
    return stem;
}
