#include "window/StrandelMain.h"

#include "window/AppIcon.h"
#include "run/BuiltinRun.h"
#include "window/StopSignalWatch.h"
#include "core/AppPaths.h"
#include "sox/SoxRuns.h"
#include "window/LogRuns.h"
#include "platform/NameBytes.h"
#include "platform/Platform.h"
#include "core/ProfileCatalogue.h"
#include "core/RecordingSet.h"
#include "core/Settings.h"
#include "core/StatusLog.h"
#include "platform/StopSignals.h"
#include "window/RunSummary.h"
#include "window/ToolkitAnimations.h"
#include "window/WindowGeometry.h"
#include "engine/ChannelReport.h"
#include "run/ChannelRead.h"
#include "window/WindowRefusals.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/font.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/sizer.h>

#include <optional>

namespace {
// The log as the logic sees it.
class TextCtrlLog : public StatusLog
{
public:
    // The control is borrowed, so one of these can be made for a single line of text and dropped
    // again.
    explicit TextCtrlLog(wxTextCtrl* logControl) : control(logControl) {}
    // A name that is not UTF-8 shows its odd bytes as replacement characters.
    void LogReplace(const wxString& text) override { control->SetValue(ReadableText(text)); }
    void LogAppend(const wxString& text) override { control->AppendText(ReadableText(text)); }

private:
    wxTextCtrl* control;
};

} // namespace

const long StrandelFrame::ID_STATICTEXT1 = wxNewId();
const long StrandelFrame::ID_TX_STATUS = wxNewId();
const long StrandelFrame::ID_STATICTEXT2 = wxNewId();
const long StrandelFrame::ID_CH_PROFILE = wxNewId();
const long StrandelFrame::ID_RADIOBUTTON1 = wxNewId();
const long StrandelFrame::ID_RADIOBUTTON2 = wxNewId();
const long StrandelFrame::ID_RADIOBUTTON3 = wxNewId();
const long StrandelFrame::ID_RADIOBUTTON4 = wxNewId();
const long StrandelFrame::ID_TEXTCTRL1 = wxNewId();
const long StrandelFrame::ID_BT_PROCESS = wxNewId();
const long StrandelFrame::ID_PANEL1 = wxNewId();
const long StrandelFrame::ID_MENU_ONE_PASS = wxNewId();
const long StrandelFrame::ID_MENU_OUTPUTS_BESIDE = wxNewId();
const long StrandelFrame::ID_MENU_OUTPUT_FOLDER = wxNewId();
const long StrandelFrame::ID_MENU_OPEN_FOLDER = wxNewId();
const long StrandelFrame::ID_MENU_SHOW_OUTPUT = wxNewId();

// The table stays empty; the button and the closing of the window are connected in the
// constructor.
wxBEGIN_EVENT_TABLE(StrandelFrame, wxFrame)
wxEND_EVENT_TABLE()

StrandelFrame::StrandelFrame(wxWindow* parent, wxWindowID)
{
    StopToolkitAnimations();
    Create(parent, wxID_ANY, _("Ambrel's Drelmark"), wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_FRAME_STYLE, "wxID_ANY");
#ifdef __WXGTK__
    // The panel covers the frame's client area: its background is the
    // theme's, drawn without first sending an erase event no one takes.
    SetBackgroundStyle(wxBG_STYLE_SYSTEM);
#endif
    // Before the client size: the bars lie outside it.
    BuildMenus();
    SetClientSize(wxSize(560, 450));
    BuildControls();
    Connect(ID_BT_PROCESS, wxEVT_BUTTON, wxCommandEventHandler(StrandelFrame::OnProcess));
    Bind(wxEVT_CLOSE_WINDOW, &StrandelFrame::OnClose, this);
    prefixNone->SetValue(true);
    SetIcons(LoadIconBundle("aaaa"));
    dropTarget = new DnDFile(statusLog, state);
    statusLog->SetDropTarget(dropTarget);

    wxSetWorkingDirectory(ExecutableFolder());
    state.profilesDirectory = ProfilesFolder();
    state.userProfilesDirectory = UserProfilesFolder();
    const wxString settingsFile = SettingsFileName(ExecutableName());
    wxLogDebug("Reading settings from file");
    ReadSettingsFile(settingsFile, state.soxDirectory);

    appConfig = CreateConfigStore();
    if (HasStoredGeometry(*appConfig)) {
        wxLogDebug("retrieving screen position from registry");
        ApplyStoredGeometry(*appConfig, *this);
    }
    windowOptions = ReadWindowOptions(*appConfig);
    ShowOptions();

    ScanProfiles();
    FillProfileChoice();
    LogReplace("--- Drag a file here ---");
    stopSignals = std::make_unique<StopSignalWatch>([this] { OnStopSignal(); });
}

