/*
 * Reads a recording's channels and passes the result on to the levels view or the profile editor.
 * ReadChannels notes the purpose and starts the read, ChannelReadEnded keeps the report, and
 * ReadDone opens the window the purpose calls for. The report is kept with the path it was
 * measured from, so commands can use it again without another read while that recording stays the
 * current one.
 */
#include "window/StrandelMain.h"

#include "core/FileListing.h"
#include "core/ProfileCatalogue.h"
#include "core/ProfileRows.h"
#include "core/RunProgress.h"
#include "engine/ChannelReport.h"
#include "run/ChannelRead.h"
#include "run/ProfileMaking.h"
#include "window/LevelsDialog.h"
#include "window/LogRuns.h"

#include <wx/filename.h>
#include <wx/menu.h>

const long StrandelFrame::ID_MENU_CHANNEL_LEVELS = wxNewId();

namespace {
// The chosen profile's entries, named as a split names their outputs.
std::vector<ProfileEntry> EntriesOf(const wxString& path)
{
    const Checked<Profile> profile = ReadProfileEntries(path);
    // A profile that cannot be read yields no entries, so the levels can still be shown without
    // it.
    if (!profile.Ok())
        return {};
    std::vector<ProfileEntry> entries = profile.Value().entries;
    // Only leading blanks are removed, so an entry written as " Kick" is listed as "Kick".
    for (ProfileEntry& entry : entries)
        entry.outputName.Trim(false);
    return entries;
}
} // namespace

wxMenu* StrandelFrame::BuildToolsMenu()
{
    auto* tools = new wxMenu;
    tools->Append(ID_MENU_CHANNEL_LEVELS, _("Channel &levels..."),
                  _("Reads the recording once and shows each channel's peak and RMS"));
    Bind(wxEVT_MENU, &StrandelFrame::OnChannelLevels, this, ID_MENU_CHANNEL_LEVELS);
    return tools;
}

// Returns null unless the kept report belongs to the recording now taken. Comparing paths is
// enough to retire an old report when another recording is dropped. The pointer belongs to
// measured and holds only until the next read replaces it.
const ChannelReport* StrandelFrame::MeasuredLevels() const
{
    if (!measured || state.setFileCount == 0 || measuredPath != state.droppedPath)
        return nullptr;
    return measured.get();
}

void StrandelFrame::OnChannelLevels(wxCommandEvent&)
{
    // This command reads afresh even when levels are already known.
    ReadChannels(ReadPurpose::Levels);
}

// Returns true only when a read has been started; the result comes later through ChannelReadEnded.
// It refuses while other work goes on, or with no recording to read.
bool StrandelFrame::ReadChannels(ReadPurpose purpose)
{
    if (Running())
        return false;
    if (state.setFileCount == 0) {
        LogAppend("\n\nDrop a recording onto the log first: its channels are read from it\n");
        return false;
    }
    // Kept in a member because the read ends long after this call, and ChannelReadEnded needs to
    // know what it was for.
    readPurpose = purpose;
    ChannelReadReports reports;
    reports.progress = [this](double share, double left) { ShowProgress(share, left); };
    reports.ended = [this](const Checked<ChannelReport>& report, bool stopped) {
        ChannelReadEnded(report, stopped);
    };
    closeWhenEnded = false;
    EnableForRun(true);
    ShowProgress(0, -1);
    channelRead = std::make_unique<ChannelRead>(*this, reports, SetOf(state).PartPaths());
    return true;
}

void StrandelFrame::ChannelReadEnded(const Checked<ChannelReport>& report, bool stopped)
{
    EnableForRun(false);
    // A postponed close comes before everything else, so no dialog opens on a window that is going
    // away.
    if (closeWhenEnded) {
        Close();
        return;
    }
    if (stopped) {
        SetStatusText(_("Stopped"), 0);
        return;
    }
    if (!report.Ok()) {
        // Clears the last progress figure, which would otherwise stay beside the error in the log.
        SetStatusText(wxString(), 0);
        LogAppend(LogText(report.Why()));
        return;
    }
    SetStatusText(_("Channels read"), 0);
    // Report and path are stored together before ReadDone, which gets the levels through
    // MeasuredLevels. A stopped or failed read does not come this far and leaves the earlier
    // report in place.
    measured = std::make_unique<ChannelReport>(report.Value());
    measuredPath = state.droppedPath;
    ReadDone(readPurpose);
}

// Also called directly when no read is needed, so the two purposes that rely on levels check for
// them again.
void StrandelFrame::ReadDone(ReadPurpose purpose)
{
    const wxString profile = ChosenProfileName();
    const wxString profilePath =
        profile.empty()
            ? wxString()
            : ProfilePath(state.profilesDirectory, state.userProfilesDirectory, profile);
    switch (purpose) {
    case ReadPurpose::Levels: {
        const ChannelReport* report = MeasuredLevels();
        if (!report)
            return;
        auto* view = new LevelsDialog(this, state.droppedPath, *report, profile,
                                      profilePath.empty() ? std::vector<ProfileEntry>()
                                                          : EntriesOf(profilePath));
        view->Show();
        return;
    }
    case ReadPurpose::NewProfile: {
        const ChannelReport* report = MeasuredLevels();
        if (!report)
            return;
        const RecordingSet set = SetOf(state);
        // The new profile is offered under the recording's base name. Passing false means that
        // saving it cannot overwrite a profile of that name.
        OpenProfileEditor(set.baseName, ProfileOfMeasuredSet(set, *report), false);
        return;
    }
    case ReadPurpose::EditProfile:
        // With no profile chosen the editor starts empty and counts as making a new one.
        OpenProfileEditor(profile, profilePath.empty() ? wxString() : ReadProfileText(profilePath),
                          !profile.empty());
        return;
    }
}
