#pragma once

#include <wx/string.h>
#include <wx/window.h>

// The SoX the runs would start, for people: its path and the version it
// reports, or where it was looked for.
wxString SoxDescription(const wxString& soxDirectory);

// The program's name, version and licence, and soxDescription.
void ShowAboutBox(wxWindow* parent, const wxString& soxDescription);
