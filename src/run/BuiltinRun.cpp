#include "run/BuiltinRun.h"

#include "core/RunProgress.h"
#include "run/BuiltinDemux.h"
#include "run/SilentEntries.h"

#include <chrono>
#include <utility>

namespace {
std::function<void()> advanceHook;

// The share done and the time left are shown anew this often, and once the
// whole share is done: a short run that showed every percent would have the
// window draw its status bar a hundred times.
constexpr auto kReportInterval = std::chrono::milliseconds(250);
} // namespace

void SetAdvanceHookForTesting(std::function<void()> hook)
{
    advanceHook = std::move(hook);
}

// The run's reports, posted to the window; progress at most every
// kReportInterval.
class BuiltinRun::Observer : public RunObserver
{
public:
    Observer(BuiltinRun& owner, std::int64_t units) : run(owner), progress(units) {}

    void Log(const wxString& text) override { run.PostLog(text); }

    void Advance(std::int64_t units) override
    {
        progress.Advance(units);
        const double share = progress.Share();
        const Clock::time_point now = Clock::now();
        if (now - shown >= kReportInterval || (share >= 1 && !wholeShown)) {
            shown = now;
            wholeShown = share >= 1;
            run.PostProgress(share, progress.SecondsLeft());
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
    Clock::time_point shown = Clock::now() - kReportInterval;
    bool wholeShown = false;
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

void BuiltinRun::PostLog(const wxString& text)
{
    std::lock_guard<std::mutex> lock(waiting.mutex);
    // Text that waits is shown by the report posted with it, before any
    // report posted after this one.
    if (waiting.log.empty())
        window.CallAfter([this] { ShowLog(); });
    waiting.log += text;
}

void BuiltinRun::PostProgress(double share, double secondsLeft)
{
    std::lock_guard<std::mutex> lock(waiting.mutex);
    waiting.share = share;
    waiting.secondsLeft = secondsLeft;
    if (!waiting.progressPosted)
        window.CallAfter([this] { ShowProgress(); });
    waiting.progressPosted = true;
}

void BuiltinRun::ShowLog()
{
    wxString text;
    {
        std::lock_guard<std::mutex> lock(waiting.mutex);
        text.swap(waiting.log);
    }
    reports.log(text);
}

void BuiltinRun::ShowProgress()
{
    double share = 0;
    double left = -1;
    {
        std::lock_guard<std::mutex> lock(waiting.mutex);
        share = waiting.share;
        left = waiting.secondsLeft;
        waiting.progressPosted = false;
    }
    reports.progress(share, left);
}

void BuiltinRun::Ended(bool stopped)
{
    worker.join();
    held.clear();
    running = false;
    reports.ended(stopped);
}
