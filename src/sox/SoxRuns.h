#pragma once

#include "core/Plan.h"
#include "core/RunObserver.h"
#include "core/StatusLog.h"

#include <cstdint>
#include <vector>

struct SoxRunsOutcome
{
    int failures = 0;
    // Entries of which SoX clipped float samples beyond full scale.
    int clippedOutputs = 0;
    bool stopped = false;
};

// The split and join runs of the chosen entries, in the window's order and
// with its log lines. Each run advances the observer by unitsPerRun. A
// stop keeps further runs from starting and takes away the part files and
// the output of the run it came during.
SoxRunsOutcome RunSoxRuns(const DemuxPlan& plan, const std::vector<size_t>& chosen,
                          RunObserver& observer, std::int64_t unitsPerRun = 0);

// A whole planned run driven by SoX: split phase, join phase, closing line.
// Gives the number of SoX runs that failed; a stopped run ends without its
// closing line. When SoX clipped float samples, the log names onePassChoice,
// where the user turns to the one-pass engine, which keeps them.
SoxRunsOutcome RunSoxDemux(const DemuxPlan& plan, RunObserver& observer, std::int64_t unitsPerRun,
                           const wxString& onePassChoice);

// Makes every check of a run by SoX on the plan: SoX there, the parts sound
// and alike (their headers read into the plan), the written names safe.
std::optional<Refusal> CheckSoxPlan(DemuxPlan& plan);

// Plans a run for SoX and makes every check of it.
Checked<DemuxPlan> PlanSoxDemux(const RecordingSet& set, const wxString& soxDirectory,
                                const DemuxOptions& options);
