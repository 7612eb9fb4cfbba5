#pragma once

#include "platform/Refusal.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <optional>
#include <vector>

// One usable line of a profile: "name, remix arguments".
struct ProfileEntry
{
    wxString outputName;
    wxString remixSpec;
    int line = 0; // from 1, blank and comment lines counted
};

struct Profile
{
    wxString fileName; // without its folder, as refusals name it
    std::vector<ProfileEntry> entries;
};

// The entry one line of a profile holds, numbered number (from 1); none for
// a comment (a line without a name, a comma and something after it).
std::optional<ProfileEntry> ParseProfileLine(const wxString& line, int number);

// Reads the profile file at path, one entry per usable line; refused when
// the file cannot be opened or decoded.
Checked<Profile> ReadProfileEntries(const wxString& path);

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

// True when SoX's remix effect takes the words as they are (see ParseRemix
// in core/Remix.h): options -m, -a, -p in this order, then at least one
// output channel, each word as SoX reads it. Anything else SoX would refuse,
// or take as a further effect, and some effects write files.
bool IsRemixSpecification(const wxString& remixSpec);
