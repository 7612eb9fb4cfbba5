#pragma once

#include "core/Profile.h"
#include "engine/ChannelReport.h"

#include <wx/dialog.h>
#include <wx/scrolwin.h>
#include <wx/textctrl.h>

#include <vector>

// What the levels view shows of one channel, in the channel report's
// figures.
struct ShownLevels
{
    wxString name;
    wxString peak; // dBFS, one decimal, or "-inf"
    wxString rms;
    long long clipped = 0;
    bool silent = false;
};

// The levels view: each channel of a recording as a bar, its RMS filled
// and its peak marked in dBFS, a red mark where it clipped, silent ones
// greyed, each with its track name and figures; under them the chosen
// profile's entries that take silent channels only. Shown without
// blocking.
class LevelsDialog : public wxDialog
{
public:
    // profileName empty: no profile chosen, no entries listed.
    LevelsDialog(wxWindow* parent, const wxString& file, const ChannelReport& report,
                 const wxString& profileName, const std::vector<ProfileEntry>& entries);

    static constexpr const char* kWindowName = "LevelsDialog";

    size_t ChannelCount() const { return shown.size(); }
    // Channel from 0.
    const ShownLevels& Shown(size_t channel) const { return shown.at(channel); }
    // The list under the bars.
    wxString SilentEntries() const { return silentList->GetValue(); }

private:
    class Bars;

    std::vector<ShownLevels> shown;
    wxTextCtrl* silentList;
};
