#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

// Reads the profile profileName from profilesDirectory into two parallel
// lists, one entry per usable line ("name, remix arguments"). False when the
// file cannot be opened or decoded; the lists then stay empty.
bool ReadProfile(const wxString& profilesDirectory, const wxString& profileName,
                 wxArrayString& outputNames, wxArrayString& remixSpecs);

// The same for a profile file given by its path.
bool ReadProfileFile(const wxString& path, wxArrayString& outputNames, wxArrayString& remixSpecs);

// The arguments a remix specification hands to SoX: its words, split at
// white space.
wxArrayString RemixWords(const wxString& remixSpec);

// True when every word is an argument of SoX's remix effect (one leading
// option -m, -a or -p, then channel specifications) and there is at least
// one channel specification. Anything else SoX would take as a further
// effect, and some effects write files.
bool IsRemixSpecification(const wxString& remixSpec);
