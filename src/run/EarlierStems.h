#pragma once

#include "run/Batch.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstdint>

// What a run does with a stem an earlier run left at an output's name.
enum class ExistingStems {
    Replace, // writes it anew (the default)
    Keep,    // leaves a complete one as it is, writes the others
    Refuse,  // writes nothing while any stands
};

// The length of the job's recording, all parts, in frames.
std::int64_t RecordingFrames(const RecordingJob& job);

// The length every stem of the job gets, in frames: the recording's or
// that of the span it keeps.
std::int64_t StemFrames(const RecordingJob& job);

// The final outputs of the job that stand in their folder already.
wxArrayString EarlierStems(const RecordingJob& job);

// The job without the entries whose stem stands complete already (of the
// run's rate, channel count, sample type and length, and whole), each named
// in lines as kept; an earlier stem that is not complete is named as
// written anew. Planned again as LeaveOutEntries plans.
Checked<RecordingJob> KeepCompleteStems(const RecordingJob& job, Engine engine,
                                        wxArrayString& lines);

// The files in the job's output folder that look like outputs of its set
// but that its profile does not write: named by the set's prefix (never
// empty: without one an output cannot be told from any other file), then a
// name and .wav or .flac. The set's parts, the part files of the profile's
// outputs and names of digits alone (a part of a numbered set) are not
// counted. outputNames are the names the profile writes, prefix and type
// included.
// Names in alsoKnown (the inputs and outputs of other sets of the call) are
// not counted either.
wxArrayString OutputsNotWritten(const RecordingJob& job, const wxArrayString& outputNames,
                                const wxArrayString& alsoKnown = wxArrayString());

// The names without their folder of every file the profile's entries end
// up in, whether or not this run writes them.
wxArrayString ProfileOutputNames(const RecordingJob& job);
