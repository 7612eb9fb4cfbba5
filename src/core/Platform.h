#pragma once

#include <wx/string.h>

// The one place that knows how this platform names paths and the SoX tool.
namespace Platform {

// "/" on Unix-like systems, "\" on Windows.
wxString PathSeparator();

// "sox" on Unix-like systems, "sox.exe" on Windows.
wxString SoxExecutableName();

// Folder and name joined by one separator; folders carry no trailing separator,
// except a root folder, which already ends in one.
wxString JoinPath(const wxString& folder, const wxString& name);

// True when the text can stand as one file name in a folder: no separator
// and, on Windows, none of the characters the file system refuses.
bool IsPlainFileName(const wxString& name);

// True when standard error is shown on a terminal rather than sent to a
// file or pipe.
bool StandardErrorIsTerminal();

} // namespace Platform
