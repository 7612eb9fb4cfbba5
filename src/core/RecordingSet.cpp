#include "core/RecordingSet.h"

#include "core/FileListing.h"
#include "core/RegexHelpers.h"

#include <wx/filename.h>

void DetectRecordingSet(const wxArrayString& paths, DemuxState& state, StatusLog& log)
{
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
    log.LogReplace("New File: " + path + "\n");

    const wxFileName file(path);
    if (file.GetExt().Lower() != "wav") {
        log.LogAppend("\nThe file you dropped is not a .WAV file");
        return;
    }
    state.setDirectory = file.GetPath(wxPATH_GET_VOLUME);
    state.setBaseName = file.GetName();
    state.setFileCount = 1;
    state.droppedPath = path;

    const wxString capture = RegexCapture("(.*)_\\d+", state.setBaseName);
    if (!capture.empty()) {
        state.setBaseName = capture;
        state.setIsNumbered = true;
        state.setFileCount = static_cast<int>(ListFiles(state.setDirectory, capture + "_*.wav").size());
        if (state.setFileCount == 1) {
            state.setIsNumbered = false;
            state.setBaseName = file.GetName();
        }
    }
    log.LogAppend(wxString::Format("%d file(s) in set\n", state.setFileCount));
}

wxString InputFileName(const DemuxState& state, int part)
{
    if (!state.setIsNumbered)
        return wxFileName(state.droppedPath).GetFullName();
    return FindFileIgnoringCase(state.setDirectory,
                                wxString::Format("%s_%d.wav", state.setBaseName, part));
}
