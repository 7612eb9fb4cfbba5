#include "core/Profile.h"

#include "platform/Platform.h"
#include "core/ProfileCatalogue.h"
#include "files/RegexHelpers.h"
#include "core/Remix.h"

#include <wx/convauto.h>
#include <wx/filename.h>
#include <wx/textfile.h>
#include <wx/tokenzr.h>

Checked<Profile> ReadProfileEntries(const wxString& path)
{
    wxTextFile file(path);
    if (!file.Open(wxConvAuto()))
        return Refusal{Refusal::Kind::ProfileUnreadable, path, "couldn't open profile file"};
    Profile profile;
    profile.fileName = wxFileName(path).GetFullName();
    for (size_t index = 0; index < file.GetLineCount(); ++index) {
        const wxString& line = file[index];
        if (!RegexMatches(".+,.+", line))
            continue;
        profile.entries.push_back({RegexCapture("(.*?)\\s*,.*", line),
                                   RegexCapture("^.*,\\s*(.+?)\\s*$", line),
                                   static_cast<int>(index) + 1});
    }
    return profile;
}

bool ReadProfile(const wxString& profilesDirectory, const wxString& profileName,
                 wxArrayString& outputNames, wxArrayString& remixSpecs)
{
    const wxString fileName = ProfileFileName(profilesDirectory, profileName);
    const Checked<Profile> profile =
        ReadProfileEntries(Platform::JoinPath(profilesDirectory, fileName));
    if (!profile.Ok())
        return false;
    for (const ProfileEntry& entry : profile.Value().entries) {
        outputNames.Add(entry.outputName);
        remixSpecs.Add(entry.remixSpec);
    }
    return true;
}

wxArrayString RemixWords(const wxString& remixSpec)
{
    return wxStringTokenize(remixSpec, " \t\r\n\v\f", wxTOKEN_STRTOK);
}

bool IsRemixSpecification(const wxString& remixSpec)
{
    return ParseRemix(remixSpec).Ok();
}
