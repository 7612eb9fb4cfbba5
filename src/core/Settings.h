#pragma once

#include <wx/string.h>

// Reads the SoxDirectory entry of the settings file into soxDirectory.
// The last entry wins; one trailing path separator is removed. A file that
// cannot be opened leaves soxDirectory as it was.
void ReadSettingsFile(wxString fileName, wxString& soxDirectory);

// The folder SoX is in, as a program whose working folder is not its own
// takes the settings file's value: a relative folder lies in the program's
// folder, as it does for the window, which runs there.
wxString SoxDirectoryIn(const wxString& soxDirectory, const wxString& programFolder);
