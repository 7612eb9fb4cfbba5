#pragma once

#include "core/RunObserver.h"
#include "engine/ChannelReport.h"

#include <wx/arrstr.h>
#include <wx/event.h>

#include <functional>
#include <thread>

// What a read of a set's channels tells the window, always on the window's
// thread.
struct ChannelReadReports
{
    std::function<void(double share, double secondsLeft)> progress;
    // The read's end: the levels, or why there are none (stopped included).
    std::function<void(const Checked<ChannelReport>& report, bool stopped)> ended;
};

// One read of a set's parts on a thread of its own, measuring every channel
// as drelmark-cli --report does; the window keeps answering, and the worker
// never touches a control. The last report is the read's end.
class ChannelRead
{
public:
    ChannelRead(wxEvtHandler& window, ChannelReadReports reports, const wxArrayString& partPaths);
    // Stops the read if it still goes and waits for it.
    ~ChannelRead();
    ChannelRead(const ChannelRead&) = delete;
    ChannelRead& operator=(const ChannelRead&) = delete;

    void RequestStop() { stop.Request(); }
    // Until its end has been reported.
    bool Running() const { return running; }

private:
    class Observer;

    void Work(const wxArrayString& partPaths);

    wxEvtHandler& window;
    ChannelReadReports reports;
    StopToken stop;
    bool running = true;
    std::thread worker;
};

// Called on the worker after every share of a read; tests hold a read there
// to stop or close it half-way.
void SetChannelReadHookForTesting(std::function<void()> hook);
