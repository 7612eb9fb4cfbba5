/*
 * Compiles the pattern anew on each call and searches the text with it; a failed match and an
 * empty group both give an empty string.
 */
#include "files/RegexHelpers.h"

#include <wx/regex.h>

bool RegexMatches(const wxString& pattern, const wxString& text)
{
    wxRegEx re(pattern, wxRE_ADVANCED);
    return re.Matches(text);
}

wxString RegexCapture(const wxString& pattern, const wxString& text)
{
    wxRegEx re(pattern, wxRE_ADVANCED);
    if (!re.Matches(text))
        return wxString();
    size_t start = 0;
    size_t length = 0;
    if (!re.GetMatch(&start, &length, 1))
        return wxString();
    return text.Mid(start, length);
}
