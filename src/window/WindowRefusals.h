#pragma once

#include "platform/Refusal.h"
#include "window/DemuxState.h"

#include <wx/string.h>

// A refusal with what the window's menus offer against it: another output
// folder for one that takes no file, Split in one pass for a part a
// recorder left unfinished, the "file name" prefix for sets of a folder
// whose outputs would meet. Other refusals unchanged.
Refusal PointToWindowMenus(Refusal refusal);

// Why a set whose parts were counted the specified way was refused, when
// the count took in files that are no parts of it: files named like the
// set that look like the outputs of an earlier run, or parts numbered with
// leading zeros, which the count does not address. Names them and says what
// to do, as a line for the log; empty when the count holds no such file.
wxString CountedFilesExplanation(const DemuxState& state);
