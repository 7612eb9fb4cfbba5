#pragma once

#include <wx/string.h>

#include <atomic>
#include <cstdint>

// Asked for by whoever started a run; every engine looks at it between
// steps. Safe to request from another thread or a signal handler's poll.
class StopToken
{
public:
    void Request() { requested = true; }
    bool Requested() const { return requested; }

private:
    std::atomic<bool> requested{false};
};

// What a run reports as it goes: its log lines, the share of the work done,
// and whether it should stop.
class RunObserver
{
public:
    virtual ~RunObserver() = default;
    // Appends text to the run's log; no line break is added.
    virtual void Log(const wxString& text) = 0;
    // Another share of the work is done, in the units the plan sized it in.
    virtual void Advance(std::int64_t units) { (void)units; }
    virtual bool StopRequested() { return false; }
    // True when the run's thread may wait for its programs alone, looking
    // at StopRequested between polls; false on a window's thread, where the
    // toolkit waits, keeping the window's events going, and a timer of its
    // wait looks at StopRequested.
    virtual bool Stoppable() const { return false; }
};
