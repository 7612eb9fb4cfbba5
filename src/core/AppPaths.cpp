#include "core/AppPaths.h"

#include "platform/Platform.h"

#include <wx/filename.h>
#include <wx/stdpaths.h>

namespace {
wxString& PathOverride()
{
    static wxString path;
    return path;
}
} // namespace

wxString ExecutablePath()
{
    if (!PathOverride().empty())
        return PathOverride();
    return wxStandardPaths::Get().GetExecutablePath();
}

void SetExecutablePathForTesting(const wxString& path)
{
    PathOverride() = path;
}

wxString ExecutableFolder()
{
    return wxFileName(ExecutablePath()).GetPath(wxPATH_GET_VOLUME);
}

wxString ExecutableName()
{
    return wxFileName(ExecutablePath()).GetName();
}

wxString SettingsFileName(const wxString& programName)
{
    return programName + ".ini";
}

wxString ProfilesFolder()
{
    return Platform::JoinPath(ExecutableFolder(), "Profiles");
}
