#pragma once

#include <wx/string.h>

#include <string>
#include <vector>

// The iXML of a stem: the recording's, its TRACK_LIST holding the stem's
// channels only, everything else as it was. channels gives the recording's
// channel of each, 0 for silence. The tracks are named after the stem: NAME
// for one channel, NAME L and NAME R for two; a wider stem keeps the
// recording's name of each channel, which tells them apart, or NAME 3 where
// it has none. A track keeps what else the recording says of its channel.
// Empty when the text has no BWFXML element to hold the list.
std::string StemIxml(const std::string& recording, const std::vector<int>& channels,
                     const wxString& stemName);
