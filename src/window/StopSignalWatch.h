#pragma once

#include <wx/evtloopsrc.h>
#include <wx/timer.h>

#include <functional>
#include <memory>

// Catches the signals that ask the program to end and calls back on the
// window's thread, from its event loop, once one came: the signal handler
// itself may do next to nothing. Woken by the handler's pipe where there is
// one, by a timer elsewhere.
class StopSignalWatch
{
public:
    explicit StopSignalWatch(std::function<void()> caught);
    ~StopSignalWatch();
    StopSignalWatch(const StopSignalWatch&) = delete;
    StopSignalWatch& operator=(const StopSignalWatch&) = delete;

private:
    class Waker;
    class Poller;

    std::function<void()> onSignal;
    std::unique_ptr<Waker> waker;
#if wxUSE_EVENTLOOP_SOURCE
    wxEventLoopSource* source = nullptr;
#else
    void* source = nullptr;
#endif
    std::unique_ptr<Poller> poller;
};
