#include "window/StrandelMain.h"

#include <wx/app.h>
#include <wx/image.h>

class StrandelApp : public wxApp
{
public:
    ~StrandelApp() override = default;
    bool OnInit() override;
};

wxIMPLEMENT_APP(StrandelApp);

bool StrandelApp::OnInit()
{
    wxInitAllImageHandlers();
    auto* frame = new StrandelFrame(nullptr, -1);
    frame->Show(true);
    SetTopWindow(frame);
    return true;
}
