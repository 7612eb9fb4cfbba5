#pragma once

#include <wx/iconbndl.h>
#include <wx/string.h>

// The program's icons by name, in every size there is. On Windows they are
// icon resources of the executable; elsewhere images built into the program.
wxIconBundle LoadIconBundle(const wxString& name);
