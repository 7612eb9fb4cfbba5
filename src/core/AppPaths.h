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
