#pragma once

#include "run/Batch.h"
#include "platform/Platform.h"
#include "core/RunObserver.h"

#include <wx/event.h>

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// What a run tells the window, always on the window's thread.
struct RunReports
{
    std::function<void(const wxString& text)> log;
    std::function<void(double share, double secondsLeft)> progress;
    std::function<void(bool stopped)> ended;
};

// One run of the builtin engine on a thread of its own, so that the window
// keeps answering. Its reports travel through the window's event queue: the
// worker never touches a control. The last report is the run's end. Log
// lines that come while earlier ones still wait are shown with them, and
// only the newest share done is shown, so the window's thread draws no more
// often than a person can read, however fast the pass goes.
class BuiltinRun
{
public:
    // Starts the run; the folders stay held until it has ended.
    BuiltinRun(wxEvtHandler& window, RunReports reports, const RecordingJob& job,
               std::vector<Platform::FolderLock> locks);
    // The sets one after the other in one run, each log opening with the
    // set's file and parts; a stop ends the run with the set it came during.
    BuiltinRun(wxEvtHandler& window, RunReports reports, std::vector<RecordingJob> jobs,
               std::vector<Platform::FolderLock> locks);
    // Stops the run if it still goes and waits for it.
    ~BuiltinRun();
    BuiltinRun(const BuiltinRun&) = delete;
    BuiltinRun& operator=(const BuiltinRun&) = delete;

    void RequestStop() { stop.Request(); }
    // Until its end has been reported.
    bool Running() const { return running; }
    // Of each set the run got to, once it has ended.
    const std::vector<BuiltinOutcome>& Outcomes() const { return outcomes; }

private:
    class Observer;

    void Work(const std::vector<RecordingJob>& jobs);
    // From the worker: posts the report unless one of its kind still waits.
    void PostLog(const wxString& text);
    void PostProgress(double share, double secondsLeft);
    // On the window's thread: shows what waits.
    void ShowLog();
    void ShowProgress();
    void Ended(bool stopped);

    // What the worker has reported and the window not yet shown.
    struct Waiting
    {
        std::mutex mutex;
        wxString log;
        bool progressPosted = false;
        double share = 0;
        double secondsLeft = -1;
    };

    wxEvtHandler& window;
    RunReports reports;
    std::vector<Platform::FolderLock> held;
    StopToken stop;
    Waiting waiting;
    bool running = true;
    std::vector<BuiltinOutcome> outcomes; // the worker's until it has ended
    std::thread worker;
};

// Called on the worker after every share of work a run reports; tests hold
// a run there to stop or close it half-way.
void SetAdvanceHookForTesting(std::function<void()> hook);
