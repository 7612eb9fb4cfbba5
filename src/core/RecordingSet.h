#pragma once

#include "core/DemuxState.h"
#include "core/StatusLog.h"

#include <wx/arrstr.h>

// Handles one drop onto the log: resets the set in state, recognises the
// recording set the dropped file belongs to and reports it in log.
void DetectRecordingSet(const wxArrayString& paths, DemuxState& state, StatusLog& log);

// The name of the input file for part number part (1 up to the count) of
// the set, as found in the set's folder; for a single file, the dropped file.
wxString InputFileName(const DemuxState& state, int part);
