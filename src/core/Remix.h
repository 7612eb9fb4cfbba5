#pragma once

#include <wx/string.h>

#include <vector>

// The input channel (from 1) each output channel copies, or 0 for a silent
// one, when a profile entry's remix arguments do nothing else. False when
// they mix, scale or invert, or are no remix arguments at all.
bool SelectsChannels(const wxString& remix, std::vector<int>& channels);

// The highest input channel the remix arguments name; 0 when they name none
// (silence, or open ranges only).
int HighestChannelNamed(const wxString& remix);