StrandelFrame::~StrandelFrame()
{
    // The watch goes first because its callback holds this frame; the run and the channel read
    // follow while the controls and the state still exist.
    stopSignals.reset();
    run.reset();
    channelRead.reset();
    // Needs both the store and a window that still has its position, hence before the delete.
    StoreGeometry(*appConfig, *this);
    delete appConfig;
}

void StrandelFrame::BuildControls()
{
    // The radio buttons keep their centring flags although a horizontal row
    // ignores the horizontal one; the toolkit would otherwise complain.
    wxSizerFlags::DisableConsistencyChecks();

    mainPanel = new wxPanel(this, ID_PANEL1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL,
                            "ID_PANEL1");
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);

    instructionLabel =
        new wxStaticText(mainPanel, ID_STATICTEXT1, _("Drag first audio file into the text box"),
                         wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT1");
    mainSizer->Add(instructionLabel, 0, wxALL | wxEXPAND, 5);

    statusLog = new wxTextCtrl(mainPanel, ID_TX_STATUS, _("Text"), wxDefaultPosition, wxDefaultSize,
                               wxTE_MULTILINE | wxTE_READONLY | wxBORDER_SUNKEN, wxDefaultValidator,
                               "ID_TX_STATUS");
    // The only control with a proportion of 1 in this column: the log takes the spare height when
    // the window grows.
    mainSizer->Add(statusLog, 1, wxALL | wxEXPAND, 5);

    profileLabel = new wxStaticText(mainPanel, ID_STATICTEXT2, _("Profile"), wxDefaultPosition,
                                    wxDefaultSize, 0, "ID_STATICTEXT2");
    mainSizer->Add(profileLabel, 0, wxLEFT | wxRIGHT | wxEXPAND, 5);

    profileChoice = new wxChoice(mainPanel, ID_CH_PROFILE, wxDefaultPosition, wxDefaultSize, 0,
                                 nullptr, 0, wxDefaultValidator, "ID_CH_PROFILE");
    mainSizer->Add(profileChoice, 0, wxBOTTOM | wxLEFT | wxRIGHT | wxEXPAND, 5);

    auto* prefixSizer = new wxStaticBoxSizer(wxHORIZONTAL, mainPanel, _("Files prefix"));
    // Buttons appear in the order of the calls. None starts a group with wxRB_GROUP, so the four
    // exclude one another.
    const auto addRadio = [&](long id, const wxString& label, const char* name, int sides) {
        auto* button = new wxRadioButton(mainPanel, id, label, wxDefaultPosition, wxDefaultSize, 0,
                                         wxDefaultValidator, name);
        prefixSizer->Add(button, 0, sides | wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL, 5);
        return button;
    };
    prefixNone = addRadio(ID_RADIOBUTTON1, _("none"), "ID_RADIOBUTTON1", wxALL);
    prefixFileName = addRadio(ID_RADIOBUTTON2, _("file name"), "ID_RADIOBUTTON2", wxALL);
    prefixDate = addRadio(ID_RADIOBUTTON3, _("date/time"), "ID_RADIOBUTTON3", wxLEFT | wxRIGHT);
    prefixCustom = addRadio(ID_RADIOBUTTON4, _("custom:"), "ID_RADIOBUTTON4", wxLEFT | wxRIGHT);

    customPrefixText = new wxTextCtrl(mainPanel, ID_TEXTCTRL1, wxEmptyString, wxDefaultPosition,
                                      wxSize(186, 21), 0, wxDefaultValidator, "ID_TEXTCTRL1");
    // In line with its radio button, and clear of the box's edge.
    prefixSizer->Add(customPrefixText, 1, wxRIGHT | wxALIGN_CENTER_VERTICAL, 5);
    mainSizer->Add(prefixSizer, 0, wxALL | wxEXPAND, 5);

    processButton = new wxButton(mainPanel, ID_BT_PROCESS, _("Process!"), wxDefaultPosition,
                                 wxSize(550, 43), 0, wxDefaultValidator, "ID_BT_PROCESS");
    processButton->SetFont(wxFont(14, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD,
                                  false, wxEmptyString, wxFONTENCODING_DEFAULT));
    mainSizer->Add(processButton, 0, wxALL | wxEXPAND, 5);

    mainPanel->SetSizer(mainSizer);
    mainSizer->Fit(mainPanel);
    mainSizer->SetSizeHints(mainPanel);
}

