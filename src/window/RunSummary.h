#pragma once

#include "run/Batch.h"

#include <wx/string.h>

#include <functional>
#include <vector>

// What the window shows once a run has ended, and where it leads.

// Set between the lines of one run and the next in the log.
extern const char* const kRunSeparator;

// The status bar's line for a run of the jobs that ended with these
// outcomes (one for each job the run got to): what was written, how much
// and how long it took ("3 stems, 1.2 MB, in 2.4 s"), or the closing line's
// account of what failed.
wxString RunOutcomeText(const std::vector<RecordingJob>& jobs,
                        const std::vector<BuiltinOutcome>& outcomes, double seconds);

// The folder that holds what the jobs wrote: their output folder, or the
// nearest folder above all of theirs.
wxString OutputFolderOf(const std::vector<RecordingJob>& jobs);

// Shows folder in the platform's file manager; false when none could be
// started. Tests put a function of their own in its place (empty: the
// platform's again).
bool ShowFolder(const wxString& folder);
void SetFolderShowerForTesting(std::function<bool(const wxString& folder)> shower);
