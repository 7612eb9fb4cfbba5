#pragma once

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/confbase.h>
#include <wx/dnd.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/Plan.h"
#include "run/Batch.h"
#include "window/DemuxState.h"
#include "window/WindowOptions.h"

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class DnDFile;
class BuiltinRun;
class ChannelRead;
struct ChannelReport;
class StopSignalWatch;
class wxMenu;

// The main window: the log that takes dropped files, the profile list, the
// prefix choice and the "Process!" button; the menus and the status bar
// around them.
class StrandelFrame : public wxFrame
{
public:
    StrandelFrame(wxWindow* parent, wxWindowID id = -1);
    ~StrandelFrame() override;

    void LogReplace(const wxString& text);
    void LogAppend(const wxString& text);

    // Takes files as a drop onto the log takes them.
    void OpenFiles(const wxArrayString& paths);
    // StrandelOpen.cpp: a drop onto the log; with Split in one pass on,
    // recorders' names and folders are taken as the command line takes them.
    void TakeDrop(const wxArrayString& paths);
    // Takes every recording set of a folder, as File > Open folder... does.
    void OpenFolder(const wxString& folder);
    // Where the outputs go from now on, kept in the configuration store;
    // empty: beside the recording.
    void SetOutputFolder(const wxString& folder);
    // While a run of the builtin engine goes.
    bool Running() const;
    // StrandelMenus.cpp: a long line in the first field (a hint, a run's
    // outcome) takes the width it needs; the output folder's line gives way.
    void SetStatusText(const wxString& text, int number = 0) override;
    // The bar draws a changed text with the next frame (QuietStatusBar.h).
    wxStatusBar* OnCreateStatusBar(int number, long style, wxWindowID id,
                                   const wxString& name) override;
    // What the window knows between events.
    const DemuxState& State() const { return state; }

    // Reads the profile list again, from the program's folder and the
    // user's, and selects select when it is there (else the profile chosen
    // before).
    void RefreshProfiles(const wxString& select = wxString());
    // Copies a profile file into the user's profiles folder once it is
    // checked as the command line checks a profile; the reason, shown in
    // the log, when it is refused.
    std::optional<Refusal> ImportProfile(const wxString& path);

    // The controls' identifiers, whose text is also each control's window
    // name, as the window has always named them.
    static const long ID_STATICTEXT1;  // instructionLabel
    static const long ID_TX_STATUS;    // statusLog
    static const long ID_STATICTEXT2;  // profileLabel
    static const long ID_CH_PROFILE;   // profileChoice
    static const long ID_RADIOBUTTON1; // prefixNone
    static const long ID_RADIOBUTTON2; // prefixFileName
    static const long ID_RADIOBUTTON3; // prefixDate
    static const long ID_RADIOBUTTON4; // prefixCustom
    static const long ID_TEXTCTRL1;    // customPrefixText
    static const long ID_BT_PROCESS;   // processButton
    static const long ID_PANEL1;       // mainPanel
    // Open, Stop, Quit and About are wxID_OPEN, wxID_STOP, wxID_EXIT and wxID_ABOUT.
    static const long ID_MENU_ONE_PASS;
    static const long ID_MENU_OUTPUTS_BESIDE;
    static const long ID_MENU_OUTPUT_FOLDER;
    static const long ID_MENU_FLAC_STEMS;
    static const long ID_MENU_SKIP_SILENT;
    // FLAC's levels 0 to 8, radio items of their own submenu.
    static long FlacLevelId(int level);
    static const long ID_MENU_NEW_PROFILE;
    static const long ID_MENU_EDIT_PROFILE;
    static const long ID_MENU_IMPORT_PROFILE;
    static const long ID_MENU_PROFILES_FOLDER;
    static const long ID_MENU_CHANNEL_LEVELS;
    static const long ID_MENU_OPEN_FOLDER;
    static const long ID_MENU_SHOW_OUTPUT;

private:
    void BuildControls();
    void ScanProfiles();
    void FillProfileChoice();
    DemuxOptions ChosenOptions() const;
    void OnProcess(wxCommandEvent& event);

