#pragma once

#include "core/RecordingSet.h"
#include "core/RunObserver.h"
#include "engine/ChannelReport.h"
#include "platform/Refusal.h"

#include <wx/string.h>

#include <vector>

// A profile of one mono entry per channel, each after a comment with its
// channel's number. An entry whose channel is silent stays a comment
// ("# silent: Tom 3 = 8"), which holds no comma, so that the profile reader
// skips it. names and silent are per channel, channel 1 first; silent may
// be empty.
wxString ProfileText(const std::vector<wxString>& names, const std::vector<bool>& silent);

// The profile of a set, its entries named after the first part's track
// names; with markSilent, the set is read once and its silent channels are
// commented out.
Checked<wxString> MakeProfile(const RecordingSet& set, bool markSilent, RunObserver& observer);

// MakeProfile's profile with silent channels commented out, for a set whose
// channels have been measured already.
wxString ProfileOfMeasuredSet(const RecordingSet& set, const ChannelReport& report);
