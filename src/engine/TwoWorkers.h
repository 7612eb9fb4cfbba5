#pragma once

#include <wx/string.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Runs a piece of work on this thread and on a helper thread at once.
class TwoWorkers
{
public:
    TwoWorkers();
    ~TwoWorkers();
    TwoWorkers(const TwoWorkers&) = delete;
    TwoWorkers& operator=(const TwoWorkers&) = delete;

    // Calls work(0) here and work(1) on the helper; returns once both are done.
    void Run(std::function<void(int worker)> work);

private:
    void HelpUntilClosed();

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::function<void(int)> current;
    long round = 0;
    bool helperBusy = false;
    bool closed = false;
    std::thread helper; // last, so that it starts once the rest is ready
};

// The first problem either worker ran into.
class FirstProblem
{
public:
    void Note(const wxString& problem);
    wxString Text();

private:
    std::mutex mutex;
    wxString text;
};
