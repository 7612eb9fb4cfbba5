/*
 * Edits a profile as rows of an output name and its channels, with an optional list of the
 * recording's channels to pick from. The text passed in is split into rows, each shown in its own
 * fields; CurrentRows reads those fields back, and Text joins them into a profile again for Save.
 * Each edit checks its own row at once, while Save checks the name and all rows together before it
 * calls the function that stores the profile. Comments in the profile are not shown but are
 * carried along and written back.
 */
#include "window/ProfileEditor.h"

#include "core/TrackNames.h"
#include "platform/NameBytes.h"
#include "run/SilentEntries.h"

#include <map>

namespace {
const wxColour kProblemColour(176, 0, 0);

wxString ChannelLevelText(const ChannelLevels& channel)
{
    wxString text = LevelText(channel.PeakDbfs()) + " / " + LevelText(channel.RmsDbfs()) + " dBFS";
    if (channel.clipped > 0)
        text += wxString::Format(", %lld clipped", static_cast<long long>(channel.clipped));
    return text;
}
} // namespace

ProfileEditor::ProfileEditor(wxWindow* parent, const wxString& name, const wxString& text,
                             const wxString& firstPart, const std::vector<ChannelLevels>& channels,
                             bool measured, SaveProfileFunction save)
    : wxDialog(parent, wxID_ANY, _("Edit profile"), wxDefaultPosition, wxSize(820, 520),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, kWindowName),
      recordingName(firstPart), recording(channels), saveProfile(std::move(save))
{
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* nameSizer = new wxBoxSizer(wxHORIZONTAL);
    nameSizer->Add(new wxStaticText(this, wxID_ANY, _("Profile name:")), 0,
                   wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    nameField = new wxTextCtrl(this, wxID_ANY, name);
    nameSizer->Add(nameField, 1, wxALIGN_CENTER_VERTICAL);
    top->Add(nameSizer, 0, wxALL | wxEXPAND, 8);

    auto* middle = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    rowPanel = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxSize(420, 300),
                                    wxVSCROLL | wxBORDER_SUNKEN);
    rowPanel->SetScrollRate(0, 10);
    rowSizer = new wxFlexGridSizer(3, wxSize(5, 3));
    // The third column, with each row's problem, takes the spare width; the two text fields keep
    // theirs.
    rowSizer->AddGrowableCol(2, 1);
    rowSizer->Add(new wxStaticText(rowPanel, wxID_ANY, _("Output name")));
    rowSizer->Add(new wxStaticText(rowPanel, wxID_ANY, _("Channels")));
    rowSizer->Add(new wxStaticText(rowPanel, wxID_ANY, wxEmptyString));
    rowPanel->SetSizer(rowSizer);
    left->Add(rowPanel, 1, wxEXPAND);
    auto* addRow = new wxButton(this, wxID_ADD, _("Add row"));
    addRow->SetToolTip(_("A row left empty is not saved"));
    left->Add(addRow, 0, wxTOP, 5);
    middle->Add(left, 3, wxEXPAND | wxLEFT | wxRIGHT, 8);
    // Creates no picker when the recording has no channels, and the whole right side with its
    // button is then left out.
    BuildPicker(channels, measured);
    if (picker) {
        auto* right = new wxBoxSizer(wxVERTICAL);
        right->Add(new wxStaticText(this, wxID_ANY, _("The recording's channels")), 0, wxBOTTOM, 3);
        right->Add(picker, 1, wxEXPAND);
        auto* pick = new wxButton(this, wxID_APPLY, _("Add as rows"));
        pick->SetToolTip(_("A row for each chosen channel, named after its track"));
        right->Add(pick, 0, wxTOP, 5);
        middle->Add(right, 2, wxEXPAND | wxRIGHT, 8);
        pick->Bind(wxEVT_BUTTON, &ProfileEditor::OnPick, this);
    }
    top->Add(middle, 1, wxEXPAND);

    problemLine = new wxStaticText(this, wxID_ANY, wxEmptyString);
    problemLine->SetForegroundColour(kProblemColour);
    top->Add(problemLine, 0, wxALL | wxEXPAND, 8);

    auto* buttons = new wxStdDialogButtonSizer;
    auto* saveButton = new wxButton(this, wxID_SAVE);
    saveButton->SetToolTip(_("Saves the profile in your own profiles folder"));
    buttons->AddButton(saveButton);
    buttons->AddButton(new wxButton(this, wxID_CANCEL, _("Close")));
    buttons->Realize();
    top->Add(buttons, 0, wxALL | wxEXPAND, 8);
    SetSizer(top);

    // Filled in only now because AppendRow needs rowPanel and rowSizer, and the check of a row
    // also clears problemLine.
    const ProfileRows profile = RowsOfProfile(text);
    for (const ProfileRow& row : profile.rows)
        AppendRow(row);
    // An empty profile still gets one blank row to type into.
    if (profile.rows.empty())
        AppendRow(ProfileRow());
    trailingComments = profile.trailingComments;
    // The fields got their first text before their handlers were bound, so no event has checked
    // them yet. Without this pass a faulty row of a loaded profile would show no problem until it
    // was edited.
    for (size_t row = 0; row < rows.size(); ++row)
        CheckRowAt(row);

    addRow->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AddRow(); });
    saveButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Save(); });
    // The editor ends by destroying itself, whether through Close, the window's own button or a
    // successful Save. Closing it does not ask about unsaved rows.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { Destroy(); }, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });
}

