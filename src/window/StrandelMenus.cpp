/*
 * Builds the window's menu bar and two-part status bar and answers the commands of the File,
 * Options and Help menus. BuildMenus has to run before ShowOptions or the option handlers, which
 * look their items up in the finished menu bar. A change of option goes into windowOptions first,
 * is stored through appConfig, and is then shown by setting the menu marks from windowOptions, so
 * the menu follows the stored state. Status field 0 carries passing messages and field 1 says
 * where outputs go.
 */
#include "window/StrandelMain.h"

#include "platform/NameBytes.h"
#include "window/AboutBox.h"
#include "window/QuietStatusBar.h"
#include "window/RunSummary.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/statusbr.h>

namespace {
// GTK's file filters tell letter case apart; recorders write both.
wxString WavWildcard()
{
    const wxString letters = "wav";
    wxString patterns;
    // Each of the three low bits of upper decides the case of one letter, so counting from 0 to 7
    // gives every mix once. 0 gives *.wav, and 5, binary 101, raises the first and third letters
    // to *.WaV. The patterns are joined by semicolons, as a file dialog's wildcard expects.
    for (int upper = 0; upper < 8; ++upper) {
        wxString pattern = "*.";
        for (size_t i = 0; i < letters.length(); ++i)
            pattern += (upper >> i & 1) ? letters.Upper()[i] : letters[i];
        patterns += (patterns.empty() ? "" : ";") + pattern;
    }
    return _("WAV recordings") + "|" + patterns + "|" + _("All files") + "|*";
}
} // namespace

void StrandelFrame::BuildMenus()
{
    auto* file = new wxMenu;
    file->Append(wxID_OPEN, _("&Open recording...\tCtrl+O"),
                 _("Takes a WAV file as a drop onto the log would"));
    file->Append(ID_MENU_OPEN_FOLDER, _("Open &folder...\tCtrl+Shift+O"),
                 _("Takes every recording of a desk session's folder or a card"));
    file->Append(ID_MENU_SHOW_OUTPUT, _("Open o&utput folder"),
                 _("Shows the folder the last run wrote into"));
    // Greyed until a run has left a folder in lastOutputFolder; ShowRunOutcome and EnableForRun
    // switch it on.
    file->Enable(ID_MENU_SHOW_OUTPUT, false);
    file->Append(wxID_STOP, _("&Stop\tEsc"), _("Stops the run and removes its unfinished files"));
    file->Enable(wxID_STOP, false);
    file->AppendSeparator();
    file->Append(wxID_EXIT, _("&Quit\tCtrl+Q"));

    auto* options = new wxMenu;
    options->AppendCheckItem(ID_MENU_ONE_PASS, _("Split in &one pass (fast)"),
                             _("Reads the recording once; entries that mix go to SoX"));
    options->AppendSeparator();
    // Radio items that follow each other form one group, so choosing one of these two clears the
    // other. The separator that AppendOutputOptions adds first closes the group.
    options->AppendRadioItem(ID_MENU_OUTPUTS_BESIDE, _("Outputs &beside the recording"));
    options->AppendRadioItem(ID_MENU_OUTPUT_FOLDER, _("Output &folder..."),
                             _("Chooses a folder for the outputs"));
    AppendOutputOptions(options);

    auto* help = new wxMenu;
    help->Append(wxID_ABOUT, _("&About"));

    auto* bar = new wxMenuBar;
    bar->Append(file, _("&File"));
    bar->Append(options, _("&Options"));
    bar->Append(BuildProfilesMenu(), _("&Profiles"));
    bar->Append(BuildToolsMenu(), _("&Tools"));
    bar->Append(help, _("&Help"));
    SetMenuBar(bar);
    // The toolkit makes the bar through OnCreateStatusBar below. It must exist before its widths
    // are set; negative widths are proportions, so the fields start at two fifths and three
    // fifths.
    CreateStatusBar(2);
    const int widths[] = {-2, -3};
    SetStatusWidths(2, widths);

    Bind(wxEVT_MENU, &StrandelFrame::OnOpen, this, wxID_OPEN);
    Bind(wxEVT_MENU, &StrandelFrame::OnOpenFolder, this, ID_MENU_OPEN_FOLDER);
    Bind(wxEVT_MENU, &StrandelFrame::OnShowOutputFolder, this, ID_MENU_SHOW_OUTPUT);
    Bind(wxEVT_MENU, &StrandelFrame::OnStop, this, wxID_STOP);
    Bind(wxEVT_MENU, &StrandelFrame::OnQuit, this, wxID_EXIT);
    Bind(wxEVT_MENU, &StrandelFrame::OnOnePass, this, ID_MENU_ONE_PASS);
    Bind(wxEVT_MENU, &StrandelFrame::OnOutputsBeside, this, ID_MENU_OUTPUTS_BESIDE);
    Bind(wxEVT_MENU, &StrandelFrame::OnChooseOutputFolder, this, ID_MENU_OUTPUT_FOLDER);
    Bind(wxEVT_MENU, &StrandelFrame::OnAbout, this, wxID_ABOUT);
}

