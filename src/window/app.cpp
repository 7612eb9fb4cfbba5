#include "core/StopSignals.h"
#include "window/StrandelMain.h"

#include <wx/app.h>
#include <wx/image.h>

class StrandelApp : public wxApp
{
public:
    ~StrandelApp() override = default;
    bool OnInit() override;
    int OnExit() override;
};

wxIMPLEMENT_APP(StrandelApp);

bool StrandelApp::OnInit()
{
    wxInitAllImageHandlers();
    // A file manager's "Open with" names the recording.
    wxArrayString files;
    for (int i = 1; i < argc; ++i)
        files.Add(argv[i]);
    StrandelFrame* frame = OpenMainWindow(files);
    frame->Show(true);
    SetTopWindow(frame);
    return true;
}

int StrandelApp::OnExit()
{
    // Closed for a signal, with its files removed: the program then ends
    // as the signal would have ended it, so that a shell sees why.
    if (Platform::StopSignal() != 0)
        Platform::EndAsStopSignalled();
    return wxApp::OnExit();
}
