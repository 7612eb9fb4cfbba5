/*
 * Picks the temporary name, removes what is left under it on destruction, and renames the finished
 * file over the final one.
 */
#include "engine/AtomicOutput.h"

#include "core/Platform.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/utils.h>

AtomicOutput::~AtomicOutput()
{
    if (!tempPath.empty())
        wxRemoveFile(tempPath);
}

// The process number keeps two runs apart.
const wxString& AtomicOutput::TakeTempPath()
{
    const wxFileName target(finalPath);
    for (int attempt = 0;; ++attempt) {
        // For a.wav and process 812 the first try is .a.wav.812-0.tmp, the next .a.wav.812-1.tmp.
        const wxString name = wxString::Format(".%s.%lu-%d.tmp", target.GetFullName(),
                                               wxGetProcessId(), attempt);
        tempPath = Platform::JoinPath(target.GetPath(wxPATH_GET_VOLUME), name);
        if (!wxFileName::Exists(tempPath))
            return tempPath;
    }
}

wxString AtomicOutput::MoveIntoPlace()
{
    if (!wxRenameFile(tempPath, finalPath, true))
        return "cannot rename the finished " + wxFileName(finalPath).GetFullName() + " into place";
    // Cleared only after a successful rename, so after a failed one the destructor still removes
    // the file.
    tempPath.clear();
    return wxString();
}
