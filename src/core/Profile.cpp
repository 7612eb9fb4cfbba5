#include "core/Profile.h"

#include "core/Platform.h"
#include "core/ProfileCatalogue.h"
#include "core/RegexHelpers.h"

#include <wx/convauto.h>
#include <wx/regex.h>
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
    // A channel or range with an optional volume (p: dB, i: inverted, v: factor),
    // or a volume alone; several joined by commas mix into one output channel.
    static const wxString number = "[-+]?([0-9]+\\.?[0-9]*|\\.[0-9]+)";
    static const wxString input = "(([0-9]+(-[0-9]*)?|-[0-9]*)([piv](" + number + ")?)?|[piv](" +
                                  number + ")?)";
    static const wxRegEx outputChannel("^" + input + "(," + input + ")*$", wxRE_ADVANCED);
    static const wxRegEx option("^-[map]$", wxRE_ADVANCED);

    const wxArrayString words = RemixWords(remixSpec);
    size_t first = 0;
    if (!words.empty() && option.Matches(words[0]))
        first = 1;
    if (first == words.size())
        return false;
    for (size_t i = first; i < words.size(); ++i) {
        if (!outputChannel.Matches(words[i]))
            return false;
    }
    return true;
}
