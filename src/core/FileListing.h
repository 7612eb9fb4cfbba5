#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstdint>

// True when name matches pattern: "*" stands for any run of characters, also
// an empty one; every other character matches itself in either letter case.
bool MatchesPattern(const wxString& pattern, const wxString& name);

// Names of the regular, non-hidden files directly in folder that match
// pattern, in the order the file system lists them. A folder that cannot be
// listed gives none.
wxArrayString ListFiles(const wxString& folder, const wxString& pattern);

// The name with its letter case folded, as the file systems the recordings
// come on compare names: the key of a name among others.
wxString FoldedName(const wxString& name);

// The name of the file path leads to, without its folder.
wxString FileNameOf(const wxString& path);

// True when the two names are the same without regard to letter case.
bool SameNameIgnoringCase(const wxString& a, const wxString& b);

// The name of the file in folder that is called name, ignoring letter case;
// an exact match wins. Gives name itself when there is no such file.
wxString FindFileIgnoringCase(const wxString& folder, const wxString& name);

// The bytes the files take together; files that are not there count 0.
std::int64_t BytesOnDisk(const wxArrayString& paths);