void ProfileEditor::BuildPicker(const std::vector<ChannelLevels>& channels, bool measured)
{
    if (channels.empty())
        return;
    picker = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxSize(360, 300),
                            wxLC_REPORT | wxBORDER_SUNKEN);
    picker->AppendColumn(_("Ch"), wxLIST_FORMAT_RIGHT, 40);
    picker->AppendColumn(_("Track"), wxLIST_FORMAT_LEFT, 110);
    if (measured)
        picker->AppendColumn(_("Peak / RMS"), wxLIST_FORMAT_LEFT, 200);
    // The item at position c is channel c + 1. OnPick and PickerText rely on this, so the list
    // must not be sorted or filtered without changing them.
    for (size_t c = 0; c < channels.size(); ++c) {
        const long item = picker->InsertItem(static_cast<long>(c), wxString::Format("%zu", c + 1));
        picker->SetItem(item, 1, ReadableText(channels[c].name));
        if (!measured)
            continue;
        picker->SetItem(item, 2, ChannelLevelText(channels[c]));
        // Silent channels greyed, as in the levels view.
        if (channels[c].Silent())
            picker->SetItemTextColour(item, *wxLIGHT_GREY);
    }
}

void ProfileEditor::AppendRow(const ProfileRow& row)
{
    Row shown;
    shown.name = new wxTextCtrl(rowPanel, wxID_ANY, row.name, wxDefaultPosition, wxSize(150, -1));
    shown.channels =
        new wxTextCtrl(rowPanel, wxID_ANY, row.channels, wxDefaultPosition, wxSize(90, -1));
    shown.problem = new wxStaticText(rowPanel, wxID_ANY, wxEmptyString);
    shown.problem->SetForegroundColour(kProblemColour);
    // Not shown in any field, but kept with the row so that CurrentRows can give the comments back
    // for saving.
    shown.comments = row.comments;
    rowSizer->Add(shown.name, 0, wxALIGN_CENTER_VERTICAL);
    rowSizer->Add(shown.channels, 0, wxALIGN_CENTER_VERTICAL);
    rowSizer->Add(shown.problem, 1, wxALIGN_CENTER_VERTICAL | wxEXPAND);
    // The handlers keep the position rather than a reference, which would dangle when the vector
    // grows. Rows are only ever added at the end, so a position stays right; removing or
    // reordering rows would make the handlers check the wrong one.
    const size_t index = rows.size();
    rows.push_back(shown);
    const auto check = [this, index](wxCommandEvent&) { CheckRowAt(index); };
    shown.name->Bind(wxEVT_TEXT, check);
    shown.channels->Bind(wxEVT_TEXT, check);
    // Works out the scrollable area anew, so that the scroll bar reaches the added row.
    rowPanel->FitInside();
    rowPanel->Layout();
}

void ProfileEditor::AddRow()
{
    AppendRow(ProfileRow());
    rows.back().name->SetFocus();
}

void ProfileEditor::PickChannels(const std::vector<int>& channels)
{
    // Channels are numbered from 1 here, and those without a track name are left out: names
    // "Kick", "" and "Bass" give entries for 1 and 3.
    std::map<int, wxString> tracks;
    for (size_t c = 0; c < recording.size(); ++c) {
        if (!recording[c].name.empty())
            tracks[static_cast<int>(c) + 1] = recording[c].name;
    }
    // Names are asked for the whole recording, not just for the chosen channels, so that
    // names[channel - 1] fits any valid channel.
    const std::vector<wxString> names = EntryNames(tracks, static_cast<int>(recording.size()));
    // Channels outside the recording are skipped. With a blank last row, picking 3 and 5 puts 3
    // into that row and appends a new one for 5.
    for (int channel : channels) {
        if (channel < 1 || channel > static_cast<int>(names.size()))
            continue;
        // An empty last row is filled rather than left behind.
        if (rows.empty() || !IsBlankRow(CurrentRows().back()))
            AppendRow(ProfileRow());
        TypeRow(rows.size() - 1, names[channel - 1], wxString::Format("%d", channel));
    }
}

