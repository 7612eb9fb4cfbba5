/*
 * Turns the --from and --to texts into a span of frames stored in the job, and describes that span
 * for the log. TrimJob first refuses jobs that involve SoX, then resolves each text through
 * FrameOf, as a time or else as a marker. The marker list is shared between both calls and read at
 * most once. The job is changed only when every check has passed.
 */
#include "run/Trim.h"

#include "engine/StemMetadata.h"
#include "run/EarlierStems.h"

#include <wx/regex.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {
// h:mm:ss.f with every figure exact to the frame.
wxString ClockText(std::int64_t frames, int sampleRate)
{
    // A job without parts gives a rate of 0, which would divide by zero below.
    const std::int64_t rate = std::max(1, sampleRate);
    const std::int64_t seconds = frames / rate;
    // Only the frames beyond the full seconds count here, rounded down: 72000 frames at 48000
    // leave 24000, which is 500 ms, shown as 0:00:01.500.
    const auto millis = static_cast<long long>((frames % rate) * 1000 / rate);
    return wxString::Format("%lld:%02lld:%02lld.%03lld", static_cast<long long>(seconds / 3600),
                            static_cast<long long>(seconds / 60 % 60),
                            static_cast<long long>(seconds % 60), millis);
}

struct Marker
{
    wxString name;
    std::int64_t frame = 0;
};

// The recording's markers in order of place.
std::vector<Marker> MarkersOf(const RecordingJob& job)
{
    const RecordingMetadata metadata = ReadRecordingMetadata(job.plan.CheckedParts());
    std::vector<SF_CUE_POINT> cues = metadata.cues;
    // Markers are numbered by their place in this order. The stable sort keeps those at the same
    // frame in the order they were read, so "#2" means the same marker each time.
    std::stable_sort(cues.begin(), cues.end(), [](const SF_CUE_POINT& a, const SF_CUE_POINT& b) {
        return a.sample_offset < b.sample_offset;
    });
    std::vector<Marker> markers;
    for (const SF_CUE_POINT& cue : cues) {
        // The name is a fixed array that may be filled to its last byte without a terminator, so
        // the length is bounded by its size.
        const std::string name(cue.name, strnlen(cue.name, sizeof cue.name));
        markers.push_back({wxString::FromUTF8(name.c_str()), cue.sample_offset});
    }
    return markers;
}

wxString MarkerList(const std::vector<Marker>& markers)
{
    if (markers.empty())
        return "it has none";
    wxString list;
    // Numbers start at 1, as the user types them, and an unnamed marker shows its number alone:
    // "it has #1 Intro, #2".
    for (size_t i = 0; i < markers.size(); ++i)
        list += (i == 0 ? "" : ", ") + wxString::Format("#%zu", i + 1) +
                (markers[i].name.empty() ? wxString() : " " + markers[i].name);
    return "it has " + list;
}

Refusal SpanRefusal(const RecordingJob& job, const wxString& reason)
{
    const wxString set = job.plan.set.baseName;
    return Refusal{Refusal::Kind::Span, set, set + ": " + reason};
}

// The frame a --from or --to text stands for; the refusal when it stands
// for none of this set.
Checked<std::int64_t> FrameOf(const RecordingJob& job, const wxString& option, const wxString& text,
                              std::vector<Marker>& markers, bool& read)
{
    const int rate = job.plan.parts.empty() ? 0 : job.plan.parts[0].sampleRate;
    const std::int64_t length = RecordingFrames(job);
    // A time is tried first, so a marker named "12" is reached by its number only; "12" means
    // twelve seconds. At 48000, "1.5" gives frame 72000. The recording's exact length is still
    // accepted, as it is a valid end.
    if (const std::optional<double> seconds = ParseTime(text)) {
        const auto frame = static_cast<std::int64_t>(std::llround(*seconds * rate));
        if (frame > length)
            return SpanRefusal(job, option + " " + text +
                                        " is past the end of the recording, "
                                        "which lasts " +
                                        ClockText(length, rate));
        return frame;
    }
    // Reading the markers opens the parts, so it waits until a text is not a time. The flag, and
    // not an empty list, tells that it was done, since a recording may have no markers.
    if (!read) {
        markers = MarkersOf(job);
        read = true;
    }
    wxString number;
    long index = 0;
    // "#2" takes markers[1]. A text such as "#intro" has no number after the sign and goes on to
    // the search by name.
    if (text.StartsWith("#", &number) && number.ToLong(&index)) {
        if (index < 1 || static_cast<size_t>(index) > markers.size())
            return SpanRefusal(job,
                               "no marker " + text + " for " + option + ": " + MarkerList(markers));
        return markers[static_cast<size_t>(index) - 1].frame;
    }
    // All markers are tried for the exact name before case is ignored, so "Verse" finds "Verse"
    // even when "verse" comes earlier. Among equal names the earliest in the recording wins.
    for (bool exact : {true, false}) {
        for (const Marker& marker : markers) {
            if (exact ? marker.name == text : marker.name.IsSameAs(text, false))
                return marker.frame;
        }
    }
    return SpanRefusal(job, "no marker '" + text + "' for " + option + ": " + MarkerList(markers));
}
} // namespace

