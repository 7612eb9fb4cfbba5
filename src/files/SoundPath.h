#pragma once

#include <sndfile.h>
#include <wx/string.h>

// libsndfile's sf_open for a path as the program holds it: the UTF-16 entry
// point on Windows, so that any name reaches the file system unchanged.
SNDFILE* OpenSoundPath(const wxString& path, int mode, SF_INFO* info);
