/*
 * Plans and runs the set of the window's last drop. PlanBuiltinRun only plans, checks room and
 * locks, leaving the run to its caller; RunDemux goes all the way through SoX and writes refusals
 * and progress to the log. LogObserver links a run to that log and to the stop signal.
 */
#include "window/LogRuns.h"

#include "files/AtomicOutput.h"
#include "platform/StopSignals.h"
#include "run/SoxDemux.h"
#include "sox/SoxRuns.h"
#include "core/SoxCommands.h"
#include "core/WriteChecks.h"
#include "window/WindowRefusals.h"

Checked<RecordingJob> PlanBuiltinRun(const DemuxState& state, const DemuxOptions& options,
                                     std::vector<Platform::FolderLock>& locks)
{
    Checked<RecordingJob> job = PlanSet(NamedSet{state.droppedPath, SetOf(state)}, Engine::Builtin,
                                        state.soxDirectory, options);
    if (!job.Ok())
        return job;
    const std::vector<RecordingJob> jobs{job.Value()};
    if (std::optional<Refusal> refusal = CheckRoom(jobs, Engine::Builtin))
        return *refusal;
    if (std::optional<Refusal> busy = LockFolders(jobs, locks))
        return *busy;
    return job;
}

int RunDemux(const DemuxState& state, const DemuxOptions& options, StatusLog& log,
             SoxRunRecord* record)
{
    // A refusal gives -1, which keeps it apart from 0, a run in which nothing failed.
    const Checked<DemuxPlan> plan = PlanSoxDemux(SetOf(state), state.soxDirectory, options);
    if (!plan.Ok()) {
        log.LogAppend(LogText(PointToWindowMenus(plan.Why())));
        return -1;
    }
    const wxString& folder = plan.Value().outputDirectory;
    // Declared outside the block below so that the folder stays held until this method returns,
    // after the runs. A plan that starts no SoX takes no lock.
    Platform::FolderLock lock;
    if (RunsSox(plan.Value(), plan.Value().AllEntries())) {
        if (!lock.Acquire(folder)) {
            log.LogAppend(LogText(BusyRefusal(folder)));
            return -1;
        }
        // Comes after the lock, so that unfinished files of a run still holding the folder are
        // left alone.
        const wxString removed = RemoveUnfinishedFiles(folder);
        if (!removed.empty())
            log.LogAppend("\n" + removed + "\n");
    }
    LogObserver observer(log);
    const SoxRunsOutcome outcome = RunSoxDemux(plan.Value(), observer, 0, kOnePassMenu);
    if (record)
        *record = SoxRunRecord{plan.Value(), outcome};
    return outcome.failures;
}

bool LogObserver::StopRequested()
{
    return Platform::StopSignal() != 0;
}
