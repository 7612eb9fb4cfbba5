#pragma once

#include "core/Plan.h"
#include "core/RunObserver.h"
#include "sox/SoxRuns.h"

#include <wx/string.h>

#include <cstdint>

// A whole planned run driven by SoX: split phase, join phase, closing line.
// Gives the number of SoX runs that failed; a stopped run ends without its
// closing line. When SoX clipped float samples, the log names onePassChoice,
// where the user turns to the builtin engine, which keeps them.
SoxRunsOutcome RunSoxDemux(const DemuxPlan& plan, RunObserver& observer, std::int64_t unitsPerRun,
                           const wxString& onePassChoice);