    // StrandelMenus.cpp
    void BuildMenus();
    void ShowOptions();
    void OnOpen(wxCommandEvent& event);
    void OnQuit(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnOnePass(wxCommandEvent& event);
    void OnOutputsBeside(wxCommandEvent& event);
    void OnChooseOutputFolder(wxCommandEvent& event);
    void OnOpenFolder(wxCommandEvent& event);
    void OnShowOutputFolder(wxCommandEvent& event);

    // StrandelRun.cpp
    void StartBuiltinRun(const DemuxOptions& options);
    // What a run that has ended wrote, in the status bar; where, for File >
    // Open output folder.
    void ShowRunOutcome(const wxString& outcome, const wxString& outputFolder);
    void EnableForRun(bool running);
    void ShowProgress(double share, double secondsLeft);
    void RunEnded(bool stopped);
    void OnStop(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnStopSignal();
    void RequestStopOfWork();

    // StrandelOutputMenu.cpp
    void AppendOutputOptions(wxMenu* options);
    void ShowOutputOptions();
    void OnFlacStems(wxCommandEvent& event);
    void OnFlacLevel(wxCommandEvent& event);
    void OnSkipSilent(wxCommandEvent& event);

    // StrandelProfiles.cpp
    wxMenu* BuildProfilesMenu();
    void OnNewProfile(wxCommandEvent& event);
    void OnEditProfile(wxCommandEvent& event);
    void OnImportProfile(wxCommandEvent& event);
    void OnOpenProfilesFolder(wxCommandEvent& event);
    wxString ChosenProfileName() const;
    // edited: the profile of that name is being edited, and may be saved
    // over; a new one never replaces one of the user's.
    void OpenProfileEditor(const wxString& name, const wxString& text, bool edited);
    // Into the user's folder, never beside the program; one of the user's
    // profiles is replaced only when replace says so.
    std::optional<Refusal> SaveOwnProfile(const wxString& name, const wxString& text, bool replace);

    // StrandelTools.cpp: reads of the recording's channels, for the levels
    // view and the profiles made or edited beside it.
    enum class ReadPurpose { Levels, NewProfile, EditProfile };
    wxMenu* BuildToolsMenu();
    void OnChannelLevels(wxCommandEvent& event);
    // The levels of the set of the last drop, when they were read.
    const ChannelReport* MeasuredLevels() const;
    // Reads the set's channels on a worker, then goes on as purpose says;
    // false, the reason in the log, when no recording was dropped.
    bool ReadChannels(ReadPurpose purpose);
    void ChannelReadEnded(const Checked<ChannelReport>& report, bool stopped);
    void ReadDone(ReadPurpose purpose);

    wxTextCtrl* statusLog;
    wxStaticText* profileLabel;
    wxChoice* profileChoice;
    wxPanel* mainPanel;
    wxRadioButton* prefixFileName;
    wxStaticText* instructionLabel;
    wxRadioButton* prefixCustom;
    wxTextCtrl* customPrefixText;
    wxButton* processButton;
    wxRadioButton* prefixDate;
    wxRadioButton* prefixNone;
    wxConfigBase* appConfig;
    DnDFile* dropTarget;

    DemuxState state;
    WindowOptions windowOptions;
    std::unique_ptr<BuiltinRun> run;
    std::unique_ptr<ChannelRead> channelRead;
    ReadPurpose readPurpose = ReadPurpose::Levels;
    // The last read's levels and the recording they are of.
    std::unique_ptr<ChannelReport> measured;
    wxString measuredPath;
    double runShare = 0;
    std::vector<RecordingJob> runJobs; // of the run going or last ended
    std::chrono::steady_clock::time_point runStart;
    wxString lastOutputFolder; // where the last run wrote
    bool closeWhenEnded = false;
    // While the window's SoX runs go, inside OnProcess.
    bool soxRunGoing = false;
    // A stop signal closes the window as closing it by hand would.
    std::unique_ptr<StopSignalWatch> stopSignals;
    // Asked of SoX when the About box first shows it.
    wxString soxDescription;

    wxDECLARE_EVENT_TABLE();
};

// Takes files dropped onto the log and recognises the recording set.
class DnDFile : public wxFileDropTarget
{
public:
    DnDFile(wxTextCtrl* log, DemuxState& windowState) : owner(log), state(windowState) {}
    ~DnDFile() override = default;

    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& filenames) override;

private:
    wxTextCtrl* owner;
    DemuxState& state;
};

// The main window with the files named on the program's command line taken
// as if dropped. Relative names are taken from the current folder, before
// the window moves to its own.
StrandelFrame* OpenMainWindow(const wxArrayString& files);
