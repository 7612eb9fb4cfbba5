/*
 * Drives the real window through its menus, its button and its dialogs, then checks the log, the
 * list of profiles and the files written, in places against what the command line prints for the
 * same recording. The fixture redirects the program, configuration and user data folders before a
 * test opens the frame. Reads and splits run on a worker, so Menu and ProcessAndWait return only
 * when it has ended and its events are delivered. Dialogs are then looked up by window name, where
 * null means that none is open. Shipped profiles lie in the program folder and the user's own in
 * the data folder, and saving may touch only the latter.
 */
#include "CliRunner.h"
#include "TestSupport.h"
#include "WindowSettings.h"
#include "WavBytes.h"
#include "core/AppPaths.h"
#include "run/ChannelRead.h"
#include "window/LevelsDialog.h"
#include "window/ProfileEditor.h"
#include "window/StrandelMain.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/choice.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {
// Samples in each channel of the level recordings; the levels test sets single ones up to index
// 20, so it must stay above that.
constexpr int kFrames = 2000;

// The real window beside a copy of the command line, with a program folder,
// a configuration folder and a user data folder of its own; its menus
// driven as a user would, its dialogs through their functions.
class ProfilesWindowTest : public CliTest
{
protected:
    // No frame is made here: tests call Open themselves, so that they can first write the profiles
    // and recordings the window is to find.
    ProfilesWindowTest()
    {
        SetExecutablePathForTesting(app / "drelmark");
        wxSetEnv("XDG_CONFIG_HOME", config.Path());
        ForgetWindowSettings();
        SetUserDataFolderForTesting(data.Path());
        WriteProfile("Band", "Kick, 1\nSnare, 2\n");
    }

    ~ProfilesWindowTest() override
    {
        // First of all, so that a worker still held in the read hook can go on and end while the
        // frame is being deleted.
        released = true;
        delete frame;
        // The hook set by the stop test captures this fixture, so it must be gone before the
        // fixture is.
        SetChannelReadHookForTesting(nullptr);
        Pump();
        SetUserDataFolderForTesting(wxString());
        SetExecutablePathForTesting(wxString());
        ForgetWindowSettings();
    }

    void Open() { frame = new StrandelFrame(nullptr, -1); }

    // With Open after it this stands for a restart of the program. The pointer is cleared so that
    // the destructor does not delete the frame twice.
    void Close()
    {
        delete frame;
        frame = nullptr;
        Pump();
    }

    wxString OwnProfiles() const { return data / "drelmark/Profiles"; }

    wxString LogText()
    {
        return dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName("ID_TX_STATUS", frame))
            ->GetValue();
    }

    wxChoice* ProfileChoice()
    {
        return dynamic_cast<wxChoice*>(wxWindow::FindWindowByName("ID_CH_PROFILE", frame));
    }

    // A failed ASSERT leaves only this function, and the test goes on. Setting the selection from
    // code sends no choice event, so the frame has to look at the control when it acts.
    void Choose(const wxString& profile)
    {
        ASSERT_TRUE(ProfileChoice()->SetStringSelection(profile)) << profile;
    }

    std::vector<wxString> ListedProfiles()
    {
        std::vector<wxString> names;
        for (unsigned i = 0; i < ProfileChoice()->GetCount(); ++i)
            names.push_back(ProfileChoice()->GetString(i));
        return names;
    }

    void Drop(const wxString& path) { frame->OpenFiles(wxArrayString(1, path)); }

    // Delivers posted events and idle work (the deletion of closed dialogs).
    void Pump()
    {
        // Handling one event can post another or leave work for idle time, hence several rounds;
        // the fixed number makes sure the loop ends.
        for (int i = 0; i < 5; ++i) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->ProcessIdle();
        }
    }

    // Until the frame's worker has ended; one that never ends fails the
    // test instead of hanging it.
    void WaitForWork()
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (frame->Running()) {
            if (std::chrono::steady_clock::now() > giveUp) {
                ADD_FAILURE() << "the work never ended";
                return;
            }
            // No main loop runs in a test, so what the worker posts is delivered only here.
            wxTheApp->ProcessPendingEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        Pump();
    }

    void Menu(long id)
    {
        // ProcessCommand passes over a greyed item without a word; the check makes that a failure
        // here and not a puzzling one later in the test.
        ASSERT_TRUE(frame->GetMenuBar()->IsEnabled(id));
        frame->ProcessCommand(id);
        WaitForWork();
    }

    // Searches all windows, not just the frame's children, and gives null for a missing window as
    // for one of another type. Tests use it both to get a dialog and to show that it has gone.
    template <typename Dialog> Dialog* Shown(const char* name)
    {
        return dynamic_cast<Dialog*>(wxWindow::FindWindowByName(name));
    }

    void ProcessAndWait()
    {
        auto* button = dynamic_cast<wxButton*>(wxWindow::FindWindowByName("ID_BT_PROCESS", frame));
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        // Runs the handler before it returns; the work it starts is waited for next.
        button->Command(click);
        WaitForWork();
    }

    // Members are made before the constructor's body, which needs their paths, and destroyed after
    // the destructor's, so the folders outlast the frame.
    TempFolder config;
    TempFolder data;
    StrandelFrame* frame = nullptr;
    // Shared with the worker thread, hence atomic: the read hook sets reached, and the test sets
    // released to let it go on.
    std::atomic<bool> reached{false};
    std::atomic<bool> released{false};
};

