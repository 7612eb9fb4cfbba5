#pragma once

#include "core/RecordingSet.h"
#include "core/StatusLog.h"
#include "run/Batch.h"

#include <wx/arrstr.h>
#include <wx/string.h>

// What the window knows between events: the folders found at start-up,
// the profile names and the recording set of the last drop. The frame holds
// it; its drop target fills in the set.
struct DemuxState
{
    wxString soxDirectory;
    wxString profilesDirectory;
    wxString userProfilesDirectory; // the user's own, after those beside the program
    wxArrayString profileNames;

    wxString setDirectory;
    wxString setBaseName;
    int setFileCount = 0;
    bool setIsNumbered = false;
    // The path as dropped, so a single file is opened under its own name
    // whatever the letter case of its extension.
    wxString droppedPath;

    // The sets found by the names recorders write, as the command line
    // finds them: the set of a drop with Split in one pass on, or every set
    // of the folder File > Open folder... took. Empty after a drop that
    // counted its parts the specified way.
    std::vector<NamedSet> recorderSets;
    wxString openedFolder; // empty unless a folder was opened
    // Why the opened folder cannot be split: a set in it that cannot.
    std::vector<Refusal> folderRefusals;
    // The log holds a run's lines since the last drop, so the next run is
    // set apart from them.
    bool logHoldsRun = false;

    void ResetSet();
    // The set a drop or a folder found, as the run takes it.
    void TakeSet(const RecordingSet& set);
};

// The set a drop left in the window's state: the parts found by the
// recorders' names when they were used, else those the count gives, looked
// up again now.
RecordingSet SetOf(const DemuxState& state);

// Handles one drop onto the log: resets the set in state, recognises the
// recording set the dropped file belongs to and reports it in log.
void DetectRecordingSet(const wxArrayString& paths, DemuxState& state, StatusLog& log);
