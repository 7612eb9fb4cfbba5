#include "sox/SoxRuns.h"

#include "sox/Subprocess.h"

#include <wx/filefn.h>

namespace {
// Runs SoX once and reports a failure; true when it succeeded.
bool RunSox(const SoxRun& run, RunObserver& observer)
{
    const ProcessResult result = RunProcess(run.arguments);
    if (result.Succeeded())
        return true;
    observer.Log(wxString::Format("SoX failed (exit code %d): %s\n", result.exitCode,
                                  result.started ? result.lastErrorLine
                                                 : wxString("could not start")));
    return false;
}

void RemovePartFiles(const DemuxPlan& plan, size_t entry)
{
    for (int part = 1; part <= plan.PartCount(); ++part)
        wxRemoveFile(plan.PartFilePath(entry, part));
}

// What a stopped run leaves: the part files written so far and the output
// of the run the stop came during, which SoX may have ended early.
void RemoveUnfinished(const DemuxPlan& plan, const std::vector<SoxRun>& done,
                      const wxString& interrupted)
{
    for (const SoxRun& run : done) {
        if (plan.set.numbered && run.kind == SoxRun::Kind::Split && wxFileExists(run.outputPath))
            wxRemoveFile(run.outputPath);
    }
    if (!interrupted.empty() && wxFileExists(interrupted))
        wxRemoveFile(interrupted);
}
} // namespace

SoxRunsOutcome RunSoxRuns(const DemuxPlan& plan, const std::vector<size_t>& chosen,
                          RunObserver& observer, std::int64_t unitsPerRun)
{
    SoxRunsOutcome outcome;
    const std::vector<SoxRun> runs = plan.SoxRuns(chosen);
    std::vector<SoxRun> done;
    bool joining = false;
    int joinFailuresBefore = 0;
    for (const SoxRun& run : runs) {
        if (observer.StopRequested()) {
            outcome.stopped = true;
            RemoveUnfinished(plan, done, wxString());
            return outcome;
        }
        if (run.kind == SoxRun::Kind::Join && !joining) {
            observer.Log("\nconcatenate files:\n");
            joining = true;
        }
        observer.Log(run.logLine);
        joinFailuresBefore = outcome.failures;
        if (!RunSox(run, observer))
            ++outcome.failures;
        observer.Advance(unitsPerRun);
        if (observer.StopRequested()) {
            outcome.stopped = true;
            RemoveUnfinished(plan, done, run.outputPath);
            return outcome;
        }
        done.push_back(run);
        if (run.kind != SoxRun::Kind::Join)
            continue;
        if (outcome.failures != joinFailuresBefore)
            observer.Log("part files kept\n");
        else
            RemovePartFiles(plan, run.entry);
    }
    if (plan.set.numbered && !joining)
        observer.Log("\nconcatenate files:\n");
    return outcome;
}

SoxRunsOutcome RunSoxDemux(const DemuxPlan& plan, RunObserver& observer, std::int64_t unitsPerRun)
{
    observer.Log("\nStarting Demuxing\n");
    const SoxRunsOutcome outcome = RunSoxRuns(plan, plan.AllEntries(), observer, unitsPerRun);
    if (outcome.stopped)
        return outcome;
    if (outcome.failures == 0)
        observer.Log("\nDone!\n");
    else
        observer.Log(wxString::Format("\nDone, but %d SoX run(s) failed!\n", outcome.failures));
    return outcome;
}

int RunDemux(const DemuxState& state, const DemuxOptions& options, StatusLog& log)
{
    const Checked<DemuxPlan> plan = PlanDemux(SetOf(state), state.soxDirectory, options);
    if (!plan.Ok()) {
        log.LogAppend(plan.Why().LogText());
        return -1;
    }
    if (RunsSox(plan.Value(), plan.Value().AllEntries())) {
        if (const std::optional<Refusal> missing = CheckSoxFound(plan.Value())) {
            log.LogAppend(missing->LogText());
            return -1;
        }
    }
    LogObserver observer(log);
    return RunSoxDemux(plan.Value(), observer).failures;
}
