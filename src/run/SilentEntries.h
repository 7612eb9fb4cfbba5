#pragma once

#include "engine/ChannelReport.h"
#include "run/Batch.h"
#include "run/BuiltinDemux.h"

#include <wx/string.h>

#include <optional>
#include <vector>

// A level as the channel report writes it: one decimal, or "-inf" for
// digital silence.
wxString LevelText(double dbfs);

// The names the profile's entries that only pick channels give to the
// channels the recording leaves unnamed, in parentheses to tell them from
// the recording's own: a mono entry's name, a stereo entry's NAME L and
// NAME R, as the stems' tracks are named. The first entry to take a
// channel names it.
std::vector<wxString> ChannelNames(const ChannelReport& report,
                                   const std::vector<ProfileEntry>& entries);

// Why an entry that takes these channels is silent: "channel 8 is silent",
// "channels 7 and 8 are silent", or "it takes no channel".
wxString SilenceReason(const std::vector<int>& channels);

// The entries of the profile named profileName that take silent channels
// only, as the channel report lists them: a heading line, then each entry
// with its channels and why it is silent.
wxString SilentEntriesText(const ChannelReport& report, const wxString& profileName,
                           const std::vector<ProfileEntry>& entries);

// "skipped Tom (8): channel 8 is silent", and a line break.
wxString SkippedLine(const ProfileEntry& entry, const SilentEntry& found);

// "FILE: every entry is silent, nothing to write", and a line break.
wxString NothingToWriteLine(const wxString& file);

// What a read of a job's set found, and the job without its silent entries.
struct SilentSkip
{
    ChannelReport report;
    std::vector<SilentEntry> silent; // of the job's plan, in profile order
    // The job planned again without them; none when every entry is silent.
    std::optional<RecordingJob> kept;
};

// Reads the job's set once and plans the job again without the entries
// whose channels are all silent. Refused when a part cannot be read or the
// read was stopped.
Checked<SilentSkip> LeaveOutSilent(const RecordingJob& job, Engine engine, RunObserver& observer);

// A job of the builtin engine as a run on a worker makes it: with
// job.skipSilent, the set is read once first and the silent entries are
// left out, each named in the log.
BuiltinOutcome RunBuiltinJob(const RecordingJob& job, RunObserver& observer);

// Makes a run of the job read its set for silence first (RunBuiltinJob),
// that read counted in its share of the progress.
void ReadForSilenceFirst(RecordingJob& job);
