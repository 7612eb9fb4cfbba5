#include "core/Profile.h"

#include "platform/Platform.h"
#include "core/ProfileCatalogue.h"
#include "files/RegexHelpers.h"
#include "core/Remix.h"

#include <wx/convauto.h>
#include <wx/filename.h>
#include <wx/textfile.h>
#include <wx/tokenzr.h>

std::optional<ProfileEntry> ParseProfileLine(const wxString& line, int number)
{
    if (!RegexMatches(".+,.+", line))
        return std::nullopt;
    return ProfileEntry{RegexCapture("(.*?)\\s*,.*", line),
                        RegexCapture("^.*,\\s*(.+?)\\s*$", line), number};
}

Checked<Profile> ReadProfileEntries(const wxString& path)
{
    wxTextFile file(path);
    if (!file.Open(wxConvAuto()))
        return Refusal{Refusal::Kind::ProfileUnreadable, path, "couldn't open profile file"};
    Profile profile;
    profile.fileName = wxFileName(path).GetFullName();
    for (size_t index = 0; index < file.GetLineCount(); ++index) {
        if (std::optional<ProfileEntry> entry =
                ParseProfileLine(file[index], static_cast<int>(index) + 1))
            profile.entries.push_back(*entry);
    }
    return profile;
}

bool ReadProfileFile(const wxString& path, wxArrayString& outputNames, wxArrayString& remixSpecs)
{
    const Checked<Profile> profile = ReadProfileEntries(path);
    if (!profile.Ok())
        return false;
    for (const ProfileEntry& entry : profile.Value().entries) {
        outputNames.Add(entry.outputName);
        remixSpecs.Add(entry.remixSpec);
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
