/*
 * Runs the Profiles menu: making, editing and importing profiles, and opening the folder of the
 * user's own. New and edited profiles pass through ProfileEditor, whose save callback is
 * SaveOwnProfile; an import reaches the same method after its own checks. Each successful save
 * scans the profiles again and selects the saved one. When channel levels are wanted first, the
 * handlers start a channel read, and ReadDone opens the editor after it.
 */
#include "window/StrandelMain.h"

#include "core/ProfileCatalogue.h"
#include "core/ProfileRows.h"
#include "engine/ChannelReport.h"
#include "files/AtomicOutput.h"
#include "platform/NameBytes.h"
#include "platform/Platform.h"
#include "window/LogRuns.h"
#include "window/ProfileEditor.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/utils.h>

const long StrandelFrame::ID_MENU_NEW_PROFILE = wxNewId();
const long StrandelFrame::ID_MENU_EDIT_PROFILE = wxNewId();
const long StrandelFrame::ID_MENU_IMPORT_PROFILE = wxNewId();
const long StrandelFrame::ID_MENU_PROFILES_FOLDER = wxNewId();

wxMenu* StrandelFrame::BuildProfilesMenu()
{
    auto* profiles = new wxMenu;
    profiles->Append(ID_MENU_NEW_PROFILE, _("&New from track names..."),
                     _("A profile of the recording's tracks, silent ones left out"));
    profiles->Append(ID_MENU_EDIT_PROFILE, _("&Edit..."),
                     _("Edits the chosen profile; it is saved in your own profiles folder"));
    profiles->Append(ID_MENU_IMPORT_PROFILE, _("&Import..."),
                     _("Copies a profile file into your own profiles folder"));
    profiles->AppendSeparator();
    profiles->Append(ID_MENU_PROFILES_FOLDER, _("Open profiles &folder"),
                     _("Shows your own profiles folder in the file manager"));
    Bind(wxEVT_MENU, &StrandelFrame::OnNewProfile, this, ID_MENU_NEW_PROFILE);
    Bind(wxEVT_MENU, &StrandelFrame::OnEditProfile, this, ID_MENU_EDIT_PROFILE);
    Bind(wxEVT_MENU, &StrandelFrame::OnImportProfile, this, ID_MENU_IMPORT_PROFILE);
    Bind(wxEVT_MENU, &StrandelFrame::OnOpenProfilesFolder, this, ID_MENU_PROFILES_FOLDER);
    return profiles;
}

// The choice is remembered by name, since a scan can move a profile to another index. The
// requested name is tried first and the earlier choice second; if neither is listed, the selection
// stays as FillProfileChoice left it.
void StrandelFrame::RefreshProfiles(const wxString& select)
{
    const wxString before = ChosenProfileName();
    ScanProfiles();
    FillProfileChoice();
    for (const wxString& name : {select, before}) {
        const int index = state.profileNames.Index(name, true);
        if (!name.empty() && index != wxNOT_FOUND) {
            profileChoice->SetSelection(index);
            break;
        }
    }
}

// Returns an empty name when nothing is selected or the index lies beyond the list of names, so
// callers can test for empty alone.
wxString StrandelFrame::ChosenProfileName() const
{
    const int selection = profileChoice->GetSelection();
    if (selection == wxNOT_FOUND || static_cast<size_t>(selection) >= state.profileNames.size())
        return wxString();
    return state.profileNames[selection];
}

// Writes a profile into the user's folder and returns a refusal, or nullopt once it is saved.
// Without replace, a name already in that folder is refused. The folder is scanned afresh for
// this, so a file added since the last refresh counts too.
std::optional<Refusal> StrandelFrame::SaveOwnProfile(const wxString& name, const wxString& text,
                                                     bool replace)
{
    if (!replace && ::ScanProfiles(state.userProfilesDirectory).Index(name, true) != wxNOT_FOUND)
        return Refusal(Refusal::Kind::Collision, name,
                       "you have a profile named " + name + " already; choose another name");
    // Never beside the program: that folder belongs to the package.
    std::optional<Refusal> refusal = SaveProfile(state.userProfilesDirectory, name, text);
    if (refusal)
        return refusal;
    // The new file has to be scanned in before it can be selected by name.
    RefreshProfiles(name);
    SetStatusText(_("Saved the profile ") + name, 0);
    return std::nullopt;
}

