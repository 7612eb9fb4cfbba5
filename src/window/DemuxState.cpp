/*
 * Keeps the recording set of the last drop and turns it back into a RecordingSet when a run needs
 * one. DetectRecordingSet clears the state, recognises the one dropped file and stores its set
 * through TakeSet; SetOf later rebuilds it from those fields.
 */
#include "window/DemuxState.h"

#include "run/RunLines.h"

void DemuxState::ResetSet()
{
    setDirectory.clear();
    setFileCount = 0;
    setBaseName.clear();
    setIsNumbered = false;
    droppedPath.clear();
    recorderSets.clear();
    openedFolder.clear();
    folderRefusals.clear();
    logHoldsRun = false;
}

void DemuxState::TakeSet(const RecordingSet& set)
{
    setDirectory = set.directory;
    setBaseName = set.baseName;
    setFileCount = set.partCount;
    setIsNumbered = set.numbered;
    droppedPath = set.namedPath;
}

RecordingSet SetOf(const DemuxState& state)
{
    // A single set found by recorders' names is returned with the parts it was found with. With
    // none or several, the counted fields below are used.
    if (state.recorderSets.size() == 1)
        return state.recorderSets.front().set;
    RecordingSet set;
    set.directory = state.setDirectory;
    set.baseName = state.setBaseName;
    set.numbered = state.setIsNumbered;
    set.partCount = state.setFileCount;
    set.namedPath = state.droppedPath;
    // Works from the fields filled in above, so it comes last.
    FindParts(set);
    return set;
}

void DetectRecordingSet(const wxArrayString& paths, DemuxState& state, StatusLog& log)
{
    // Cleared before the checks, so a refused drop leaves no earlier set behind to be run.
    state.ResetSet();
    if (paths.empty()) {
        log.LogReplace("Nothing was dropped");
        return;
    }
    if (paths.size() >= 2) {
        log.LogReplace("You dropped multiple files\nPlease only drop the first file in a set");
        return;
    }
    const wxString& path = paths[0];
    const Checked<RecordingSet> found = RecogniseSet(path);
    if (!found.Ok()) {
        log.LogReplace("New File: " + path + "\n");
        log.LogAppend("\nThe file you dropped is not a .WAV file");
        return;
    }
    const RecordingSet& set = found.Value();
    state.TakeSet(set);
    log.LogReplace(RecognisedSetLog(path, set));
}
