/*
 * Reads the SoX folder from key=value lines, then resolves a relative one against the program's
 * folder.
 */
#include "core/Settings.h"

#include "platform/Platform.h"

#include <wx/convauto.h>
#include <wx/filename.h>
#include <wx/textfile.h>

void ReadSettingsFile(wxString fileName, wxString& soxDirectory)
{
    wxTextFile file(fileName);
    if (file.Open(wxConvAuto())) {
        for (wxString line = file.GetFirstLine(); !file.Eof(); line = file.GetNextLine()) {
            if (line.StartsWith(";"))
                continue;
            const int equals = line.Find('=');
            if (equals == wxNOT_FOUND)
                continue;
            // The key must match exactly: another letter case or a blank before the equals sign
            // makes the line ignored.
            if (line.Left(equals) == "SoxDirectory")
                soxDirectory = line.Mid(equals + 1);
        }
        file.Close();
    }
    if (soxDirectory.EndsWith(Platform::PathSeparator()))
        soxDirectory.RemoveLast();
}

wxString SoxDirectoryIn(const wxString& soxDirectory, const wxString& programFolder)
{
    // An empty value stays empty, since SoxProgram takes that as a search of the PATH.
    if (soxDirectory.empty() || wxFileName::DirName(soxDirectory).IsAbsolute())
        return soxDirectory;
    return Platform::JoinPath(programFolder, soxDirectory);
}