// Brings the menu marks and status field 1 in line with windowOptions. An empty outputFolder means
// that outputs go beside the recording.
void StrandelFrame::ShowOptions()
{
    GetMenuBar()->Check(ID_MENU_ONE_PASS, windowOptions.onePass);
    const wxString& folder = windowOptions.outputFolder;
    // The menu checks the item chosen before its dialog is answered.
    GetMenuBar()->Check(folder.empty() ? ID_MENU_OUTPUTS_BESIDE : ID_MENU_OUTPUT_FOLDER, true);
    SetStatusText(folder.empty() ? _("Outputs beside the recording")
                                 : _("Outputs into ") + ReadableText(folder),
                  1);
    ShowOutputOptions();
}

// Sets the text as the base class does, then widens field 0 when its message would not fit. Text
// for another field, or a frame without a bar, leaves the widths alone.
void StrandelFrame::SetStatusText(const wxString& text, int number)
{
    wxFrame::SetStatusText(text, number);
    wxStatusBar* bar = GetStatusBar();
    if (!bar || number != 0)
        return;
    // Room for the field's margins on both sides of the text.
    const int needed = bar->GetTextExtent(text).x + 2 * bar->GetBorderX() + 8;
    // Field 0 normally has two fifths of the bar. On a bar 1000 pixels wide that is 400: a text
    // needing 300 keeps the proportions -2 and -3, while one needing 500 gets a fixed 500 and
    // field 1 takes what remains through -1.
    const int share = bar->GetClientSize().x * 2 / 5;
    const int widths[2] = {needed <= share ? -2 : needed, needed <= share ? -3 : -1};
    // Laying the bar out anew redraws all of it: not for every share done
    // while a run goes.
    if (bar->GetFieldsCount() != 2 || bar->GetStatusWidth(0) != widths[0] ||
        bar->GetStatusWidth(1) != widths[1])
        SetStatusWidths(2, widths);
}

wxStatusBar* StrandelFrame::OnCreateStatusBar(int number, long style, wxWindowID id,
                                              const wxString& name)
{
#ifdef __WXGTK__
    auto* bar = new QuietStatusBar(this, id, style, name);
    bar->SetFieldsCount(number);
    return bar;
#else
    // The system's own bar, sized as the toolkit sizes it.
    return wxFrame::OnCreateStatusBar(number, style, id, name);
#endif
}

// Both output commands end here: an empty folder puts outputs beside the recording, any other
// becomes their destination. The option is set before it is stored and shown, since both steps
// read it from windowOptions.
void StrandelFrame::SetOutputFolder(const wxString& folder)
{
    windowOptions.outputFolder = folder;
    StoreWindowOptions(*appConfig, windowOptions);
    ShowOptions();
}

void StrandelFrame::OnOpen(wxCommandEvent&)
{
    wxFileDialog dialog(this, _("Open recording"), state.setDirectory, wxEmptyString, WavWildcard(),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() == wxID_OK)
        OpenFiles(wxArrayString(1, dialog.GetPath()));
}

void StrandelFrame::OnQuit(wxCommandEvent&)
{
    // Close is called without force, so OnClose can hold the window open until work in progress
    // has stopped.
    Close();
}

void StrandelFrame::OnAbout(wxCommandEvent&)
{
    // The description is fetched at the first opening of the box and kept. One that came back
    // empty is asked for again next time.
    if (soxDescription.empty())
        soxDescription = SoxDescription(state.soxDirectory);
    ShowAboutBox(this, soxDescription);
}

void StrandelFrame::OnOnePass(wxCommandEvent& event)
{
    windowOptions.onePass = event.IsChecked();
    StoreWindowOptions(*appConfig, windowOptions);
    // The FLAC and silence items depend on this choice, so they are greyed or freed at once.
    ShowOutputOptions();
}

void StrandelFrame::OnOutputsBeside(wxCommandEvent&)
{
    SetOutputFolder(wxString());
}

void StrandelFrame::OnChooseOutputFolder(wxCommandEvent&)
{
    // The dialog starts in the folder already chosen, or in the recording's directory when there
    // is none.
    const wxString start =
        windowOptions.outputFolder.empty() ? state.setDirectory : windowOptions.outputFolder;
    wxDirDialog dialog(this, _("Folder for the outputs"), start,
                       wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    // Cancelling leaves windowOptions as it was, so ShowOptions moves the radio mark back to the
    // item that still holds.
    if (dialog.ShowModal() == wxID_OK)
        SetOutputFolder(dialog.GetPath());
    else
        ShowOptions();
}

void StrandelFrame::OnShowOutputFolder(wxCommandEvent&)
{
    if (!lastOutputFolder.empty() && !ShowFolder(lastOutputFolder))
        SetStatusText(_("No file manager could show ") + ReadableText(lastOutputFolder), 0);
}
