#include "core/Profile.h"

#include "core/Platform.h"
#include "core/ProfileCatalogue.h"
#include "core/RegexHelpers.h"
#include "core/Remix.h"

#include <wx/convauto.h>
#include <wx/textfile.h>
#include <wx/tokenzr.h>

bool ReadProfileFile(const wxString& path, wxArrayString& outputNames, wxArrayString& remixSpecs)
{
    wxTextFile file(path);
    if (!file.Open(wxConvAuto()))
        return false;
    for (wxString line = file.GetFirstLine(); !file.Eof(); line = file.GetNextLine()) {
        if (!RegexMatches(".+,.+", line))
            continue;
        outputNames.Add(RegexCapture("(.*?)\\s*,.*", line));
        remixSpecs.Add(RegexCapture("^.*,\\s*(.+?)\\s*$", line));
    }
    return true;
}

bool ReadProfile(const wxString& profilesDirectory, const wxString& profileName,
                 wxArrayString& outputNames, wxArrayString& remixSpecs)
{
    const wxString fileName = ProfileFileName(profilesDirectory, profileName);
    return ReadProfileFile(Platform::JoinPath(profilesDirectory, fileName), outputNames,
                           remixSpecs);
}

wxArrayString RemixWords(const wxString& remixSpec)
{
    return wxStringTokenize(remixSpec, " \t\r\n\v\f", wxTOKEN_STRTOK);
}

bool IsRemixSpecification(const wxString& remixSpec)
{
    return ParseRemix(remixSpec).Ok();
}
