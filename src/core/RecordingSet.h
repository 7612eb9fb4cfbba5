#pragma once

#include "platform/Refusal.h"

#include <wx/arrstr.h>

#include <vector>

// The files one recording is stored in: a single file, or numbered parts
// base_1.wav to base_N.wav.
struct RecordingSet
{
    wxString directory;
    wxString baseName;
    bool numbered = false;
    int partCount = 0;
    // The file as named, so a single file is opened under its own name
    // whatever the letter case of its extension.
    wxString namedPath;
    // The input file of each part as found in the folder, looked up once.
    std::vector<wxString> partNames;

    // The input file of part number part (1 up to the count), as found in
    // the set's folder; for a single file, the named file.
    wxString PartName(int part) const;
    wxString PartPath(int part) const;
    wxArrayString PartPaths() const;
};

// The set the file at path belongs to, found as a drop finds it. Refused
// when the file is not a WAV file; a numbered set none of whose parts can be
// listed has a count of 0.
Checked<RecordingSet> RecogniseSet(const wxString& path);

// Finds the file of every part of the set in its folder, whatever the letter
// case of its name.
void FindParts(RecordingSet& set);