// Opens the editor with whatever is known of the channels: measured levels if they belong to this
// recording, else track names from its first part, else an empty list. The levels flag tells the
// editor whether the figures were measured.
void StrandelFrame::OpenProfileEditor(const wxString& name, const wxString& text, bool edited)
{
    std::vector<ChannelLevels> channels;
    const wxString recording = state.setFileCount > 0 ? SetOf(state).PartName(1) : wxString();
    bool levels = false;
    if (const ChannelReport* report = MeasuredLevels()) {
        channels = report->channels;
        levels = true;
    } else if (state.setFileCount > 0) {
        // Track names alone, without reading the samples.
        const RecordingSet set = SetOf(state);
        const Checked<PartFormat, wxString> format = ReadPartFormat(set.PartPath(1));
        if (format.Ok()) {
            channels.resize(static_cast<size_t>(format.Value().channels));
            // Track numbers count from 1 and the vector from 0, so the name of track 3 goes to
            // channels[2]. A number above the format's channel count is passed over, as it has no
            // element; channels without a track name keep an empty one.
            for (const auto& [channel, track] : ReadTrackNames(set.PartPath(1))) {
                if (channel <= format.Value().channels)
                    channels[channel - 1].name = track;
            }
        }
    }
    // The name is copied into the callback because the editor is shown without waiting and saves
    // after this method has returned. Editing Band and saving as Band may replace the file; saving
    // it as Band 2, or saving a new profile, may not overwrite one.
    const auto save = [this, edited, original = name](const wxString& saved,
                                                      const wxString& content) {
        return SaveOwnProfile(saved, content, edited && saved == original);
    };
    (new ProfileEditor(this, name, text, recording, channels, levels, save))->Show();
}

// Levels already measured for this recording are used at once. Otherwise ReadChannels starts a
// read that ends in ReadDone with the same purpose, or logs a request for a recording when there
// is none.
void StrandelFrame::OnNewProfile(wxCommandEvent&)
{
    if (MeasuredLevels())
        ReadDone(ReadPurpose::NewProfile);
    else
        ReadChannels(ReadPurpose::NewProfile);
}

// Without a recording the editor opens straight away, as a profile can be edited without levels.
// If the read is stopped or fails, it does not open.
void StrandelFrame::OnEditProfile(wxCommandEvent&)
{
    // The picker shows the recording's levels once they are read.
    if (state.setFileCount > 0 && !MeasuredLevels())
        ReadChannels(ReadPurpose::EditProfile);
    else
        ReadDone(ReadPurpose::EditProfile);
}

// The checks run in turn and the first refusal stands, since each later step is skipped once one
// is set. Nothing is written until all have passed. The outcome is logged here as well as
// returned.
std::optional<Refusal> StrandelFrame::ImportProfile(const wxString& path)
{
    std::optional<Refusal> refusal = CheckProfileFile(path);
    // The profile takes the file's name without its extension, and the extension may be in either
    // case: Band.TXT is imported as Band.
    const wxString name = wxFileName(path).GetName();
    if (!refusal && !wxFileName(path).GetExt().IsSameAs("txt", false))
        refusal = Refusal(Refusal::Kind::ProfileUnreadable, path,
                          "a profile file is named NAME.txt: " + path);
    if (!refusal)
        refusal = CheckProfileName(name);
    // Your own profile of that name is not overwritten by an import.
    if (!refusal && ::ScanProfiles(state.userProfilesDirectory).Index(name, true) != wxNOT_FOUND)
        refusal = Refusal(Refusal::Kind::Collision, name,
                          "you have a profile named " + name +
                              " already; rename the file to import it beside that one");
    if (!refusal)
        refusal = SaveOwnProfile(name, ReadProfileText(path), false);
    if (refusal) {
        LogAppend("\n\nCannot import " + path + ": " + refusal->LocatedText() + "\n");
        SetStatusText(_("Profile not imported"), 0);
        return refusal;
    }
    LogAppend("\n\nImported the profile " + name + " into " + state.userProfilesDirectory + "\n");
    return std::nullopt;
}

void StrandelFrame::OnImportProfile(wxCommandEvent&)
{
    wxFileDialog dialog(this, _("Import profile"), wxEmptyString, wxEmptyString,
                        _("Profiles") + " (*.txt)|*.txt;*.TXT|" + _("All files") + "|*",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    // The returned refusal can be dropped here, as ImportProfile has already reported it in the
    // log and the status bar.
    if (dialog.ShowModal() == wxID_OK)
        ImportProfile(dialog.GetPath());
}

void StrandelFrame::OnOpenProfilesFolder(wxCommandEvent&)
{
    const wxString& folder = state.userProfilesDirectory;
    // The folder may not exist before the first save, so it is created with any missing parents to
    // give the file manager something to show.
    if (!wxFileName::DirExists(folder))
        wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    if (!wxLaunchDefaultApplication(folder))
        LogAppend("\n\nCannot open " + folder + " in the file manager\n");
    // Picks up profiles that were put into the folder or taken out by hand since the last scan.
    RefreshProfiles();
}
