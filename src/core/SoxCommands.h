#pragma once

#include "core/Plan.h"
#include "platform/Refusal.h"

#include <wx/string.h>

#include <cstdint>
#include <optional>
#include <vector>

// The SoX program a plan starts and what its runs must yield. The runs'
// command lines themselves are the plan's (DemuxPlan::SoxRuns).

// The program the SoX runs start: sox in soxDirectory, or found on the PATH
// when soxDirectory is empty.
wxString SoxProgram(const wxString& soxDirectory);

// True when the plan starts SoX for these entries at all.
bool RunsSox(const DemuxPlan& plan, const std::vector<size_t>& chosen);

// Refused when SoX cannot be started.
std::optional<Refusal> CheckSoxFound(const DemuxPlan& plan);

// Frames the SoX run must write: a split, those of its part; a join, those
// of all parts. The plan's inputs must have been probed.
std::int64_t ExpectedFrames(const DemuxPlan& plan, const SoxRun& run);
