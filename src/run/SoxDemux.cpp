/*
 * Plans, checks and runs a demux carried out by SoX. PlanSoxDemux makes the plan and gives it to
 * CheckSoxPlan, which also changes it, so RunSoxDemux should get the plan only after those checks.
 * The first refusal ends the checks.
 */
#include "run/SoxDemux.h"

#include "core/InputProbe.h"
#include "core/SoxCommands.h"
#include "core/WriteChecks.h"
#include "run/RunLines.h"

SoxRunsOutcome RunSoxDemux(const DemuxPlan& plan, RunObserver& observer, std::int64_t unitsPerRun,
                           const wxString& onePassChoice)
{
    observer.Log(StartingLine());
    const SoxRunsOutcome outcome = RunSoxRuns(plan, observer, unitsPerRun);
    if (outcome.stopped)
        return outcome;
    if (outcome.clippedOutputs > 0)
        observer.Log("\nSoX carries float samples as integers and clips them beyond full scale; " +
                     onePassChoice + " keeps them exactly in entries that only pick channels\n");
    // ClosingLine takes the builtin engine's outcome, so the SoX counts are carried over into one
    // to get the same wording for both engines.
    BuiltinOutcome tally;
    tally.failedSoxRuns = outcome.failures;
    tally.clippedOutputs = outcome.clippedOutputs;
    observer.Log(ClosingLine(tally));
    return outcome;
}

std::optional<Refusal> CheckSoxPlan(DemuxPlan& plan)
{
    const std::vector<size_t> all = plan.AllEntries();
    // The entries are assigned to SoX before RunsSox is asked, since the answer is to describe the
    // plan as it will run. SoX is looked for only if some run needs it.
    plan.UseSoxFor(all);
    if (RunsSox(plan, all)) {
        if (std::optional<Refusal> missing = CheckSoxFound(plan))
            return missing;
    }
    if (std::optional<Refusal> refusal = ProbeInputs(plan, InputReader::Sox))
        return refusal;
    if (std::optional<Refusal> refusal = CheckOutputFolder(plan))
        return refusal;
    return CheckWrites(plan, all);
}

Checked<DemuxPlan> PlanSoxDemux(const RecordingSet& set, const wxString& soxDirectory,
                                const DemuxOptions& options)
{
    Checked<DemuxPlan> planned = PlanDemux(set, soxDirectory, options);
    if (!planned.Ok())
        return planned;
    if (std::optional<Refusal> refusal = CheckSoxPlan(planned.Value()))
        return *refusal;
    return planned;
}
