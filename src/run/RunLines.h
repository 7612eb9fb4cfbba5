#pragma once

#include "core/RecordingSet.h"
#include "run/BuiltinDemux.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstdint>

// The lines of a run's log that are the same for either engine, in the
// window and on the command line.

// The file a set was recognised by, and its count of parts.
wxString RecognisedSetLog(const wxString& path, const RecordingSet& set);

// The line a run opens with.
wxString StartingLine();

// "Done!", or what failed and what SoX clipped: "Done, but 1 SoX run(s)
// failed!".
wxString ClosingLine(const BuiltinOutcome& outcome);

// The markers of the desk's marker file beside a set's chunks, as --dry-run
// and --report list them, or why the file gives none; empty when the set
// has no such file. frames and sampleRate are the set's.
wxString DeskMarkerText(const wxArrayString& partPaths, std::int64_t frames, int sampleRate);
