#include "run/BuiltinRun.h"

#include "core/RunProgress.h"
#include "run/BuiltinDemux.h"
#include "run/SilentEntries.h"

#include <chrono>
#include <utility>

namespace {
std::function<void()> advanceHook;

// The time left is shown anew at least this often; the share whenever its
// percentage changes.
constexpr auto kReportInterval = std::chrono::milliseconds(250);
} // namespace

void SetAdvanceHookForTesting(std::function<void()> hook)
{
    advanceHook = std::move(hook);
}

// The run's reports, posted to the window; progress only when the window
// would show something new.
class BuiltinRun::Observer : public RunObserver
{
public:
    Observer(BuiltinRun& owner, std::int64_t units) : run(owner), progress(units) {}

    void Log(const wxString& text) override
    {
        run.window.CallAfter([&owner = run, text] { owner.reports.log(text); });
    }

    void Advance(std::int64_t units) override
    {
        progress.Advance(units);
        const int percent = static_cast<int>(progress.Share() * 100);
        const Clock::time_point now = Clock::now();
        if (percent != shownPercent || now - shown >= kReportInterval) {
            shownPercent = percent;
            shown = now;
            const double share = progress.Share();
            const double left = progress.SecondsLeft();
            run.window.CallAfter(
                [&owner = run, share, left] { owner.reports.progress(share, left); });
        }
        if (advanceHook)
            advanceHook();
    }

    bool StopRequested() override { return run.stop.Requested(); }
    bool Stoppable() const override { return true; }

private:
    using Clock = std::chrono::steady_clock;

    BuiltinRun& run;
    RunProgress progress;
    int shownPercent = -1;
    Clock::time_point shown;
};

BuiltinRun::BuiltinRun(wxEvtHandler& eventQueue, RunReports runReports, const RecordingJob& job,
                       std::vector<Platform::FolderLock> locks)
    : BuiltinRun(eventQueue, std::move(runReports), std::vector<RecordingJob>{job},
                 std::move(locks))
{
}

BuiltinRun::BuiltinRun(wxEvtHandler& eventQueue, RunReports runReports,
                       std::vector<RecordingJob> jobs, std::vector<Platform::FolderLock> locks)
    : window(eventQueue), reports(std::move(runReports)), held(std::move(locks)),
      worker([this, jobs = std::move(jobs)] { Work(jobs); })
{
}

BuiltinRun::~BuiltinRun()
{
    if (!worker.joinable())
        return;
    stop.Request();
    worker.join();
}

void BuiltinRun::Work(const std::vector<RecordingJob>& jobs)
{
    std::int64_t units = 0;
    for (const RecordingJob& job : jobs)
        units += job.units;
    Observer observer(*this, units);
    bool stopped = false;
    for (const RecordingJob& job : jobs) {
        // A set alone keeps the log a drop and a run have always shown.
        if (jobs.size() > 1)
            observer.Log("\n" + job.recognisedLog);
        outcomes.push_back(RunBuiltinJob(job, observer));
        stopped = outcomes.back().stopped;
        if (stopped)
            break;
    }
    window.CallAfter([this, stopped] { Ended(stopped); });
}

void BuiltinRun::Ended(bool stopped)
{
    worker.join();
    held.clear();
    running = false;
    reports.ended(stopped);
}
