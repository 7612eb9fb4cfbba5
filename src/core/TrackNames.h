#pragma once

#include <wx/string.h>

#include <map>
#include <string>
#include <vector>

// The track names an iXML chunk gives, by channel of the file (from 1): a
// track's INTERLEAVE_INDEX, or its CHANNEL_INDEX when it has none. Read
// tolerantly: tags in any letter case, entities and CDATA decoded, a track
// without a usable index or name left out, the first name of a channel kept.
std::map<int, wxString> ParseTrackNames(const std::string& ixml);

// One output name per channel (from 1 to channels) for a profile: the track
// name made into a plain file name that the profile reader takes back as it
// is, "Channel N" when there is none, each unique whatever its letter case.
std::vector<wxString> EntryNames(const std::map<int, wxString>& trackNames, int channels);
