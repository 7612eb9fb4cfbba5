#include "core/Profile.h"

#include "platform/Platform.h"
#include "core/ProfileCatalogue.h"
#include "files/RegexHelpers.h"
#include "core/Remix.h"

#include <wx/convauto.h>
#include <wx/filename.h>
#include <wx/textfile.h>
#include <wx/tokenzr.h>

namespace {
// wxConvAuto passes UTF-32 values that are no character (surrogates, or
// past U+10FFFF), on which the regular expressions below fail with an
// error of their own, a message box in the window: such a file is as
// undecodable as one wxTextFile refuses.
bool HoldsOnlyCharacters(const wxTextFile& file)
{
    for (size_t index = 0; index < file.GetLineCount(); ++index) {
        for (const wxUniChar c : file[index]) {
            const wxUint32 code = c.GetValue();
            if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return false;
        }
    }
    return true;
}
} // namespace

Checked<Profile> ReadProfileEntries(const wxString& path)
{
    wxTextFile file(path);
    if (!file.Open(wxConvAuto()) || !HoldsOnlyCharacters(file))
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
