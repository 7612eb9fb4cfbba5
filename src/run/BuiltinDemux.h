#pragma once

#include "core/Plan.h"
#include "platform/Refusal.h"
#include "core/RunObserver.h"
#include "engine/ChannelSplitter.h"

#include <cstdint>
#include <optional>
#include <vector>

// An entry the builtin engine writes in its pass over the parts.
struct PassEntry
{
    size_t entry = 0;
    std::vector<int> channels;     // input channel per output channel, 0 for silence
    std::optional<MixFactors> mix; // set when the entry mixes; channels unused then
};

// How the builtin engine carries out a plan: when it can copy the samples,
// every entry is written in one pass over the parts, those that mix as SoX
// would mix them; otherwise every entry goes to SoX as the window runs them.
struct BuiltinPlan
{
    PartFormat format;            // of the first part; every part shares it
    std::int64_t sampleBytes = 0; // of all parts together
    std::vector<PassEntry> passEntries;
    std::vector<size_t> soxEntries;
    FrameSpan span; // what the pass keeps of the recording
};

// Probes the plan's inputs and checks what the builtin engine needs beyond
// the plan's own checks: every part readable, all parts of the same rate,
// channel count and sample type, every channel the profile names present,
// SoX there when an entry needs it, and every name it writes safe.
Checked<BuiltinPlan> PlanBuiltin(DemuxPlan& plan);

struct BuiltinOutcome
{
    int failedOutputs = 0; // of the pass, and the SoX entries it kept from running
    int failedSoxRuns = 0;
    int clippedOutputs = 0; // of the entries SoX wrote, float samples clipped
    bool stopped = false;

    bool Succeeded() const
    {
        return failedOutputs == 0 && failedSoxRuns == 0 && clippedOutputs == 0 && !stopped;
    }
};

// Writes the pass's entries in one pass, then hands the others to SoX when
// the pass succeeded. Logs in the window's manner.
BuiltinOutcome RunBuiltinDemux(const DemuxPlan& plan, const BuiltinPlan& builtin,
                               RunObserver& observer, std::int64_t unitsPerSoxRun);
