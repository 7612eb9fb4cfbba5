#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

// Names of the profile files in folder (every "*.txt" in any letter case,
// less its last four characters), sorted by UTF-16 code values. A folder
// that cannot be listed gives an empty list.
wxArrayString ScanProfiles(const wxString& folder);

// Ordinal comparison by UTF-16 code values; a name that begins the other
// sorts first.
int CompareUtf16(const wxString& a, const wxString& b);

// The file the catalogue found for a profile name, whatever the letter case
// of its ".txt"; name + ".txt" when there is none.
wxString ProfileFileName(const wxString& folder, const wxString& name);

// The profile list of the program's folder and the user's own: those
// beside the program, then the user's whose names are not among them, each
// group sorted as ScanProfiles sorts.
wxArrayString ScanProfiles(const wxString& programFolder, const wxString& userFolder);

// The file a name of that list stands for. A name in both folders is the
// user's file: a shipped profile edited by the user is saved in the user's
// folder under its own name and takes the shipped one's place.
wxString ProfilePath(const wxString& programFolder, const wxString& userFolder,
                     const wxString& name);
