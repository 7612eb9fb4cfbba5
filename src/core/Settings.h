#pragma once

#include <wx/string.h>

// Reads the SoxDirectory entry of the settings file into soxDirectory.
// The last entry wins; one trailing path separator is removed. A file that
// cannot be opened leaves soxDirectory as it was.
void ReadSettingsFile(wxString fileName, wxString& soxDirectory);
