/*
 * Measures the levels of a set's channels on a worker thread and passes progress and result to the
 * window through its event queue. The constructor starts Work at once. MeasureChannels drives the
 * Observer there, which posts progress and relays the stop token. One last posted call joins the
 * thread, clears running and reports the end.
 */
#include "run/ChannelRead.h"

#include "core/FileListing.h"
#include "core/RunProgress.h"

#include <utility>

namespace {
std::function<void()> readHook;
} // namespace

void SetChannelReadHookForTesting(std::function<void()> hook)
{
    readHook = std::move(hook);
}

// Progress posted to the window whenever its percentage changes.
class ChannelRead::Observer : public RunObserver
{
public:
    Observer(ChannelRead& owner, std::int64_t units) : read(owner), progress(units) {}

    void Log(const wxString&) override {}

    void Advance(std::int64_t units) override
    {
        progress.Advance(units);
        const int percent = static_cast<int>(progress.Share() * 100);
        // Shares of 0.421 and 0.428 both give 42, so only the first is posted. Starting from -1
        // lets 0 percent through as well.
        if (percent != shownPercent) {
            shownPercent = percent;
            const double share = progress.Share();
            const double left = progress.SecondsLeft();
            read.window.CallAfter(
                [&owner = read, share, left] { owner.reports.progress(share, left); });
        }
        if (readHook)
            readHook();
    }

    bool StopRequested() override { return read.stop.Requested(); }
    bool Stoppable() const override { return true; }

private:
    ChannelRead& read;
    RunProgress progress;
    int shownPercent = -1;
};

ChannelRead::ChannelRead(wxEvtHandler& eventQueue, ChannelReadReports readReports,
                         const wxArrayString& partPaths)
    : window(eventQueue), reports(std::move(readReports)),
      worker([this, partPaths] { Work(partPaths); })
{
}

ChannelRead::~ChannelRead()
{
    // Once the end has been reported the thread is joined already, and a second join would throw.
    if (!worker.joinable())
        return;
    stop.Request();
    worker.join();
}

void ChannelRead::Work(const wxArrayString& partPaths)
{
    // The measure advances by the bytes of sample data; the files' sizes
    // are near enough for the share.
    Observer observer(*this, BytesOnDisk(partPaths));
    Checked<ChannelReport> report = MeasureChannels(partPaths, observer);
    const bool stopped = stop.Requested();
    window.CallAfter([this, report = std::move(report), stopped] {
        // Work has nothing left to do after posting this, so the join is short. Coming before
        // ended, it lets the callback find Running() false.
        worker.join();
        running = false;
        reports.ended(report, stopped);
    });
}
