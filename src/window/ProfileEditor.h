#pragma once

#include "core/ProfileRows.h"
#include "engine/ChannelReport.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <functional>
#include <optional>
#include <vector>

// Saves a profile's text under its name; the reason when it could not.
using SaveProfileFunction =
    std::function<std::optional<Refusal>(const wxString& name, const wxString& text)>;

// The profile editor: a row per entry, its output name and the channels it
// takes, each row checked as it is typed with the command line's words for
// a profile line, and a picker of the recording's channels, with their
// track names and levels when they were read. Shown without blocking; it
// goes once saved or closed.
class ProfileEditor : public wxDialog
{
public:
    // channels: those of the recording whose first part is named firstPart,
    // channel 1 first (names and levels), empty when no recording is known;
    // measured: whether its levels were read.
    ProfileEditor(wxWindow* parent, const wxString& name, const wxString& text,
                  const wxString& firstPart, const std::vector<ChannelLevels>& channels,
                  bool measured, SaveProfileFunction save);

    static constexpr const char* kWindowName = "ProfileEditor";

    size_t RowCount() const { return rows.size(); }
    // Types into a row's fields as the user would, each change checked.
    void TypeRow(size_t row, const wxString& name, const wxString& channels);
    wxString RowName(size_t row) const;
    wxString RowChannels(size_t row) const;
    // The row's problem as shown beside it; empty when it is fine.
    wxString RowProblem(size_t row) const;
    // Adds an empty row, or one for each of these channels of the picker
    // (from 1), named after its track.
    void AddRow();
    void PickChannels(const std::vector<int>& channels);
    // What the picker shows of a channel (from 1): "8  Tom 3  -inf / -inf dBFS  silent".
    wxString PickerText(int channel) const;

    void SetProfileName(const wxString& name);
    // The profile as it would be saved.
    wxString Text() const;
    // Checks every row and saves; false, the reason shown, when a row is
    // wrong or the save failed. A saved editor closes.
    bool Save();
    // The line under the rows: what keeps the profile from being saved.
    wxString Problem() const;

private:
    struct Row
    {
        wxTextCtrl* name;
        wxTextCtrl* channels;
        wxStaticText* problem;
        wxString comments;
    };

    void BuildPicker(const std::vector<ChannelLevels>& channels, bool measured);
    void AppendRow(const ProfileRow& row);
    std::vector<ProfileRow> CurrentRows() const;
    void CheckRowAt(size_t row);
    void OnPick(wxCommandEvent& event);

    wxTextCtrl* nameField;
    wxScrolledWindow* rowPanel;
    wxFlexGridSizer* rowSizer;
    wxListCtrl* picker = nullptr;
    wxStaticText* problemLine;
    std::vector<Row> rows;
    wxString recordingName;
    std::vector<ChannelLevels> recording;
    wxString trailingComments;
    SaveProfileFunction saveProfile;
};
