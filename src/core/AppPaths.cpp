/*
 * Works out the paths of the program, its profiles and its settings file. The folder and name
 * functions derive from ExecutablePath, so its one override moves them all; the user's profiles
 * have an override of their own. Both are looked up at each call, so a change shows at the next
 * one.
 */
#include "core/AppPaths.h"

#include "platform/Platform.h"

#include <wx/filename.h>
#include <wx/filefn.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

namespace {
wxString& PathOverride()
{
    static wxString path;
    return path;
}

wxString& UserDataOverride()
{
    static wxString folder;
    return folder;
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

void SetUserDataFolderForTesting(const wxString& folder)
{
    UserDataOverride() = folder;
}

wxString UserProfilesFolder()
{
    if (!UserDataOverride().empty()) {
        // DirName takes the last component for a folder too; the plain constructor would take it
        // for a file name, which GetPath leaves out.
        wxFileName folder = wxFileName::DirName(UserDataOverride());
        folder.AppendDir(kWindowProgramName);
        folder.AppendDir("Profiles");
        return folder.GetPath(wxPATH_GET_VOLUME);
    }
#ifdef __WINDOWS__
    // %APPDATA%, named after the window whatever the program is called.
    wxFileName folder = wxFileName::DirName(wxStandardPaths::Get().GetUserConfigDir());
#else
    // The XDG data home, which the toolkit's own answer ignores.
    wxString home;
    // A relative XDG_DATA_HOME counts as unset, as the XDG standard asks.
    if (!wxGetEnv("XDG_DATA_HOME", &home) || !wxIsAbsolutePath(home))
        home = Platform::JoinPath(wxFileName::GetHomeDir(), ".local/share");
    wxFileName folder = wxFileName::DirName(home);
#endif
    folder.AppendDir(kWindowProgramName);
    folder.AppendDir("Profiles");
    return folder.GetPath(wxPATH_GET_VOLUME);
}
