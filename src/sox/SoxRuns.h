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

// The plan's split and join runs (DemuxPlan::soxRuns), in the window's
// order and with its log lines. Each run advances the observer by
// unitsPerRun. A stop keeps further runs from starting and takes away the
// part files and the output of the run it came during.
SoxRunsOutcome RunSoxRuns(const DemuxPlan& plan, RunObserver& observer,
                          std::int64_t unitsPerRun = 0);
