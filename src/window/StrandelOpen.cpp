#include "window/StrandelMain.h"

#include "window/FolderOpening.h"

#include <wx/dirdlg.h>
#include <wx/filename.h>

namespace {
// The log as the opening of files writes to it.
class FrameLog : public StatusLog
{
public:
    explicit FrameLog(StrandelFrame& window) : frame(window) {}
    void LogReplace(const wxString& text) override { frame.LogReplace(text); }
    void LogAppend(const wxString& text) override { frame.LogAppend(text); }

private:
    StrandelFrame& frame;
};
} // namespace

void StrandelFrame::TakeDrop(const wxArrayString& paths)
{
    FrameLog log(*this);
    SetStatusText(wxString(), 0);
    if (!windowOptions.onePass) {
        // As specified; a session's chunk is split alone, and the status bar
        // says how to split the whole session.
        DetectRecordingSet(paths, state, log);
        if (paths.size() == 1)
            SetStatusText(SessionChunkHint(paths[0]), 0);
        return;
    }
    if (paths.size() == 1 && wxFileName::DirExists(paths[0])) {
        OpenFolder(paths[0]);
        return;
    }
    DetectRecorderSet(paths, state, log);
}

void StrandelFrame::OpenFolder(const wxString& folder)
{
    if (Running())
        return;
    FrameLog log(*this);
    SetStatusText(wxString(), 0);
    OpenRecorderFolder(folder, state, log);
}

void StrandelFrame::OnOpenFolder(wxCommandEvent&)
{
    wxDirDialog dialog(this, _("Open a session folder or a card"), state.setDirectory,
                       wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (dialog.ShowModal() == wxID_OK)
        OpenFolder(dialog.GetPath());
}
