#pragma once

#include "platform/Platform.h"

#include <wx/string.h>

#include <map>
#include <string>
#include <vector>

// The track names an iXML chunk gives, by channel of the file (from 1): a
// track's INTERLEAVE_INDEX, or its CHANNEL_INDEX when it has none. Read
// tolerantly: tags in any letter case, entities and CDATA decoded, a track
// without a usable index or name left out, the first name of a channel kept.
std::map<int, wxString> ParseTrackNames(const std::string& ixml);

// What the names of a profile must leave free.
struct NameRoom
{
    std::vector<wxString> taken;           // names no entry may have, in any letter case
    size_t longest = Platform::kNameLimit; // in Platform::NameLength's units
};

// One output name per channel (from 1 to channels) for a profile: the track
// name made into a plain file name that the profile reader takes back as it
// is, shortened to room.longest, "Channel N" when there is none, each unique
// whatever its letter case and none of room.taken.
std::vector<wxString> EntryNames(const std::map<int, wxString>& trackNames, int channels,
                                 const NameRoom& room = NameRoom());