TEST_F(ProfilesWindowTest, AProfileMadeFromTrackNamesIsEditedThenSplitsTheRecording)
{
    // Tom is silent: the profile made from the names leaves it a comment.
    WriteLevelsWav(recordings / "Gig.wav", DistinctChannels(4, {3}, kFrames), SF_FORMAT_PCM_16,
                   IxmlTrackList({{1, "Kick"}, {2, "Snare"}, {3, "Tom"}, {4, "Bass"}}));
    const ProgramResult made = Cli({"--make-profile", "--report", "Gig.wav"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // Compared again after the save, to show that the program's own profiles are left untouched.
    const auto programFolder = FolderSnapshot(app / "Profiles");
    Open();
    Drop(recordings / "Gig.wav");
    Menu(StrandelFrame::ID_MENU_NEW_PROFILE);
    auto* editor = Shown<ProfileEditor>(ProfileEditor::kWindowName);
    ASSERT_NE(editor, nullptr) << LogText();
    EXPECT_EQ(editor->Text(), wxString::FromUTF8(made.out));
    // Four channels but three rows, as the silent Tom is only a comment. Rows count from 0, so row
    // 2 is Bass on channel 4, while the picker is asked by channel number from 1.
    ASSERT_EQ(editor->RowCount(), 3u);
    EXPECT_EQ(editor->RowName(2), "Bass");
    // The picker shows the names and the levels the read found.
    EXPECT_EQ(editor->PickerText(3), "3  Tom  -inf / -inf dBFS  silent");
    EXPECT_TRUE(editor->PickerText(1).StartsWith("1  Kick  -")) << editor->PickerText(1);

    // Each row is checked as it is typed, in the command line's words.
    const struct
    {
        const char* name;
        const char* channels;
        const char* problem;
    } typed[] = {
        {"Snare", "2 x", "not a remix specification: 2 x"},
        {"Sn/are", "2", "not a plain file name: Sn/are"},
        {"Snare, top", "2", "a profile line takes its name up to the first comma: Snare, top"},
        {"Snare", "1, 2",
         "a profile line takes its channels after the last comma; use a range "
         "(3-5): 1, 2"},
        // A channel the recording lacks, as a split of it says.
        {"Snare", "2 9", "Gig.wav has 4 channels, but Snare (2 9) takes channel 9"},
        {"Snare top", "2", ""},
    };
    // Each case overwrites the same row, so the last one, valid and without a problem, leaves
    // "Snare top, 2" for the save below.
    for (const auto& row : typed) {
        editor->TypeRow(1, row.name, row.channels);
        EXPECT_EQ(editor->RowProblem(1), row.problem) << row.name << ", " << row.channels;
    }
    // A row named twice keeps the profile from being saved, naming both.
    editor->AddRow();
    // File names are compared without regard to case, so KICK clashes with Kick. The message
    // counts rows from 1: index 3 is row 4.
    editor->TypeRow(3, "KICK", "3");
    EXPECT_FALSE(editor->Save());
    EXPECT_EQ(editor->Problem(), "Row 4: rows 1 and 4 both write KICK.wav");
    // The silent Tom taken back from the picker, as the stereo pair of 3 and 4.
    editor->TypeRow(3, wxString(), wxString());
    editor->PickChannels({3});
    // Still four: the pick filled the emptied row and added no fifth.
    ASSERT_EQ(editor->RowCount(), 4u);
    EXPECT_EQ(editor->RowName(3), "Tom");
    editor->TypeRow(3, "Tom and bass", "3 4");
    editor->SetProfileName("Gig rig");
    ASSERT_TRUE(editor->Save()) << editor->Problem();
    // A saved editor closes, but it is deleted only in idle work; without this the lookup below
    // could still find it.
    Pump();
    EXPECT_EQ(Shown<ProfileEditor>(ProfileEditor::kWindowName), nullptr);

    // Saved in the user's folder, in the usual form, its comments kept;
    // listed after the program's and chosen.
    const std::string saved = ReadTextFile(OwnProfiles() + "/Gig rig.txt");
    EXPECT_EQ(saved, "# channel 1\nKick, 1\n# channel 2\nSnare top, 2\n# channel 3\n"
                     "# silent: Tom = 3\n# channel 4\nBass, 4\nTom and bass, 3 4\n");
    EXPECT_EQ(FolderSnapshot(app / "Profiles"), programFolder);
    EXPECT_EQ(ListedProfiles(), (std::vector<wxString>{"Band", "Gig rig"}));
    EXPECT_EQ(ProfileChoice()->GetStringSelection(), "Gig rig");

    // The split takes it, in the window's SoX runs as on the command line.
    ProcessAndWait();
    ASSERT_TRUE(LogText().EndsWith("\nDone!\n")) << LogText();
    const WavContent input = ReadWav(recordings / "Gig.wav");
    const struct
    {
        const char* file;
        // Indexes from 0, where the profile counts channels from 1: "3 4" is {2, 3} here.
        std::vector<int> channels;
    } stems[] = {
        {"Kick.wav", {0}}, {"Snare top.wav", {1}}, {"Bass.wav", {3}}, {"Tom and bass.wav", {2, 3}}};
    for (const auto& stem : stems) {
        const WavContent written = ReadWav(recordings / stem.file);
        ASSERT_EQ(written.channels, static_cast<int>(stem.channels.size())) << stem.file;
        // Sample for sample, so a swapped channel or any change of level would show.
        for (size_t c = 0; c < stem.channels.size(); ++c)
            EXPECT_EQ(written.samples[c], input.samples[stem.channels[c]]) << stem.file;
    }
}

TEST_F(ProfilesWindowTest, EditingAShippedProfileSavesAnOwnCopyThatTakesItsPlace)
{
    WriteTestWav(recordings / "Gig.wav", 3, 500);
    const auto programFolder = FolderSnapshot(app / "Profiles");
    Open();
    // No recording: the editor opens at once, without a picker.
    Choose("Band");
    Menu(StrandelFrame::ID_MENU_EDIT_PROFILE);
    auto* editor = Shown<ProfileEditor>(ProfileEditor::kWindowName);
    ASSERT_NE(editor, nullptr);
    // The picker gets its channels from a recording, and none has been dropped yet.
    EXPECT_EQ(editor->PickerText(1), "");
    ASSERT_EQ(editor->RowCount(), 2u);
    editor->TypeRow(1, "Snare", "3");
    ASSERT_TRUE(editor->Save()) << editor->Problem();
    Pump();

    EXPECT_EQ(FolderSnapshot(app / "Profiles"), programFolder);
    EXPECT_EQ(ReadTextFile(OwnProfiles() + "/Band.txt"), "Kick, 1\nSnare, 3\n");
    // One Band, not two: the user's profile hides the shipped one of the same name.
    EXPECT_EQ(ListedProfiles(), (std::vector<wxString>{"Band"}));
    Drop(recordings / "Gig.wav");
    ProcessAndWait();
    ASSERT_TRUE(LogText().EndsWith("\nDone!\n")) << LogText();
    // Index 2 is channel 3, the number just typed. The shipped Band takes channel 2 for Snare, so
    // this shows which of the two was used.
    EXPECT_EQ(ReadWav(recordings / "Snare.wav").samples[0],
              ReadWav(recordings / "Gig.wav").samples[2]);

    // Found again after a restart.
    Close();
    Open();
    EXPECT_EQ(ListedProfiles(), (std::vector<wxString>{"Band"}));

    // A profile made anew never replaces one of the user's.
    Drop(recordings / "Gig.wav");
    Menu(StrandelFrame::ID_MENU_NEW_PROFILE);
    editor = Shown<ProfileEditor>(ProfileEditor::kWindowName);
    ASSERT_NE(editor, nullptr);
    editor->SetProfileName("Band");
    // The name decides nothing by itself: the same Band could be saved when it was opened for
    // editing, but not from a profile made anew.
    EXPECT_FALSE(editor->Save());
    EXPECT_EQ(editor->Problem(), "you have a profile named Band already; choose another name");
    EXPECT_EQ(ReadTextFile(OwnProfiles() + "/Band.txt"), "Kick, 1\nSnare, 3\n");
    // A refused save leaves the editor open, so the test has to close it.
    editor->Destroy();
}

TEST_F(ProfilesWindowTest, ImportChecksTheFileFirstAndNamesTheLine)
{
    TempFolder elsewhere;
    const struct
    {
        const char* file;
        std::string text;
        const char* logged; // after "Cannot import PATH: "; empty: imported
    } cases[] = {
        {"Friday.txt", "# Friday\nKick, 1\nShow, Friday show\n",
         "Friday.txt:3: not a remix specification: Friday show"},
        {"Notes.txt", "just some notes\n",
         "Notes.txt: no entries: no line holds a name, a comma and remix arguments"},
        {"Twice.txt", "Kick, 1\nkick, 2\n", "Twice.txt:1 and Twice.txt:2 both write kick.wav"},
        {"Hidden.txt", "Kick, 1\n.Snare, 2\n", "Hidden.txt:2: not a plain file name: .Snare"},
        {"Rig.txt", "Kick, 1\nKeys, 3 4\n", ""},
        {"Band.txt", "Kick, 2\n", ""},
    };
    Open();
    // All cases run in one window and leave their files behind: the list checked after the loop
    // holds what the last two imported.
    for (const auto& item : cases) {
        SCOPED_TRACE(item.file);
        const wxString path = elsewhere / item.file;
        WriteTextFile(path, item.text);
        // Emptied each time so that the whole log can be compared with the one message expected.
        frame->LogReplace(wxString());
        const std::optional<Refusal> refused = frame->ImportProfile(path);
        if (*item.logged) {
            ASSERT_TRUE(refused);
            EXPECT_EQ(LogText(), "\n\nCannot import " + path + ": " + item.logged + "\n");
            // The check comes before the copy, so a refused file leaves nothing in the user's
            // folder.
            EXPECT_FALSE(FileExists(OwnProfiles() + "/" + item.file));
        } else {
            EXPECT_FALSE(refused) << LogText();
            // Copied as it is, not written anew in the editor's form.
            EXPECT_EQ(ReadTextFile(OwnProfiles() + "/" + item.file), item.text);
        }
    }
    // Listed at once, after the program's; Band is the user's now.
    EXPECT_EQ(ListedProfiles(), (std::vector<wxString>{"Band", "Rig"}));
    // The profile imported last is the one chosen. Band could be imported because only the program
    // had one of that name.
    EXPECT_EQ(ProfileChoice()->GetStringSelection(), "Band");
    // The user's own profile is not overwritten by a second import.
    WriteTextFile(elsewhere / "Rig.txt", "Other, 1\n");
    EXPECT_TRUE(frame->ImportProfile(elsewhere / "Rig.txt"));
    EXPECT_EQ(ReadTextFile(OwnProfiles() + "/Rig.txt"), "Kick, 1\nKeys, 3 4\n");
}

// The report's table, channel by channel: name, peak, RMS, clipped, silent.
std::vector<ShownLevels> ReportedLevels(const std::string& report)
{
    std::vector<ShownLevels> levels;
    // With nothing but white space as separators the tokenizer skips empty tokens, so an empty
    // line never gets as far as Last() below, which needs a word.
    wxStringTokenizer lines(wxString::FromUTF8(report), "\n");
    bool inTable = false;
    while (lines.HasMoreTokens()) {
        const wxString line = lines.GetNextToken();
        // The heading itself holds no figures; rows are read from the line after it up to the one
        // that starts with "  Profile".
        if (line.StartsWith("  Channel  Name")) {
            inTable = true;
            continue;
        }
        if (line.StartsWith("  Profile"))
            break;
        if (!inTable)
            continue;
        // Read from the end, since a name may hold blanks. "3 Tom 3 -inf -inf 0 silent" loses its
        // last word and leaves six: clipped is word 5, RMS word 4, peak word 3, and words 1 and 2
        // make the name.
        wxArrayString words = wxStringTokenize(line, " ");
        ShownLevels channel;
        channel.silent = words.Last() == "silent";
        if (channel.silent)
            words.RemoveAt(words.size() - 1);
        words.Last().ToLongLong(&channel.clipped);
        channel.rms = words[words.size() - 2];
        channel.peak = words[words.size() - 3];
        // Stops before the three figures; a row of only four words has no name and leaves it
        // empty.
        for (size_t w = 1; w + 3 < words.size(); ++w)
            channel.name += (w > 1 ? " " : "") + words[w];
        levels.push_back(channel);
    }
    return levels;
}

TEST_F(ProfilesWindowTest, LevelsViewShowsTheFiguresOfTheReport)
{
    // Channel 2 clips; 3 holds nothing, 4 one least step of 16 bits, below
    // the silence level: both silent.
    std::vector<std::vector<double>> first = DistinctChannels(4, {3, 4}, kFrames);
    // Copied before the samples below are set, so the two parts differ and figures taken from one
    // file alone would not match those of the whole set.
    std::vector<std::vector<double>> second = first;
    first[1][10] = 1.0;
    first[1][20] = -1.0;
    second[0][5] = 0.5;
    // One step of 16 bits is 256 steps of the 24 used here. Its level is 20 log10(1/32768), the
    // -90.3 expected below; the first part alone would give -inf for this channel.
    second[3][9] = -1.0 / 32768;
    const std::string names = IxmlTrackList({{1, "Kick"}, {2, "Snare"}, {3, "Tom 3"}});
    WriteLevelsWav(recordings / "Gig_1.wav", first, SF_FORMAT_PCM_24, names);
    WriteLevelsWav(recordings / "Gig_2.wav", second, SF_FORMAT_PCM_24, names);
    WriteProfile("Toms", "Kick, 1\nTom 3, 3\nToms, 3 4\nGap, 0\n");
    const ProgramResult report = Cli({"--report", "--profile", "Toms", "Gig_1.wav"});
    ASSERT_EQ(report.exitCode, 0) << report.err;
    const std::vector<ShownLevels> expected = ReportedLevels(report.out);
    ASSERT_EQ(expected.size(), 4u) << report.out;

    Open();
    // The other part than the one given to the command line: either one stands for the whole set.
    Drop(recordings / "Gig_2.wav");
    Choose("Toms");
    Menu(StrandelFrame::ID_MENU_CHANNEL_LEVELS);
    auto* view = Shown<LevelsDialog>(LevelsDialog::kWindowName);
    ASSERT_NE(view, nullptr) << LogText();
    ASSERT_EQ(view->ChannelCount(), 4u);
    for (size_t c = 0; c < expected.size(); ++c) {
        SCOPED_TRACE(c + 1);
        EXPECT_EQ(view->Shown(c).name, expected[c].name);
        EXPECT_EQ(view->Shown(c).peak, expected[c].peak);
        EXPECT_EQ(view->Shown(c).rms, expected[c].rms);
        EXPECT_EQ(view->Shown(c).clipped, expected[c].clipped);
        EXPECT_EQ(view->Shown(c).silent, expected[c].silent);
    }
    // Equal figures alone could also mean that both sides found nothing, so some are checked for
    // what the samples must give.
    EXPECT_TRUE(view->Shown(1).clipped > 0);
    EXPECT_TRUE(view->Shown(2).silent);
    EXPECT_EQ(view->Shown(3).peak, "-90.3");
    // Kick is not listed because channel 1 sounds. Gap is, though no silent channel is to blame: 0
    // takes no channel at all.
    EXPECT_EQ(view->SilentEntries(), "  Profile Toms: entries that take silent channels only\n"
                                     "    Tom 3 (3): channel 3 is silent\n"
                                     "    Toms (3 4): channels 3 and 4 are silent\n"
                                     "    Gap (0): it takes no channel");
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "Channels read");
    view->Destroy();
}

TEST_F(ProfilesWindowTest, AReadOfTheChannelsStopsAndLeavesTheWindowAsItWas)
{
    // Two parts of 4.8 MB: the read reports its first share within the first.
    WriteTestWav(recordings / "Gig_1.wav", 4, 600000, 1);
    WriteTestWav(recordings / "Gig_2.wav", 4, 600000, 2);
    const auto before = FolderSnapshot(recordings.Path());
    // Runs on the worker. The exchange lets only the first call of a round wait; later ones return
    // at once, so the read can end after its release.
    SetChannelReadHookForTesting([this] {
        if (reached.exchange(true))
            return;
        while (!released)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    Open();
    Drop(recordings / "Gig_1.wav");
    for (const long menu :
         {StrandelFrame::ID_MENU_CHANNEL_LEVELS, StrandelFrame::ID_MENU_NEW_PROFILE}) {
        // Reset before the command, or the second round would take the flags of the first and the
        // read would not be held.
        reached = false;
        released = false;
        frame->ProcessCommand(menu);
        while (!reached)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Certain and not a matter of timing, as the worker stays in the hook until released is
        // set.
        EXPECT_TRUE(frame->Running());
        // Everything but Stop waits for the read.
        wxMenuBar* bar = frame->GetMenuBar();
        EXPECT_TRUE(bar->IsEnabled(wxID_STOP));
        EXPECT_FALSE(bar->IsEnabled(StrandelFrame::ID_MENU_CHANNEL_LEVELS));
        EXPECT_FALSE(bar->IsEnabled(StrandelFrame::ID_MENU_EDIT_PROFILE));
        EXPECT_FALSE(wxWindow::FindWindowByName("ID_BT_PROCESS", frame)->IsEnabled());
        // Stop is asked for while the read is still held, so the worker finds the request when it
        // goes on and cannot finish first.
        frame->ProcessCommand(wxID_STOP);
        released = true;
        WaitForWork();
        EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "Stopped");
        EXPECT_TRUE(bar->IsEnabled(StrandelFrame::ID_MENU_CHANNEL_LEVELS));
        EXPECT_FALSE(bar->IsEnabled(wxID_STOP));
        EXPECT_EQ(Shown<LevelsDialog>(LevelsDialog::kWindowName), nullptr);
        EXPECT_EQ(Shown<ProfileEditor>(ProfileEditor::kWindowName), nullptr);
    }
    EXPECT_EQ(FolderSnapshot(recordings.Path()), before);
    // A stopped read does not even make the folder for the user's profiles.
    EXPECT_FALSE(wxFileName::DirExists(OwnProfiles()));
}

TEST_F(ProfilesWindowTest, NoRecordingNoRead)
{
    Open();
    // Menu fails on a greyed item, so this also shows that the command stays enabled without a
    // recording and answers in the log.
    Menu(StrandelFrame::ID_MENU_CHANNEL_LEVELS);
    EXPECT_TRUE(LogText().EndsWith("Drop a recording onto the log first: its channels are read "
                                   "from it\n"))
        << LogText();
    EXPECT_EQ(Shown<LevelsDialog>(LevelsDialog::kWindowName), nullptr);
}

TEST_F(ProfilesWindowTest, OutputOptionsAreGreyedWithoutOnePassAndRemembered)
{
    Open();
    wxMenuBar* bar = frame->GetMenuBar();
    EXPECT_FALSE(bar->IsEnabled(StrandelFrame::ID_MENU_FLAC_STEMS));
    EXPECT_FALSE(bar->IsEnabled(StrandelFrame::ID_MENU_SKIP_SILENT));
    EXPECT_EQ(bar->GetHelpString(StrandelFrame::ID_MENU_FLAC_STEMS),
              "Needs Options > Split in one pass");
    EXPECT_TRUE(bar->IsChecked(StrandelFrame::FlacLevelId(5)));
    // ProcessCommand turns a checkable item over as a click does, so sending the same command
    // twice would switch it off again.
    frame->ProcessCommand(StrandelFrame::ID_MENU_ONE_PASS);
    EXPECT_TRUE(bar->IsEnabled(StrandelFrame::ID_MENU_FLAC_STEMS));
    // The level needs two things, one pass and FLAC stems; only the first is on so far.
    EXPECT_FALSE(bar->IsEnabled(StrandelFrame::FlacLevelId(8)));
    frame->ProcessCommand(StrandelFrame::ID_MENU_FLAC_STEMS);
    EXPECT_TRUE(bar->IsEnabled(StrandelFrame::FlacLevelId(8)));
    frame->ProcessCommand(StrandelFrame::FlacLevelId(8));
    frame->ProcessCommand(StrandelFrame::ID_MENU_SKIP_SILENT);

    // A second frame reads the same store.
    Close();
    Open();
    // The menu bar went with the first frame, so the old pointer must not be used any more.
    bar = frame->GetMenuBar();
    EXPECT_TRUE(bar->IsChecked(StrandelFrame::ID_MENU_FLAC_STEMS));
    EXPECT_TRUE(bar->IsChecked(StrandelFrame::FlacLevelId(8)));
    EXPECT_FALSE(bar->IsChecked(StrandelFrame::FlacLevelId(5)));
    EXPECT_TRUE(bar->IsChecked(StrandelFrame::ID_MENU_SKIP_SILENT));
    // Enabled at once only because the choice of one pass was remembered as well.
    EXPECT_TRUE(bar->IsEnabled(StrandelFrame::ID_MENU_SKIP_SILENT));
}

TEST_F(ProfilesWindowTest, OnePassWritesFlacAndSkipsSilentEntriesWhenChosen)
{
    WriteLevelsWav(recordings / "Gig_1.wav", DistinctChannels(4, {3}, kFrames), SF_FORMAT_PCM_16);
    WriteLevelsWav(recordings / "Gig_2.wav", DistinctChannels(4, {3}, kFrames), SF_FORMAT_PCM_16);
    WriteProfile("Band", "Kick, 1\nTom, 3\nKeys, 2 4\n");
    Open();
    // One pass is still off, so both items are greyed and these commands change nothing. That is
    // why the same two commands further down switch the options on and not off.
    frame->ProcessCommand(StrandelFrame::ID_MENU_FLAC_STEMS);
    frame->ProcessCommand(StrandelFrame::ID_MENU_SKIP_SILENT);
    Drop(recordings / "Gig_1.wav");

    // Greyed options do nothing: SoX writes WAV files of every entry.
    ProcessAndWait();
    ASSERT_TRUE(LogText().EndsWith("\nDone!\n")) << LogText();
    for (const char* file : {"Kick.wav", "Tom.wav", "Keys.wav"})
        EXPECT_TRUE(FileExists(recordings / file)) << file;
    // Taken away so that the list of files at the end shows only what the second run wrote.
    for (const char* file : {"Kick.wav", "Tom.wav", "Keys.wav"})
        ASSERT_TRUE(wxRemoveFile(recordings / file));

    frame->ProcessCommand(StrandelFrame::ID_MENU_ONE_PASS);
    frame->ProcessCommand(StrandelFrame::ID_MENU_FLAC_STEMS);
    frame->ProcessCommand(StrandelFrame::ID_MENU_SKIP_SILENT);
    ASSERT_TRUE(frame->GetMenuBar()->IsChecked(StrandelFrame::ID_MENU_FLAC_STEMS));
    Drop(recordings / "Gig_1.wav");
    ProcessAndWait();
    ASSERT_TRUE(LogText().EndsWith("\nDone!\n")) << LogText();
    EXPECT_TRUE(LogText().Contains("\nskipped Tom (3): channel 3 is silent\n")) << LogText();
    // Tom is missing because channel 3 is silent in both parts, and with FLAC chosen no WAV stems
    // are written beside the others.
    EXPECT_EQ(FileNamesIn(recordings.Path()),
              (std::vector<wxString>{"Gig_1.wav", "Gig_2.wav", "Keys.flac", "Kick.flac"}));
    const WavContent first = ReadWav(recordings / "Gig_1.wav");
    const WavContent second = ReadWav(recordings / "Gig_2.wav");
    const WavContent keys = ReadWav(recordings / "Keys.flac");
    ASSERT_EQ(keys.channels, 2);
    // Keys takes channels 2 and 4, so its second channel is index 3 of the recording, with the
    // parts one after the other. FLAC loses nothing, so the samples must be equal.
    std::vector<int> joined = first.samples[3];
    joined.insert(joined.end(), second.samples[3].begin(), second.samples[3].end());
    EXPECT_EQ(keys.samples[1], joined);
}

TEST_F(ProfilesWindowTest, AFolderRunSkipsTheSilentEntriesOfEachSetOnItsOwn)
{
    // Two desk sessions: Early's channel 3 is silent, Late's 2 and 4. Each
    // set leaves out its own silent entries and keeps the others'.
    MakeFolder(recordings / "Early");
    MakeFolder(recordings / "Late");
    WriteLevelsWav(recordings / "Early/00000001.WAV", DistinctChannels(4, {3}, kFrames),
                   SF_FORMAT_PCM_16);
    WriteLevelsWav(recordings / "Late/00000001.WAV", DistinctChannels(4, {2, 4}, kFrames),
                   SF_FORMAT_PCM_16);
    // One profile for both sets: Early must lose Tom, and Late must lose Keys, as both of its
    // channels are silent there.
    WriteProfile("Band", "Kick, 1\nTom, 3\nKeys, 2 4\n");
    Open();
    frame->ProcessCommand(StrandelFrame::ID_MENU_ONE_PASS);
    frame->ProcessCommand(StrandelFrame::ID_MENU_SKIP_SILENT);
    frame->OpenFolder(recordings.Path());
    ProcessAndWait();
    const wxString log = LogText();
    ASSERT_TRUE(log.EndsWith("\nDone!\n")) << log;
    EXPECT_TRUE(log.Contains("\nskipped Tom (3): channel 3 is silent\n")) << log;
    EXPECT_TRUE(log.Contains("\nskipped Keys (2 4): channels 2 and 4 are silent\n")) << log;
    // Keys is here and Tom in the other folder, so what was found silent in one set has not been
    // carried over to the next. Both recordings have the same file name and are told apart by
    // their folder alone.
    EXPECT_EQ(FileNamesIn(recordings / "Early"),
              (std::vector<wxString>{"00000001.WAV", "Keys.wav", "Kick.wav"}));
    EXPECT_EQ(FileNamesIn(recordings / "Late"),
              (std::vector<wxString>{"00000001.WAV", "Kick.wav", "Tom.wav"}));
    // Tom must come from Late's own channel 3, index 2, which is silent in Early.
    EXPECT_EQ(ReadWav(recordings / "Late/Tom.wav").samples[0],
              ReadWav(recordings / "Late/00000001.WAV").samples[2]);
}
} // namespace
