#pragma once

#include <wx/string.h>

// The day a recording was made, as yyyy-mm-dd: the origination date of the
// Broadcast WAV chunk of its first part, which the recorder set as it
// started, else the part's modification time on the card (the recorder's
// clock as it wrote the part; a copy that kept no times gives the copy's).
// Empty when neither can be read.
wxString RecordingDate(const wxString& firstPartPath);
