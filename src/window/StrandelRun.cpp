#include "window/StrandelMain.h"

#include "core/RunProgress.h"
#include "files/AtomicOutput.h"
#include "run/BuiltinRun.h"
#include "run/ChannelRead.h"
#include "run/SilentEntries.h"
#include "window/LogRuns.h"
#include "core/WriteChecks.h"

#include <wx/menu.h>

namespace {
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
    std::vector<Platform::FolderLock> locks;
    Checked<RecordingJob> job = PlanBuiltinRun(state, options, locks);
    if (!job.Ok()) {
        LogAppend(LogText(PointToOutputFolder(job.Why(), kOutputFolderMenu)));
        return;
    }
    const wxString removed = RemoveUnfinishedFiles(job.Value().plan.outputDirectory);
    if (!removed.empty())
        LogAppend("\n" + removed + "\n");
    if (windowOptions.skipSilent)
        ReadForSilenceFirst(job.Value());
    RunReports reports;
    reports.log = [this](const wxString& text) { LogAppend(text); };
    reports.progress = [this](double share, double left) { ShowProgress(share, left); };
    reports.ended = [this](bool stopped) { RunEnded(stopped); };
    closeWhenEnded = false;
    EnableForRun(true);
    ShowProgress(0, -1);
    run = std::make_unique<BuiltinRun>(*this, reports, job.Value(), std::move(locks));
}

void StrandelFrame::EnableForRun(bool running)
{
    wxWindow* const controls[] = {profileChoice, prefixNone,       prefixFileName, prefixDate,
                                  prefixCustom,  customPrefixText, processButton};
    for (wxWindow* control : controls)
        control->Enable(!running);
    wxMenuBar* bar = GetMenuBar();
    for (long id :
         {static_cast<long>(wxID_OPEN), ID_MENU_ONE_PASS, ID_MENU_OUTPUTS_BESIDE,
          ID_MENU_OUTPUT_FOLDER, ID_MENU_FLAC_STEMS, ID_MENU_SKIP_SILENT, ID_MENU_NEW_PROFILE,
          ID_MENU_EDIT_PROFILE, ID_MENU_IMPORT_PROFILE, ID_MENU_CHANNEL_LEVELS})
        bar->Enable(id, !running);
    bar->Enable(wxID_STOP, running);
    if (!running)
        ShowOutputOptions();
}

void StrandelFrame::ShowProgress(double share, double secondsLeft)
{
    runShare = share;
    SetStatusText(ProgressText(share, secondsLeft), 0);
}

void StrandelFrame::RunEnded(bool stopped)
{
    if (stopped) {
        LogAppend("\nStopped: unfinished files removed\n");
        SetStatusText(_("Stopped"), 0);
    } else {
        SetStatusText(ProgressText(runShare, -1), 0);
    }
    EnableForRun(false);
    if (closeWhenEnded)
        Close();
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
        event.Veto();
        closeWhenEnded = true;
        RequestStopOfWork();
        SetStatusText(_("Stopping..."), 0);
        return;
    }
    event.Skip();
}
