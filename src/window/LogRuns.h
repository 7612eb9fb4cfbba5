#pragma once

#include "core/StatusLog.h"
#include "platform/Platform.h"
#include "run/Batch.h"
#include "sox/SoxRuns.h"
#include "window/DemuxState.h"

#include <vector>

// Where the window's menus let the user choose what a refusal or a clipping
// note points to.
constexpr const char* kOutputFolderMenu = "Options > Output folder...";
constexpr const char* kOnePassMenu = "Options > Split in one pass";

// A refusal as the window's log shows it.
inline wxString LogText(const Refusal& refusal)
{
    return "\n\n" + refusal.message + " - aborting!";
}

// The set of the last drop planned and checked as the command line plans a
// set for its builtin engine, with the folder it writes into held in locks.
Checked<RecordingJob> PlanBuiltinRun(const DemuxState& state, const DemuxOptions& options,
                                     std::vector<Platform::FolderLock>& locks);

// What the window's SoX runs did, for the status bar after them.
struct SoxRunRecord
{
    DemuxPlan plan;
    SoxRunsOutcome outcome;
};

// The window's run of the set its last drop found: plans, checks, runs and
// reports in its log, holding the folder the outputs go to. Gives the number
// of SoX runs that failed, or -1 when the run was refused; what ran into
// record, when given.
int RunDemux(const DemuxState& state, const DemuxOptions& options, StatusLog& log,
             SoxRunRecord* record = nullptr);

// The window's log as a run observer; a stop signal the program caught
// stops the run.
class LogObserver : public RunObserver
{
public:
    explicit LogObserver(StatusLog& target) : log(target) {}
    void Log(const wxString& text) override { log.LogAppend(text); }
    bool StopRequested() override;

private:
    StatusLog& log;
};
