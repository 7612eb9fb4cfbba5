#pragma once

#include "run/BuiltinDemux.h"

#include <wx/string.h>

// The lines that open and close a run's log, the same for either engine, in
// the window and on the command line.

wxString StartingLine();

// "Done!", or what failed and what SoX clipped: "Done, but 1 SoX run(s)
// failed!".
wxString ClosingLine(const BuiltinOutcome& outcome);
