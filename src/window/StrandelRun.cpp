/*
 * Starts, follows, stops and ends the built-in run, and holds the window open while it works.
 * StartBuiltinRun plans the jobs and hands them to a BuiltinRun, which reports back through
 * callbacks to the log, ShowProgress and RunEnded. Stopping is only a request: the controls come
 * back and a postponed close goes ahead when the end is reported. Channel reads share Running, the
 * stop request, EnableForRun and closeWhenEnded.
 */
#include "window/StrandelMain.h"

#include "core/RunProgress.h"
#include "files/AtomicOutput.h"
#include "run/BuiltinRun.h"
#include "run/ChannelRead.h"
#include "run/SilentEntries.h"
#include "window/LogRuns.h"
#include "core/WriteChecks.h"
#include "window/FolderRuns.h"
#include "window/RunSummary.h"
#include "window/WindowRefusals.h"

#include <wx/menu.h>

#include <set>

namespace {
// The percentage is cut, not rounded, so 0.999 shows 99 % and 100 % appears only at a full share.
// A negative secondsLeft means that no estimate exists yet and leaves the time out.
wxString ProgressText(double share, double secondsLeft)
{
    wxString text = wxString::Format(_("%d %% done"), static_cast<int>(share * 100));
    if (share < 1 && secondsLeft >= 0)
        text += ", " + DurationText(secondsLeft) + _(" left");
    return text;
}
} // namespace

bool StrandelFrame::Running() const
{
    return (run && run->Running()) || (channelRead && channelRead->Running());
}

void StrandelFrame::RequestStopOfWork()
{
    if (run && run->Running())
        run->RequestStop();
    if (channelRead && channelRead->Running())
        channelRead->RequestStop();
}

void StrandelFrame::StartBuiltinRun(const DemuxOptions& options)
{
    // Planning fills the locks, and they are moved into the run at the end so that they last
    // beyond this method.
    std::vector<Platform::FolderLock> locks;
    Checked<std::vector<RecordingJob>> jobs = PlanWindowRun(state, options, locks);
    if (!jobs.Ok()) {
        LogAppend(LogText(PointToWindowMenus(jobs.Why())));
        LogAppend(CountedFilesExplanation(state));
        return;
    }
    std::set<wxString> cleared;
    for (RecordingJob& job : jobs.Value()) {
        // Each set of a folder run is read for silence before its own split;
        // like FLAC stems, only when the one pass is chosen, the item greyed
        // otherwise.
        if (windowOptions.onePass && windowOptions.skipSilent)
            ReadForSilenceFirst(job);
        // Several jobs may write into one folder, and insert reports false for a folder already
        // seen. Jobs for A, A and B thus clear A and B once each. This comes before the run is
        // made, so that its own unfinished files are not among those removed.
        if (!cleared.insert(job.plan.outputDirectory).second)
            continue;
        const wxString removed = RemoveUnfinishedFiles(job.plan.outputDirectory);
        if (!removed.empty())
            LogAppend("\n" + removed + "\n");
    }
    RunReports reports;
    reports.log = [this](const wxString& text) { LogAppend(text); };
    reports.progress = [this](double share, double left) { ShowProgress(share, left); };
    reports.ended = [this](bool stopped) { RunEnded(stopped); };
    // A close asked for during earlier work must not shut the window after this run.
    closeWhenEnded = false;
    EnableForRun(true);
    ShowProgress(0, -1);
    // RunEnded needs the jobs and the start time, so both are set before the run is made.
    runJobs = jobs.Value();
    runStart = std::chrono::steady_clock::now();
    run = std::make_unique<BuiltinRun>(*this, reports, jobs.Value(), std::move(locks));
}

void StrandelFrame::EnableForRun(bool running)
{
    wxWindow* const controls[] = {profileChoice, prefixNone,       prefixFileName, prefixDate,
                                  prefixCustom,  customPrefixText, processButton};
    for (wxWindow* control : controls)
        control->Enable(!running);
    wxMenuBar* bar = GetMenuBar();
    for (long id : {static_cast<long>(wxID_OPEN), ID_MENU_ONE_PASS, ID_MENU_OUTPUTS_BESIDE,
                    ID_MENU_OUTPUT_FOLDER, ID_MENU_OPEN_FOLDER, ID_MENU_FLAC_STEMS,
                    ID_MENU_SKIP_SILENT, ID_MENU_NEW_PROFILE, ID_MENU_EDIT_PROFILE,
                    ID_MENU_IMPORT_PROFILE, ID_MENU_CHANNEL_LEVELS})
        bar->Enable(id, !running);
    // Outside a run this item also needs a folder to show, so it cannot simply follow the others.
    bar->Enable(ID_MENU_SHOW_OUTPUT, !running && !lastOutputFolder.empty());
    bar->Enable(wxID_STOP, running);
    // The loop above enabled the FLAC and silence items regardless of the options; this greys them
    // again when one pass is off.
    if (!running)
        ShowOutputOptions();
}

void StrandelFrame::ShowProgress(double share, double secondsLeft)
{
    SetStatusText(ProgressText(share, secondsLeft), 0);
}

// A stopped run leaves lastOutputFolder as it was. A finished one sets it before EnableForRun,
// which reads it to decide on the output folder item.
void StrandelFrame::RunEnded(bool stopped)
{
    if (stopped) {
        LogAppend("\nStopped: unfinished files removed\n");
        SetStatusText(_("Stopped"), 0);
    } else {
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - runStart;
        ShowRunOutcome(RunOutcomeText(runJobs, run->Outcomes(), took.count()),
                       OutputFolderOf(runJobs));
    }
    EnableForRun(false);
    if (closeWhenEnded)
        Close();
}

void StrandelFrame::ShowRunOutcome(const wxString& outcome, const wxString& outputFolder)
{
    SetStatusText(outcome, 0);
    lastOutputFolder = outputFolder;
    GetMenuBar()->Enable(ID_MENU_SHOW_OUTPUT, !lastOutputFolder.empty());
}

void StrandelFrame::OnStop(wxCommandEvent&)
{
    if (!Running())
        return;
    RequestStopOfWork();
    SetStatusText(_("Stopping..."), 0);
}

void StrandelFrame::OnStopSignal()
{
    // The SoX run in progress looks at the signal itself; the window closes
    // once it has returned.
    if (soxRunGoing)
        return;
    // The first signal asks the work to stop and marks the window to close afterwards; repeated
    // signals change nothing. With no work going the window closes by force, which OnClose cannot
    // veto.
    if (Running()) {
        if (!closeWhenEnded) {
            closeWhenEnded = true;
            RequestStopOfWork();
            SetStatusText(_("Stopping..."), 0);
        }
        return;
    }
    Close(true);
}

void StrandelFrame::OnClose(wxCloseEvent& event)
{
    // The run removes its unfinished files before the window goes.
    if (Running() && event.CanVeto()) {
        // The veto only postpones the close: RunEnded or ChannelReadEnded calls Close again when
        // the work is over. A forced close cannot be vetoed and passes straight to Skip, which
        // lets the toolkit destroy the window.
        event.Veto();
        closeWhenEnded = true;
        RequestStopOfWork();
        SetStatusText(_("Stopping..."), 0);
        return;
    }
    event.Skip();
}