void StrandelFrame::ScanProfiles()
{
    // The leading :: picks the free function; the plain name would find this method, which takes
    // no arguments.
    state.profileNames = ::ScanProfiles(state.profilesDirectory, state.userProfilesDirectory);
}

void StrandelFrame::FillProfileChoice()
{
    // Names are appended in the order of state.profileNames, so a position in the list is also an
    // index into that vector. ChosenOptions relies on it; refill the list whenever the names
    // change.
    profileChoice->Clear();
    for (const wxString& name : state.profileNames)
        profileChoice->Append(name);
    // An empty choice has nothing to select, and the toolkit would assert.
    if (!profileChoice->IsEmpty())
        profileChoice->SetSelection(0);
    profileChoice->Refresh(true, nullptr);
    profileChoice->Update();
}

void StrandelFrame::LogReplace(const wxString& text)
{
    TextCtrlLog(statusLog).LogReplace(text);
}

void StrandelFrame::LogAppend(const wxString& text)
{
    TextCtrlLog(statusLog).LogAppend(text);
}

DemuxOptions StrandelFrame::ChosenOptions() const
{
    // With "none" chosen no branch applies and prefixMode keeps its default.
    DemuxOptions options;
    if (prefixFileName->GetValue())
        options.prefixMode = PrefixMode::FileName;
    else if (prefixDate->GetValue())
        options.prefixMode = PrefixMode::Date;
    else if (prefixCustom->GetValue())
        options.prefixMode = PrefixMode::Custom;
    // Passed along in every mode, also when another prefix is chosen.
    options.customPrefix = customPrefixText->GetValue();

    const int selection = profileChoice->GetSelection();
    // With nothing selected, or a position past the names, profilePath is left as it was made.
    if (selection != wxNOT_FOUND && static_cast<size_t>(selection) < state.profileNames.size())
        options.profilePath = ProfilePath(state.profilesDirectory, state.userProfilesDirectory,
                                          state.profileNames[selection]);
    options.outputDirectory = windowOptions.outputFolder;
    // SoX runs write WAV files whatever the options say.
    if (windowOptions.onePass && windowOptions.flacStems) {
        options.stemFormat = StemFormat::Flac;
        options.flacLevel = windowOptions.flacLevel;
    }
    return options;
}

