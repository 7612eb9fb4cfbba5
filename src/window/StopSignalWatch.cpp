/*
 * Carries a caught stop signal to a callback on the event loop. The constructor starts the
 * catching, then waits on the handler's descriptor, or on a timer when there is no descriptor or
 * the loop gives no source for it. Waker and Poller both hold the watch's onSignal by reference;
 * it is declared before them and so outlives them.
 */
#include "window/StopSignalWatch.h"

#include "platform/StopSignals.h"

#include <wx/app.h>
#include <wx/evtloop.h>

#include <utility>

#if wxUSE_EVENTLOOP_SOURCE
class StopSignalWatch::Waker : public wxEventLoopSourceHandler
{
public:
    explicit Waker(const std::function<void()>& caught) : onSignal(caught) {}
    void OnReadWaiting() override
    {
        // Drained first, or the descriptor would stay readable and wake the loop again at once.
        Platform::DrainStopSignalDescriptor();
        if (Platform::StopSignal() != 0)
            onSignal();
        // A window destroyed goes at the next idle time, which nothing else
        // may bring about.
        wxWakeUpIdle();
    }
    void OnWriteWaiting() override {}
    void OnExceptionWaiting() override {}

private:
    const std::function<void()>& onSignal;
};
#else
class StopSignalWatch::Waker
{
};
#endif

class StopSignalWatch::Poller : public wxTimer
{
public:
    explicit Poller(const std::function<void()>& caught) : onSignal(caught) { Start(200); }
    // Calls back on each tick for as long as StopSignal() is not zero.
    void Notify() override
    {
        if (Platform::StopSignal() != 0)
            onSignal();
        wxWakeUpIdle();
    }

private:
    const std::function<void()>& onSignal;
};

StopSignalWatch::StopSignalWatch(std::function<void()> caught) : onSignal(std::move(caught))
{
    Platform::CatchStopSignals();
#if wxUSE_EVENTLOOP_SOURCE
    const int descriptor = Platform::StopSignalDescriptor();
    if (descriptor >= 0) {
        waker = std::make_unique<Waker>(onSignal);
        source = wxEventLoopBase::AddSourceForFD(descriptor, waker.get(), wxEVENT_SOURCE_INPUT);
    }
#endif
    if (!source)
        poller = std::make_unique<Poller>(onSignal);
}

StopSignalWatch::~StopSignalWatch()
{
    // With no window left to close, a signal ends the program again.
    Platform::ReleaseStopSignals();
#if wxUSE_EVENTLOOP_SOURCE
    // The source goes before the waker it points to, which is freed with the members after this
    // body.
    delete source;
#endif
}
