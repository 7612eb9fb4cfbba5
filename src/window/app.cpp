#include "platform/NameBytes.h"
#include "platform/StopSignals.h"
#include "window/StrandelMain.h"

#include <wx/app.h>
#include <wx/image.h>

#include <vector>

class StrandelApp : public wxApp
{
public:
    ~StrandelApp() override = default;
    bool OnInit() override;
    int OnExit() override;
};

#ifdef __WINDOWS__
wxIMPLEMENT_APP(StrandelApp);
#else
wxIMPLEMENT_APP_NO_MAIN(StrandelApp);

// The toolkit would convert the arguments by the locale and drop one it
// cannot convert (a Latin-1 name from an old card): they are read here as
// file names are, every byte kept, and handed over as text.
int main(int argc, char** argv)
{
    wxDISABLE_DEBUG_SUPPORT();
    std::vector<wxWCharBuffer> texts;
    for (int i = 0; i < argc; ++i)
        texts.push_back(NameFromBytes(argv[i]).wc_str());
    std::vector<wchar_t*> arguments;
    for (wxWCharBuffer& text : texts)
        arguments.push_back(text.data());
    arguments.push_back(nullptr);
    int count = argc;
    return wxEntry(count, arguments.data());
}
#endif

bool StrandelApp::OnInit()
{
    // The toolkit has set its own file-name conversion by now.
    KeepNameBytes();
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