void StrandelFrame::OnProcess(wxCommandEvent&)
{
    if (Running())
        return;
    // Read once here, so the whole run works with the choices as they stood at the press.
    const DemuxOptions options = ChosenOptions();
    TextCtrlLog log(statusLog);
    // The share done and the outcome shown are the last run's.
    SetStatusText(wxString(), 0);
    // The sets of a folder are split in one pass whatever the option.
    const bool onePass = windowOptions.onePass || !state.openedFolder.empty();
    // Tested before the flag is set below, so the first run gets no separator above it.
    if (onePass && state.logHoldsRun)
        log.LogAppend(kRunSeparator);
    state.logHoldsRun = true;
    // A folder chosen once may be gone, its drive unplugged: nothing is made
    // where it was.
    const wxString& folder = options.outputDirectory;
    // An empty folder means beside the recording and needs no check. A missing one ends the press
    // here, before either kind of run starts.
    if (!folder.empty() && !wxFileName::DirExists(folder)) {
        log.LogAppend(LogText(Refusal{Refusal::Kind::OutputUnwritable, folder,
                                      "the output folder " + folder + " is not there"}));
        return;
    }
    if (onePass) {
        StartBuiltinRun(options);
        return;
    }
    // RunDemux returns only when the SoX run is over, so the flag marks the time spent inside this
    // handler.
    soxRunGoing = true;
    const auto start = std::chrono::steady_clock::now();
    SoxRunRecord record;
    const int failures = RunDemux(state, options, log, &record);
    soxRunGoing = false;
    // A negative result is not a number of failures: the log then explains the counted files, and
    // no outcome is shown.
    if (failures < 0) {
        log.LogAppend(CountedFilesExplanation(state));
    } else if (!record.outcome.stopped) {
        // Puts the SoX run in the form of a batch of one job and one outcome, so that
        // RunOutcomeText can word it. With a single job the line has no "recordings:" in front. A
        // stopped run skips this and leaves the status field empty.
        RecordingJob job;
        job.plan = record.plan;
        BuiltinOutcome outcome;
        outcome.failedSoxRuns = record.outcome.failures;
        outcome.clippedOutputs = record.outcome.clippedOutputs;
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        ShowRunOutcome(RunOutcomeText({job}, {outcome}, took.count()), job.plan.outputDirectory);
    }
    // The run stopped for a signal, its unfinished files removed.
    if (Platform::StopSignal() != 0)
        OnStopSignal();
}

void StrandelFrame::OpenFiles(const wxArrayString& paths)
{
    // Takes the same way as a drop by hand, so files are turned away here too while a run goes;
    // the position is not used and the result is ignored.
    dropTarget->OnDropFiles(0, 0, paths);
}

bool DnDFile::OnDropFiles(wxCoord, wxCoord, const wxArrayString& filenames)
{
    // The log belongs to a run until it ends.
    auto* frame = dynamic_cast<StrandelFrame*>(wxGetTopLevelParent(owner));
    // False tells the toolkit that the drop was not taken; log and state stay untouched.
    if (frame && frame->Running())
        return false;
    if (frame) {
        frame->TakeDrop(filenames);
        return true;
    }
    // Reached only when the log sits in some other top-level window: the set is then detected
    // straight into the shared state.
    TextCtrlLog log(owner);
    DetectRecordingSet(filenames, state, log);
    return true;
}

StrandelFrame* OpenMainWindow(const wxArrayString& files)
{
    wxArrayString paths;
    std::optional<Refusal> refused;
    // Stops at the first empty name. For "a.wav" and "" the refusal names argument 2, counted from
    // 1, and a.wav is not opened either.
    for (size_t i = 0; i < files.size() && !refused; ++i) {
        // An empty name would be taken for the current folder.
        if (files[i].empty()) {
            refused = EmptyArgument(static_cast<int>(i) + 1);
            continue;
        }
        wxFileName name(files[i]);
        // Done before the frame exists, as its constructor changes the current folder: started in
        // /music, a.wav becomes /music/a.wav.
        name.MakeAbsolute();
        paths.Add(name.GetFullPath());
    }
    // Made on the heap and not deleted here: the toolkit deletes a frame once it is destroyed.
    auto* frame = new StrandelFrame(nullptr, -1);
    // The window opens even after a refusal, which is added below the constructor's "Drag a file
    // here" line.
    if (refused)
        frame->LogAppend("\n\n" + refused->message + "\n");
    else if (!paths.empty())
        frame->OpenFiles(paths);
    return frame;
}
