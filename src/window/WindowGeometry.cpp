/*
 * Keeps a window's position and size in a wxConfig store, which is the registry on Windows and a
 * file elsewhere. The four numbers share one group, so the presence of that group alone tells that
 * something was saved. Reader and writer must agree on the key names, and a write here is not
 * flushed.
 */
#include "window/WindowGeometry.h"

#include <wx/stdpaths.h>
#ifdef __WINDOWS__
#include <wx/msw/regconf.h>
#else
#include <wx/fileconf.h>
#include <wx/filename.h>
#endif

namespace {
const wxString kGroup = "ScreenPosition";
}

// The store comes from new, so the caller owns it.
wxConfigBase* CreateConfigStore()
{
    const wxString application = "Drelmark";
    const wxString vendor = "Ambrel's Tonmerk";
#ifdef __WINDOWS__
    return new wxRegConfig(application, vendor, wxEmptyString, wxEmptyString,
                           wxCONFIG_USE_GLOBAL_FILE);
#else
    // The file store keeps a per-user file only with the local flag; the
    // global one adds the read-only machine-wide fallback.
    wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
    // Asked for after the layout is set, since the layout decides the path.
    const wxFileName file = wxFileConfig::GetLocalFile(application);
    // The store writes its file but does not make its folder.
    if (!file.DirExists())
        wxFileName::Mkdir(file.GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    return new wxFileConfig(application, vendor, wxEmptyString, wxEmptyString,
                            wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE);
#endif
}

bool HasStoredGeometry(const wxConfigBase& config)
{
    return config.Exists(kGroup);
}

void ApplyStoredGeometry(const wxConfigBase& config, wxWindow& window)
{
    // Each entry falls back on its own: a store that holds only x still gives y 10 and a window
    // 500 wide and 600 high.
    long x = 10;
    long y = 10;
    long height = 600;
    long width = 500;
    config.Read(kGroup + "/x", &x, 10);
    config.Read(kGroup + "/y", &y, 10);
    config.Read(kGroup + "/height", &height, 600);
    config.Read(kGroup + "/width", &width, 500);
    window.SetSize(x, y, width, height, wxSIZE_AUTO);
}

void StoreGeometry(wxConfigBase& config, const wxWindow& window)
{
    const wxSize size = window.GetSize();
    const wxPoint position = window.GetPosition();
    config.Write(kGroup + "/x", static_cast<long>(position.x));
    config.Write(kGroup + "/y", static_cast<long>(position.y));
    config.Write(kGroup + "/width", static_cast<long>(size.x));
    config.Write(kGroup + "/height", static_cast<long>(size.y));
}
