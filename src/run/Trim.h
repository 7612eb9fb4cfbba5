#pragma once

#include "platform/Refusal.h"
#include "run/Batch.h"

#include <wx/string.h>

#include <optional>

// Where the stems of every set start and end, as the user wrote them: a
// time (1:02:03.5, 95s, 12.5), a marker's name, or "#N" for the recording's
// Nth marker in order of place; empty for the recording's start or end.
struct TrimRequest
{
    wxString from;
    wxString to;

    bool Given() const { return !from.empty() || !to.empty(); }
};

// Seconds a time such as "1:02:03.5", "2:05", "95s" or "12.5" stands for;
// none when the text is no time.
std::optional<double> ParseTime(const wxString& text);

// Sets the job's span to what the request keeps of its set, found from the
// set's rate, length and markers. Refused, naming the set, for a time past
// its end, a marker it lacks, an end not after the start, or stems that go
// through SoX, whose runs keep no markers to move.
std::optional<Refusal> TrimJob(RecordingJob& job, Engine engine, const TrimRequest& request);

// "keeps 0:05:00.000 to 1:00:00.000 of 1:02:13.250 (N frames)", for the
// dry run; empty when the job keeps everything.
wxString SpanText(const RecordingJob& job);
