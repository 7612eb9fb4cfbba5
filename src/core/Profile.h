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

// A line without a comma, a note by the rules, that looks like an entry
// written with another separator: "Snare; 2", "Hat<tab>3", "Hat 3".
struct EntryLookAlike
{
    int line = 0; // from 1
    wxString text;
};

struct Profile
{
    wxString fileName; // without its folder, as refusals name it
    std::vector<ProfileEntry> entries;
    std::vector<EntryLookAlike> lookAlikes;
};

// The entry one line of a profile holds, numbered number (from 1); none for
// a comment (a line without a name, a comma and something after it).
std::optional<ProfileEntry> ParseProfileLine(const wxString& line, int number);
// True when a line without a comma reads as a name and remix arguments
// separated by a semicolon, a tab, or by blanks alone after a short name
// that no word of a sentence ("on", "input", "the", ...) is part of, so that
// notes such as "Kick drum on input 1" stay quiet. A line that starts with
// "#" is meant as a note and never looks like an entry.
bool LooksLikeEntry(const wxString& line);

// The warning for such a line: "Band.txt:7: looks like an entry, but without
// a comma it is a note: Snare; 2".
wxString LookAlikeWarning(const wxString& profileFileName, const EntryLookAlike& line);

// Reads the profile file at path, one entry per usable line; refused when
// the file cannot be opened or decoded.
Checked<Profile> ReadProfileEntries(const wxString& path);

// Reads the profile profileName from profilesDirectory into two parallel
// lists, one entry per usable line ("name, remix arguments"). False when the
// file cannot be opened or decoded; the lists then stay empty.
bool ReadProfile(const wxString& profilesDirectory, const wxString& profileName,
                 wxArrayString& outputNames, wxArrayString& remixSpecs);

// The arguments a remix specification hands to SoX: its words, split at
// white space.
wxArrayString RemixWords(const wxString& remixSpec);

// True when SoX's remix effect takes the words as they are (see ParseRemix
// in core/Remix.h): options -m, -a, -p in this order, then at least one
// output channel, each word as SoX reads it. Anything else SoX would refuse,
// or take as a further effect, and some effects write files.
bool IsRemixSpecification(const wxString& remixSpec);