std::optional<double> ParseTime(const wxString& text)
{
    // Group 2 holds the hours without their colon, group 3 the minutes and group 4 the seconds
    // with their fraction; the reads below depend on these numbers.
    static const wxRegEx clock("^(([0-9]+):)?([0-9]+):([0-9]+(\\.[0-9]+)?)$", wxRE_ADVANCED);
    static const wxRegEx seconds("^([0-9]+(\\.[0-9]+)?)s?$", wxRE_ADVANCED);
    double value = 0;
    if (seconds.Matches(text)) {
        // ToCDouble expects a decimal point whatever the user's locale, in line with the pattern.
        if (!seconds.GetMatch(text, 1).ToCDouble(&value))
            return std::nullopt;
        return value;
    }
    if (!clock.Matches(text))
        return std::nullopt;
    double hours = 0;
    double minutes = 0;
    const wxString hourText = clock.GetMatch(text, 2);
    if ((!hourText.empty() && !hourText.ToCDouble(&hours)) ||
        !clock.GetMatch(text, 3).ToCDouble(&minutes) || !clock.GetMatch(text, 4).ToCDouble(&value))
        return std::nullopt;
    // 1:75 is no time: minutes and seconds below a clock's next unit.
    if (value >= 60 || (!hourText.empty() && minutes >= 60))
        return std::nullopt;
    return hours * 3600 + minutes * 60 + value;
}

std::optional<Refusal> TrimJob(RecordingJob& job, Engine engine, const TrimRequest& request)
{
    if (!request.Given())
        return std::nullopt;
    if (engine == Engine::Sox)
        return SpanRefusal(job, "--from and --to need the builtin engine: SoX's runs carry no "
                                "markers or time reference to move");
    // A job of the builtin engine can still send single entries through SoX. The first of them is
    // enough to refuse, and it is named so that the user can find it in the profile.
    if (!job.builtin.soxEntries.empty()) {
        const ProfileEntry& entry = job.plan.entries[job.builtin.soxEntries[0]];
        return SpanRefusal(job, entry.outputName + " (" + entry.remixSpec +
                                    ") goes through SoX, which --from and --to do not trim");
    }
    std::vector<Marker> markers;
    bool read = false;
    FrameSpan span;
    if (!request.from.empty()) {
        const Checked<std::int64_t> first = FrameOf(job, "--from", request.from, markers, read);
        if (!first.Ok())
            return first.Why();
        span.first = first.Value();
    }
    // The end is set to the recording's length in frames, so that --from alone can be checked and
    // described like a full pair.
    span.end = RecordingFrames(job);
    if (!request.to.empty()) {
        const Checked<std::int64_t> end = FrameOf(job, "--to", request.to, markers, read);
        if (!end.Ok())
            return end.Why();
        span.end = end.Value();
    }
    // Equal places are refused too, since they would leave stems of no frames. The message shows
    // both clock times because a marker's name does not tell where it lies.
    if (span.end <= span.first) {
        const int rate = job.plan.parts.empty() ? 0 : job.plan.parts[0].sampleRate;
        return SpanRefusal(job, "--to " +
                                    (request.to.empty() ? wxString("(the end)") : request.to) +
                                    " (" + ClockText(span.end, rate) + ") is not after --from " +
                                    request.from + " (" + ClockText(span.first, rate) + ")");
    }
    job.builtin.span = span;
    return std::nullopt;
}

wxString SpanText(const RecordingJob& job)
{
    const FrameSpan& span = job.builtin.span;
    // An untrimmed job gives empty text, so the caller has no line to show.
    if (span.Whole())
        return wxString();
    const int rate = job.plan.parts.empty() ? 0 : job.plan.parts[0].sampleRate;
    return "keeps " + ClockText(span.first, rate) + " to " + ClockText(span.end, rate) + " of " +
           ClockText(RecordingFrames(job), rate) +
           wxString::Format(" (%lld frames)", static_cast<long long>(span.end - span.first));
}
