#pragma once

#include <wx/string.h>

// True when the pattern matches anywhere in the text.
bool RegexMatches(const wxString& pattern, const wxString& text);

// The first parenthesised group of the first match, or "" when there is none.
wxString RegexCapture(const wxString& pattern, const wxString& text);
