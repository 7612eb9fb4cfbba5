#pragma once

#include "core/RecordingSet.h"
#include "run/BuiltinDemux.h"

#include <wx/string.h>

// The lines of a run's log that are the same for either engine, in the
// window and on the command line.

// The file a set was recognised by, and its count of parts.
wxString RecognisedSetLog(const wxString& path, const RecordingSet& set);

// The line a run opens with.
wxString StartingLine();

// "Done!", or what failed and what SoX clipped: "Done, but 1 SoX run(s)
// failed!".
wxString ClosingLine(const BuiltinOutcome& outcome);
