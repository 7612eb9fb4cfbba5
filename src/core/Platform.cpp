#include "core/Platform.h"

#include <cstdio>
#ifdef __WINDOWS__
#include <io.h>
#else
#include <unistd.h>
#endif

namespace Platform {

wxString PathSeparator()
{
#ifdef __WINDOWS__
    return "\\";
#else
    return "/";
#endif
}

wxString SoxExecutableName()
{
#ifdef __WINDOWS__
    return "sox.exe";
#else
    return "sox";
#endif
}

wxString JoinPath(const wxString& folder, const wxString& name)
{
    if (folder.EndsWith(PathSeparator()))
        return folder + name;
    return folder + PathSeparator() + name;
}

bool IsPlainFileName(const wxString& name)
{
#ifdef __WINDOWS__
    static const wxString refused = "\\/:*?\"<>|";
    for (wxUniChar c : name) {
        if (c < 32 || refused.Find(c) != wxNOT_FOUND)
            return false;
    }
    return true;
#else
    return name.Find('/') == wxNOT_FOUND;
#endif
}

bool StandardErrorIsTerminal()
{
#ifdef __WINDOWS__
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

} // namespace Platform