void ProfileEditor::OnPick(wxCommandEvent&)
{
    // The search starts at -1, before the first item, and gives -1 again when no selected item is
    // left. Item 0 becomes channel 1.
    std::vector<int> chosen;
    for (long item = picker->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); item != -1;
         item = picker->GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        chosen.push_back(static_cast<int>(item) + 1);
    PickChannels(chosen);
}

wxString ProfileEditor::PickerText(int channel) const
{
    // Also covers an editor without a picker; a channel outside the list gives empty text.
    if (!picker || channel < 1 || channel > picker->GetItemCount())
        return wxString();
    wxString text;
    for (int column = 0; column < picker->GetColumnCount(); ++column)
        text += (column ? "  " : "") + picker->GetItemText(channel - 1, column);
    // The third column exists only when levels were measured. Without it a channel is not called
    // silent, as its levels say nothing.
    if (recording[channel - 1].Silent() && picker->GetColumnCount() > 2)
        text += "  silent";
    return text;
}

void ProfileEditor::TypeRow(size_t row, const wxString& name, const wxString& channels)
{
    // SetValue sends a text event, unlike ChangeValue, so the row is checked just as if the user
    // had typed. A row that does not exist makes at() throw.
    rows.at(row).name->SetValue(name);
    rows.at(row).channels->SetValue(channels);
}

wxString ProfileEditor::RowName(size_t row) const
{
    return rows.at(row).name->GetValue();
}

wxString ProfileEditor::RowChannels(size_t row) const
{
    return rows.at(row).channels->GetValue();
}

wxString ProfileEditor::RowProblem(size_t row) const
{
    return rows.at(row).problem->GetLabel();
}

void ProfileEditor::SetProfileName(const wxString& name)
{
    nameField->SetValue(name);
}

std::vector<ProfileRow> ProfileEditor::CurrentRows() const
{
    std::vector<ProfileRow> current;
    // Blank rows are included, which keeps positions the same as on screen; PickChannels looks at
    // the last one to see whether it is free.
    for (const Row& row : rows)
        current.push_back({row.name->GetValue(), row.channels->GetValue(), row.comments});
    return current;
}

wxString ProfileEditor::Text() const
{
    return ProfileTextOf({CurrentRows(), trailingComments});
}

void ProfileEditor::CheckRowAt(size_t row)
{
    // The comments are left out, as only what was typed is checked. A blank row counts as no
    // problem.
    const ProfileRow typed{RowName(row), RowChannels(row), wxString()};
    const std::optional<Refusal> refusal =
        IsBlankRow(typed) ? std::nullopt
                          : CheckRow(typed, recordingName, static_cast<int>(recording.size()));
    const wxString shown = refusal ? refusal->message : wxString();
    // Sets the label only when the message changes, which spares a redraw on every keystroke.
    if (rows[row].problem->GetLabel() != shown) {
        rows[row].problem->SetLabel(shown);
        rows[row].problem->SetToolTip(shown);
    }
    // Any edit of a row removes the message of the last failed save, which may no longer hold.
    problemLine->SetLabel(wxString());
}

bool ProfileEditor::Save()
{
    const wxString name = nameField->GetValue();
    // The checks run in order and the first refusal stands, so saveProfile is called only with a
    // name and rows that passed. It can still refuse, and the editor then stays open with
    // everything typed.
    std::optional<Refusal> refusal = CheckProfileName(name);
    if (!refusal)
        refusal = CheckRows(CurrentRows());
    if (!refusal)
        refusal = saveProfile(name, Text());
    if (refusal) {
        // A line of 0 means the refusal belongs to no row. With 3 the text starts with "Row 3: ".
        problemLine->SetLabel(refusal->line ? wxString::Format(_("Row %d: "), refusal->line) +
                                                  refusal->message
                                            : refusal->message);
        return false;
    }
    // For a top-level window wxWidgets puts the deletion off until pending events are handled, so
    // returning from here and from the button's handler is still possible.
    Destroy();
    return true;
}

wxString ProfileEditor::Problem() const
{
    return problemLine->GetLabel();
}
