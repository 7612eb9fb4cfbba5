#pragma once

#include "core/StatusLog.h"
#include "window/DemuxState.h"

#include <wx/arrstr.h>
#include <wx/string.h>

// Opening recordings by the names recorders and desks write, as the command
// line finds them (core/RecorderSets.h), for the window's one-pass runs.

// Takes every recording set of folder, and of its session folders, into
// state and lists them in the log with their parts and lengths. When a set
// cannot be split, as numbered files with a gap, none is taken and the log
// says why: the command line refuses such a folder whole too.
void OpenRecorderFolder(const wxString& folder, DemuxState& state, StatusLog& log);

// A drop taken by the recorders' names: zero-padded parts, a session's
// chunks, and files named like the outputs of earlier runs never counted as
// parts. The log shows what a drop has always shown.
void DetectRecorderSet(const wxArrayString& paths, DemuxState& state, StatusLog& log);

// For a chunk of a desk session (00000001.WAV), which a drop counted the
// specified way takes alone: which chunk of how many it is and how to split
// the whole session. Empty for any other file.
wxString SessionChunkHint(const wxString& path);
