#pragma once

#include "core/Plan.h"
#include "core/RecordingSet.h"
#include "core/RunObserver.h"
#include "sox/SoxRuns.h"

#include <wx/string.h>

#include <cstdint>
#include <optional>

// A whole planned run driven by SoX: split phase, join phase, closing line.
// Gives the number of SoX runs that failed; a stopped run ends without its
// closing line. When SoX clipped float samples, the log names onePassChoice,
// where the user turns to the builtin engine, which keeps them.
SoxRunsOutcome RunSoxDemux(const DemuxPlan& plan, RunObserver& observer, std::int64_t unitsPerRun,
                           const wxString& onePassChoice);

// Makes every check of a run by SoX on the plan: SoX there, the parts sound
// and alike (their headers read into the plan), the written names safe.
std::optional<Refusal> CheckSoxPlan(DemuxPlan& plan);

// Plans a run for SoX and makes every check of it.
Checked<DemuxPlan> PlanSoxDemux(const RecordingSet& set, const wxString& soxDirectory,
                                const DemuxOptions& options);
