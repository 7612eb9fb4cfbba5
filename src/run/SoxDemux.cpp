#include "run/SoxDemux.h"

#include "run/RunLines.h"

SoxRunsOutcome RunSoxDemux(const DemuxPlan& plan, RunObserver& observer, std::int64_t unitsPerRun,
                           const wxString& onePassChoice)
{
    observer.Log(StartingLine());
    const SoxRunsOutcome outcome = RunSoxRuns(plan, plan.AllEntries(), observer, unitsPerRun);
    if (outcome.stopped)
        return outcome;
    if (outcome.clippedOutputs > 0)
        observer.Log("\nSoX carries float samples as integers and clips them beyond full scale; " +
                     onePassChoice + " keeps them exactly in entries that only pick channels\n");
    BuiltinOutcome tally;
    tally.failedSoxRuns = outcome.failures;
    tally.clippedOutputs = outcome.clippedOutputs;
    observer.Log(ClosingLine(tally));
    return outcome;
}
