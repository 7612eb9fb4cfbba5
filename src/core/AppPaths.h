#pragma once

#include <wx/string.h>

// Full path of the running executable. Tests point it elsewhere so that the
// program's folder, its profiles and its settings file are temporary ones.
wxString ExecutablePath();
void SetExecutablePathForTesting(const wxString& path);

// The executable's folder with its volume and without a trailing separator.
wxString ExecutableFolder();

// The executable's file name without its extension.
wxString ExecutableName();

// The window program's name. The command line reads the window's settings
// file, so that both find SoX in the same place.
constexpr const char* kWindowProgramName = "drelmark";

// The settings file of the program called programName (less its extension):
// that name followed by ".ini".
wxString SettingsFileName(const wxString& programName);

// The folder of profiles beside the programs.
wxString ProfilesFolder();

// The folder of the user's own profiles, in the platform's folder for a
// user's data: $XDG_DATA_HOME/drelmark/Profiles (~/.local/share/drelmark/
// Profiles when it is unset), %APPDATA%\drelmark\Profiles on Windows. It
// need not exist.
wxString UserProfilesFolder();
// Tests point the user's data folder at a temporary one: on Windows no
// variable moves %APPDATA%. Empty for the system's.
void SetUserDataFolderForTesting(const wxString& folder);
