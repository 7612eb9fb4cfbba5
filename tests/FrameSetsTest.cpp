/*
 * Drives a real StrandelFrame through what a user does with recordings split into parts: opening
 * folders, dropping files, pressing the process button, stopping a run and choosing where outputs
 * go. The tests write small four-channel WAV files into temporary folders, open the window, let it
 * work, then compare the log, the status bar and the files on disk with what the parts hold. A run
 * can outlast the button press, so the fixture pumps queued events until the window reports that
 * it has stopped running; results are read after that. The executable path, the folder shower and
 * the advance hook live outside the window, so they are set up ahead of the work and put back by
 * the fixture's destructor once the window is gone.
 */
#include "TestSupport.h"
#include "WindowSettings.h"
#include "WavBytes.h"
#include "core/AppPaths.h"
#include "run/BuiltinRun.h"
#include "window/RunSummary.h"
#include "window/StrandelMain.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/statusbr.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {
// The real window, with a program folder and a configuration folder of its
// own, taking sets and folders as recorders and desks name them. Nothing
// starts a file manager: the folder the window would show is kept.
class FrameSetsTest : public testing::Test
{
protected:
    // Must leave the profile, the settings file and the paths ready before Open, since the window
    // looks them up as it starts. Band.txt asks for two stems, Kick from channel 1 and Keys from
    // channels 3 and 4, so a recording split in full gives one mono and one stereo file.
    FrameSetsTest()
    {
        MakeFolder(app / "Profiles");
        WriteTextFile(app / "Profiles/Band.txt", "Kick, 1\nKeys, 3 4\n");
        WriteTextFile(app / "drelmark.ini", "SoxDirectory=\n");
        SetExecutablePathForTesting(app / "drelmark");
        wxSetEnv("XDG_CONFIG_HOME", config.Path());
        ForgetWindowSettings();
        // The lambda holds a pointer to this fixture, so it has to be taken out again before shown
        // is destroyed.
        SetFolderShowerForTesting([this](const wxString& folder) {
            shown.push_back(folder);
            return true;
        });
    }

    ~FrameSetsTest() override
    {
        // Comes first because a test that ended early on a failed ASSERT may leave the run waiting
        // in the hook; this lets it go before the window is deleted and the hook, which reads
        // members of this fixture, is removed.
        released = true;
        delete frame;
        SetAdvanceHookForTesting(nullptr);
        SetFolderShowerForTesting(nullptr);
        SetExecutablePathForTesting(wxString());
        ForgetWindowSettings();
    }

    // Overwrites the pointer without deleting what it held, so a second window needs Close first.
    void Open() { frame = new StrandelFrame(nullptr, -1); }

    // Deletes at once instead of asking for a deferred Destroy, so the old window has finished its
    // teardown before the next Open. The null keeps the destructor from deleting it twice.
    void Close()
    {
        delete frame;
        frame = nullptr;
    }

    // The menu command flips a check item, so sending it while the option is on would turn it off;
    // hence the look at the current state.
    void TurnOnOnePass()
    {
        if (!frame->GetMenuBar()->IsChecked(StrandelFrame::ID_MENU_ONE_PASS))
            frame->ProcessCommand(StrandelFrame::ID_MENU_ONE_PASS);
    }

    // A missing window and a control of another class both come back as null. EXPECT records the
    // failure but does not stop the caller, which still receives the null.
    template <typename Control> Control* Find(const char* name)
    {
        auto* control = dynamic_cast<Control*>(wxWindow::FindWindowByName(name, frame));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }

    wxString LogText() { return Find<wxTextCtrl>("ID_TX_STATUS")->GetValue(); }
    wxString Status() { return frame->GetStatusBar()->GetStatusText(0); }
    // Both fields of the status bar show their whole text at the window's
    // size.
    void ExpectStatusFits()
    {
        // The field widths can be relied on once the window has been laid out, so it is shown and
        // its waiting events are handled before measuring.
        frame->Show();
        wxTheApp->Yield();
        wxStatusBar* bar = frame->GetStatusBar();
        for (int field = 0; field < 2; ++field) {
            wxRect rect;
            ASSERT_TRUE(bar->GetFieldRect(field, rect));
            const wxString text = bar->GetStatusText(field);
            // The border counts on both sides: with a border of 2, a text 100 pixels wide needs a
            // field of at least 104.
            EXPECT_LE(bar->GetTextExtent(text).x + 2 * bar->GetBorderX(), rect.width) << text;
        }
    }

    void ChoosePrefix(const char* radio) { Find<wxRadioButton>(radio)->SetValue(true); }

    // Calls the text box's drop target directly, as the end of a real drag would. The ASSERT
    // leaves this helper alone, not the test that called it.
    void Drop(const wxString& path)
    {
        auto* target = dynamic_cast<DnDFile*>(Find<wxTextCtrl>("ID_TX_STATUS")->GetDropTarget());
        ASSERT_NE(target, nullptr);
        EXPECT_TRUE(target->OnDropFiles(3, 4, wxArrayString(1, path)));
    }

    // Builds the button event by hand and has it handled before returning. By then the run has
    // been started or refused, but a started one may still be going, so tests that need the result
    // use Process.
    void ClickProcess()
    {
        auto* button = Find<wxButton>("ID_BT_PROCESS");
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->Command(click);
    }

    // Presses "Process!" and waits for the run to end.
    void Process()
    {
        // When the press starts nothing, Running is already false and the wait returns at once, so
        // refusals can be tested the same way.
        ClickProcess();
        WaitForTheRun();
    }

    // Delivers what the run posts until it has ended.
    void WaitForTheRun()
    {
        // A steady clock is not moved by changes to the system time, so the two minutes are real
        // waiting time.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (frame->Running()) {
            if (std::chrono::steady_clock::now() > giveUp) {
                ADD_FAILURE() << "the run never ended";
                return;
            }
            // No main event loop runs under the test, so queued events would stay undelivered
            // without this call. The short sleep after it keeps the loop from taking up a whole
            // processor core.
            wxTheApp->ProcessPendingEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Members are destroyed after the destructor's body, so these folders are still there while
    // the window is being deleted.
    TempFolder app;
    TempFolder config;
    TempFolder recordings;
    // Owned by the fixture; null before Open and after Close.
    StrandelFrame* frame = nullptr;
    std::vector<wxString> shown;
    // A run held at its first share of work until released.
    std::atomic<bool> reached{false};
    // Both flags are atomic because the test's thread and the thread on which the run calls the
    // hook use them at the same time.
    std::atomic<bool> released{false};
};

// The stem carries channel of each part, the parts of the given lengths one
// after the other.
void ExpectJoined(const wxString& stem, int channel, const std::vector<int>& partFrames)
{
    // Compares the first channel of the stem with samples computed anew from channel, part and
    // frame. For a stereo stem such as Keys that means channel 3 is checked here and channel 4 is
    // not.
    const WavContent content = ReadWav(stem);
    ASSERT_FALSE(content.samples.empty()) << stem;
    const std::vector<int>& samples = content.samples[0];
    // Counts through the whole stem while frame starts again at 0 in each part. With lengths 250
    // and 150, position 250 must hold frame 0 of part 2, and at ends at 400.
    size_t at = 0;
    for (size_t part = 0; part < partFrames.size(); ++part) {
        for (int frame = 0; frame < partFrames[part]; ++frame, ++at) {
            ASSERT_LT(at, samples.size()) << stem;
            ASSERT_EQ(samples[at], TestSample(channel, static_cast<int>(part) + 1, frame))
                << stem << " frame " << at;
        }
    }
    // Catches a stem that is too long, which the loop above cannot see since it stops after the
    // expected frames.
    EXPECT_EQ(samples.size(), at) << stem;
}

// A desk's card: two session folders of digit-named chunks, and a set the
// recorder numbered with zeros in the card's root.
struct Card
{
    // Writes the chunks with their numbers as the last argument, the same numbers ExpectJoined
    // works out as index plus one. Gig adds up to 400 frames, SHOW_A to 1160 and SHOW_B to 420.
    explicit Card(const wxString& root) : folder(root)
    {
        MakeFolder(folder + "/SHOW_A");
        MakeFolder(folder + "/SHOW_B");
        for (int chunk = 1; chunk <= 3; ++chunk)
            WriteTestWav(folder + wxString::Format("/SHOW_A/0000000%d.WAV", chunk), 4,
                         showA[chunk - 1], chunk);
        for (int chunk = 1; chunk <= 2; ++chunk)
            WriteTestWav(folder + wxString::Format("/SHOW_B/0000000%d.WAV", chunk), 4,
                         showB[chunk - 1], chunk);
        WriteTestWav(folder + "/Gig_01.wav", 4, 250, 1);
        WriteTestWav(folder + "/Gig_02.wav", 4, 150, 2);
    }

    wxString folder;
    // Default initializers run before the constructor's body, which already reads both lists to
    // size the chunks.
    std::vector<int> showA{480, 480, 200};
    std::vector<int> showB{300, 120};
};

// Covers the whole path from listing to stems. Digit-named chunks carry no name of their own, so
// with the file name prefix their stems are called after the folder, as in SHOW_A_Kick.wav, while
// Gig_01.wav and Gig_02.wav give Gig_Kick.wav.
TEST_F(FrameSetsTest, ACardOpenedIsListedAndEverySetSplitInOneRun)
{
    const Card card(recordings.Path());
    Open();
    ChoosePrefix("ID_RADIOBUTTON2");
    frame->OpenFolder(card.folder);
    // 48 kHz: 480 frames are 0.01 s, shown as whole seconds.
    EXPECT_EQ(LogText(),
              "Folder: " + card.folder +
                  Native("\n3 recording(s) found\n"
                         "\nGig: 2 part(s), 0:00\n  Gig_01.wav  0:00\n  Gig_02.wav  0:00\n"
                         "\nSHOW_A: 3 part(s), 0:00\n  SHOW_A/00000001.WAV  0:00\n"
                         "  SHOW_A/00000002.WAV  0:00\n  SHOW_A/00000003.WAV  0:00\n"
                         "\nSHOW_B: 2 part(s), 0:00\n  SHOW_B/00000001.WAV  0:00\n"
                         "  SHOW_B/00000002.WAV  0:00\n"
                         "\n\"Process!\" splits them all in one pass\n"));
    // Nothing has been written yet, so there is no output to show; the same item must be enabled
    // after the run.
    EXPECT_FALSE(frame->GetMenuBar()->IsEnabled(StrandelFrame::ID_MENU_SHOW_OUTPUT));

    Process();
    const wxString log = LogText();
    EXPECT_TRUE(
        log.EndsWith("\nStarting Demuxing\nSHOW_B (1)->SHOW_B_Kick\nSHOW_B (3 4)->SHOW_B_Keys\n"
                     "\nDone!\n"))
        << log;
    // Looks up the heading of each set anywhere in the log, with the set's first file and its
    // number of parts, so this check does not depend on the order of the sets.
    for (const char* set : {"Gig_01.wav\n2 file(s)", "SHOW_A/00000001.WAV\n3 file(s)",
                            "SHOW_B/00000001.WAV\n2 file(s)"})
        EXPECT_NE(
            log.find("\nNew File: " + card.folder + Native(wxString("/") + set) + " in set\n"),
            wxString::npos)
            << set;

    ExpectJoined(card.folder + "/Gig_Kick.wav", 1, {250, 150});
    ExpectJoined(card.folder + "/SHOW_A/SHOW_A_Kick.wav", 1, card.showA);
    ExpectJoined(card.folder + "/SHOW_A/SHOW_A_Keys.wav", 3, card.showA);
    ExpectJoined(card.folder + "/SHOW_B/SHOW_B_Kick.wav", 1, card.showB);
    // An exact list, so a leftover temporary file fails the test as surely as a missing stem.
    EXPECT_EQ(FileNamesIn(card.folder + "/SHOW_B"),
              (std::vector<wxString>{"00000001.WAV", "00000002.WAV", "SHOW_B_Keys.wav",
                                     "SHOW_B_Kick.wav"}));

    // Three sets times the two lines of the profile make six stems.
    EXPECT_TRUE(Status().StartsWith("3 recordings: 6 stems, ")) << Status();
    EXPECT_TRUE(Status().Contains(" kB, in ")) << Status();
    ExpectStatusFits();
    ASSERT_TRUE(frame->GetMenuBar()->IsEnabled(StrandelFrame::ID_MENU_SHOW_OUTPUT));
    frame->ProcessCommand(StrandelFrame::ID_MENU_SHOW_OUTPUT);
    // The stems lie in three folders, the root, SHOW_A and SHOW_B, yet one folder is shown: the
    // one that was opened.
    EXPECT_EQ(shown, std::vector<wxString>{card.folder});
}

TEST_F(FrameSetsTest, StopInTheFirstSetOfAFolderLeavesTheOthersUnsplit)
{
    // Chunks of 2.4 MB: the pass reports its first share within the first.
    for (const char* session : {"SHOW_A", "SHOW_B"}) {
        MakeFolder(recordings / session);
        for (int chunk = 1; chunk <= 2; ++chunk)
            WriteTestWav(recordings / session + wxString::Format("/0000000%d.WAV", chunk), 4,
                         300000, chunk);
    }
    // Taken before the window touches anything. Equal snapshots at the end mean that the
    // half-written stems of SHOW_A are gone and that SHOW_B gained no file.
    const auto beforeA = FolderSnapshot(recordings / "SHOW_A");
    const auto beforeB = FolderSnapshot(recordings / "SHOW_B");
    // Holds the run at a known point, so the test does not depend on how fast the machine splits.
    SetAdvanceHookForTesting([this] {
        // The exchange returns the old value: false on the first call, which goes on to wait, and
        // true on later calls, which return immediately.
        if (reached.exchange(true))
            return;
        while (!released)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    Open();
    frame->OpenFolder(recordings.Path());
    ClickProcess();
    // Has to be an ASSERT: had no run started, the hook would not be called and the wait for
    // reached below would not end.
    ASSERT_TRUE(frame->Running()) << LogText();
    while (!reached)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The run is held in the hook at this moment, so the menu is examined while the window is
    // certainly busy.
    EXPECT_FALSE(frame->GetMenuBar()->IsEnabled(StrandelFrame::ID_MENU_OPEN_FOLDER));
    // The stop is requested before the hook lets go. The other way round, the run might get
    // through the first set before hearing of it.
    frame->ProcessCommand(wxID_STOP);
    released = true;
    WaitForTheRun();

    EXPECT_TRUE(LogText().EndsWith("\nStopped: unfinished files removed\n")) << LogText();
    EXPECT_FALSE(LogText().Contains(Native("SHOW_B/00000001.WAV\n2 file(s)"))) << LogText();
    EXPECT_EQ(Status(), "Stopped");
    EXPECT_EQ(FolderSnapshot(recordings / "SHOW_A"), beforeA);
    EXPECT_EQ(FolderSnapshot(recordings / "SHOW_B"), beforeB);
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(StrandelFrame::ID_MENU_OPEN_FOLDER));
}

// Take_1 and Take_3 leave a gap at 2. Gig and both sessions are complete, yet they must stay
// unsplit too, because a folder is taken as a whole or not at all.
TEST_F(FrameSetsTest, AFolderWithASetThatCannotBeSplitIsNotSplitAtAll)
{
    const Card card(recordings.Path());
    WriteTestWav(card.folder + "/Take_1.wav", 4, 100, 1);
    WriteTestWav(card.folder + "/Take_3.wav", 4, 100, 3);
    const auto before = FolderSnapshot(card.folder);
    Open();
    frame->OpenFolder(card.folder);
    const wxString missing = card.folder + Native("/") +
                             "Take_2.wav is missing: the parts go from Take_1.wav "
                             "to Take_3.wav";
    EXPECT_TRUE(LogText().EndsWith("\n\n" + missing +
                                   " - aborting!\n\nNothing in this folder is split while one "
                                   "of its sets cannot be: move the files named into a folder of "
                                   "their own\n"))
        << LogText();
    // Kept so that the next check shows exactly what pressing the button adds: the reason once
    // more, without the advice about moving files.
    const wxString log = LogText();
    Process();
    EXPECT_EQ(LogText(), log + "\n\n" + missing + " - aborting!");
    EXPECT_EQ(FolderSnapshot(card.folder), before);
    // Three files are the three chunks, so no stem was written beside them.
    EXPECT_EQ(FileNamesIn(card.folder + "/SHOW_A").size(), 3u);

    TempFolder empty;
    // The expected text starts afresh with the new folder, so opening a folder replaces the log of
    // the one before.
    frame->OpenFolder(empty.Path());
    EXPECT_EQ(LogText(), "Folder: " + empty.Path() + "\n0 recording(s) found\n\n\n" + empty.Path() +
                             ": holds no WAV recording - aborting!");
}

// A session's folder opened from the menu, dropped with Split in one pass
// on, or one of its chunks dropped then: the whole session each time.
struct SessionOpening
{
    // Also passed to CaseName for the name of the case, so two rows must not share a description.
    const char* description;
    // Performs the opening itself, given the window and the path of the session's folder.
    std::function<void(StrandelFrame& frame, const wxString& session)> open;
    bool onePass;
};

// GoogleTest finds this through the namespace of its argument, so it has to stay beside the type;
// without it a failing case would be printed as raw bytes.
void PrintTo(const SessionOpening& opening, std::ostream* out)
{
    *out << opening.description;
}

class SessionOpeningTest : public FrameSetsTest, public testing::WithParamInterface<SessionOpening>
{
};

TEST_P(SessionOpeningTest, JoinsTheChunksInOrder)
{
    const std::vector<int> chunks{700, 500, 90};
    const wxString session = recordings / "0815";
    MakeFolder(session);
    // Listed by the file system in any order; joined by their numbers.
    for (int chunk : {3, 1, 2})
        WriteTestWav(session + wxString::Format("/0000000%d.WAV", chunk), 4, chunks[chunk - 1],
                     chunk);
    Open();
    // Has to come before the opening, because the option decides how a dropped folder or chunk is
    // understood.
    if (GetParam().onePass)
        TurnOnOnePass();
    GetParam().open(*frame, session);
    Process();
    // The log calls the set 0815 after its folder, while the stems are plain Kick and Keys because
    // no prefix was chosen.
    EXPECT_TRUE(LogText().EndsWith("\nStarting Demuxing\n0815 (1)->Kick\n0815 (3 4)->Keys\n"
                                   "\nDone!\n"))
        << LogText();
    ExpectJoined(session + "/Kick.wav", 1, chunks);
    ExpectJoined(session + "/Keys.wav", 3, chunks);
    EXPECT_TRUE(Status().StartsWith("2 stems, ")) << Status();
    frame->ProcessCommand(StrandelFrame::ID_MENU_SHOW_OUTPUT);
    EXPECT_EQ(shown, std::vector<wxString>{session});
}

// The first row leaves the option off and is held to the same log and stems as the others, so
// opening from the menu does not depend on the option. The lambdas call the window directly
// because they have no access to the fixture's Drop.
const SessionOpening kSessionOpenings[] = {
    {"opened from the menu, split in one pass off",
     [](StrandelFrame& frame, const wxString& session) { frame.OpenFolder(session); }, false},
    {"folder dropped, split in one pass on",
     [](StrandelFrame& frame, const wxString& session) {
         frame.OpenFiles(wxArrayString(1, session));
     },
     true},
    {"second chunk dropped, split in one pass on",
     [](StrandelFrame& frame, const wxString& session) {
         frame.OpenFiles(wxArrayString(1, session + "/00000002.WAV"));
     },
     true},
};

INSTANTIATE_TEST_SUITE_P(Window, SessionOpeningTest, testing::ValuesIn(kSessionOpenings),
                         [](const testing::TestParamInfo<SessionOpening>& opening) {
                             return CaseName(opening.param.description);
                         });

TEST_F(FrameSetsTest, WithoutOnePassADroppedFolderAndChunkAreTakenAsSpecified)
{
    const wxString session = recordings / "0815";
    MakeFolder(session);
    // The lengths 100, 200 and 300 tell the chunks apart, so the 200 frames found in Kick.wav
    // further down prove that chunk 2 alone was split.
    for (int chunk = 1; chunk <= 3; ++chunk)
        WriteTestWav(session + wxString::Format("/0000000%d.WAV", chunk), 4, 100 * chunk, chunk);
    Open();
    Drop(session);
    EXPECT_EQ(LogText(), "New File: " + session + "\n\nThe file you dropped is not a .WAV file");
    EXPECT_EQ(Status(), "");

    Drop(session + "/00000002.WAV");
    // One file is counted although three chunks lie in the folder; the hint in the status bar is
    // what tells the user about the other two.
    EXPECT_EQ(LogText(), "New File: " + session + "/00000002.WAV\n1 file(s) in set\n");
    EXPECT_EQ(Status(), "Chunk 2 of 3: File > Open folder... splits all 3");
    ExpectStatusFits();
    Process();
    EXPECT_TRUE(LogText().EndsWith("\nDone!\n")) << LogText();
    EXPECT_EQ(ReadWav(session + "/Kick.wav").samples[0].size(), 200u);

    // Any other file leaves the status bar empty.
    WriteTestWav(recordings / "Take.wav", 4, 10);
    Drop(recordings / "Take.wav");
    EXPECT_EQ(Status(), "");
}

// Split again after the "file name" prefix put Gig_Kick.wav beside the
// parts: one pass never takes an output for a part.
TEST_F(FrameSetsTest, OnePassSplitsASetAgainBesideItsEarlierOutputs)
{
    for (const bool zeros : {false, true}) {
        // A new folder for each way of numbering, so the stems of the first round cannot be met in
        // the second.
        TempFolder folder;
        const wxString first = folder / (zeros ? "Gig_01.wav" : "Gig_1.wav");
        WriteTestWav(first, 4, 300, 1);
        WriteTestWav(folder / (zeros ? "Gig_02.wav" : "Gig_2.wav"), 4, 200, 2);
        Open();
        TurnOnOnePass();
        ChoosePrefix("ID_RADIOBUTTON2");
        // The second round finds Gig_Kick.wav and Gig_Keys.wav beside the parts and must still
        // count 2 files, not 4. The stems must again be 500 frames long, so they are written anew,
        // not added to.
        for (int run = 1; run <= 2; ++run) {
            Drop(first);
            EXPECT_EQ(LogText(), "New File: " + first + "\n2 file(s) in set\n") << run;
            Process();
            EXPECT_TRUE(LogText().EndsWith("\nDone!\n")) << LogText();
            ExpectJoined(folder / "Gig_Kick.wav", 1, {300, 200});
            ExpectJoined(folder / "Gig_Keys.wav", 3, {300, 200});
        }
        // Once more without a drop: the runs are set apart in the log.
        const wxString before = LogText();
        Process();
        // A drop starts a new log, but a repeated run without one adds to it, so the earlier text
        // must still be in front of the separator.
        EXPECT_TRUE(LogText().StartsWith(before + kRunSeparator + "\nStarting Demuxing\n"))
            << LogText();
        EXPECT_TRUE(LogText().EndsWith("\nDone!\n")) << LogText();
        // The window goes before the folder, which is destroyed at the end of this round, and
        // before the next Open overwrites the pointer.
        Close();
    }
}

// The specified count takes in what is named like a part; the refusal says
// which files those are and what to do.
struct CountedFiles
{
    const char* description;
    // The first name is the one dropped, so it has to be a part of the recording and not one of
    // the outputs.
    std::vector<const char*> files;
    const char* refusal;
    // Expected right after " - aborting!" and at the very end of the log, so further text behind
    // it would fail the test.
    const char* explanation;
};

void PrintTo(const CountedFiles& counted, std::ostream* out)
{
    *out << counted.description;
}

class CountedFilesTest : public FrameSetsTest, public testing::WithParamInterface<CountedFiles>
{
};

TEST_P(CountedFilesTest, RefusalNamesTheFilesCountedAsParts)
{
    const CountedFiles& counted = GetParam();
    // All files get the same channels, length and samples, so it is by their names that some are
    // told to be earlier outputs.
    for (const char* name : counted.files)
        WriteTestWav(recordings / name, 4, 100, 1);
    const auto before = FolderSnapshot(recordings.Path());
    Open();
    Drop(recordings / counted.files[0]);
    // Taken after the drop, so cutting off its length leaves just what the refused run added.
    const wxString log = LogText();
    Process();
    const wxString added = LogText().Mid(log.length());
    EXPECT_TRUE(added.StartsWith(wxString("\n\n") + counted.refusal)) << added;
    EXPECT_TRUE(added.EndsWith(wxString(" - aborting!") + counted.explanation)) << added;
    EXPECT_EQ(FolderSnapshot(recordings.Path()), before);
    EXPECT_EQ(Status(), "");
}

// The missing file follows from the count. In the first row four names begin with Gig_, so parts 1
// to 4 are expected and Gig_3.wav is the first not found. In the second the count is 2 and
// Gig_2.wav is lacking. In the third two files are counted, but they are looked for without the
// zero, so Gig_1.wav fails.
const CountedFiles kCountedFiles[] = {
    {"outputs of an earlier run with the file name prefix",
     {"Gig_1.wav", "Gig_2.wav", "Gig_Kick.wav", "Gig_Keys.wav"},
     "cannot read Gig_3.wav",
     "\nGig_Keys.wav, Gig_Kick.wav were counted as parts of Gig, though they look like the "
     "output of an earlier run: move them out of the folder, or turn on Options > Split in one "
     "pass, which never counts outputs as parts\n"},
    {"one output of an earlier run",
     {"Gig_1.wav", "Gig_Kick.wav"},
     "cannot read Gig_2.wav",
     "\nGig_Kick.wav was counted as a part of Gig, though it looks like the output of an "
     "earlier run: move it out of the folder, or turn on Options > Split in one pass, which "
     "never counts outputs as parts\n"},
    {"parts numbered with leading zeros",
     {"Gig_01.wav", "Gig_02.wav"},
     "cannot read Gig_1.wav",
     "\nGig_01.wav, Gig_02.wav are numbered with leading zeros, which the count of parts does "
     "not read: turn on Options > Split in one pass, which reads them\n"},
};

INSTANTIATE_TEST_SUITE_P(Window, CountedFilesTest, testing::ValuesIn(kCountedFiles),
                         [](const testing::TestParamInfo<CountedFiles>& counted) {
                             return CaseName(counted.param.description);
                         });

TEST_F(FrameSetsTest, AnUnfinishedPartIsRefusedWithThePointerToOnePass)
{
    // Writes 300 frames under a header whose sizes are 0, as a recorder leaves a file it could not
    // finish.
    WriteTextFile(
        recordings / "Gig_1.wav",
        WavBytes::Riff({{"fmt ", WavBytes::Fmt(4)}, {"data", WavBytes::Samples(4, 300, 1), 0u}},
                       0u));
    WriteTestWav(recordings / "Gig_2.wav", 4, 200, 2);
    Open();
    Drop(recordings / "Gig_1.wav");
    const wxString log = LogText();
    Process();
    EXPECT_EQ(LogText(), log + "\n\nGig_1.wav has an unfinished header: its data size reads 0, the "
                               "file holds 300 frames; SoX goes by the header, Options > Split in "
                               "one pass recovers the part, as drelmark-cli does - aborting!");

    // The set dropped earlier stays in place, so switching the option and pressing again is
    // enough. All 300 frames of the first part must then come before the 200 of the second.
    TurnOnOnePass();
    Process();
    EXPECT_TRUE(LogText().EndsWith("\nDone!\n")) << LogText();
    ExpectJoined(recordings / "Kick.wav", 1, {300, 200});
}

TEST_F(FrameSetsTest, TheStatusBarShowsTheOutcomeAndIsClearedWhenARunStarts)
{
    WriteTestWav(recordings / "Take.wav", 4, 48000);
    TempFolder stems;
    Open();
    frame->SetOutputFolder(stems.Path());
    Drop(recordings / "Take.wav");
    // SoX's runs too.
    Process();
    ASSERT_TRUE(LogText().EndsWith("\nDone!\n")) << LogText();
    // Kick has one channel and Keys two, so 3 times 48000 samples are written; at 2 bytes each
    // that is 288000 bytes, shown as 288 kB.
    EXPECT_TRUE(Status().StartsWith("2 stems, 288 kB, in ")) << Status();
    frame->ProcessCommand(StrandelFrame::ID_MENU_SHOW_OUTPUT);
    EXPECT_EQ(shown, std::vector<wxString>{stems.Path()});

    // The next run repeats the same recording by the other route and must report the same figures.
    TurnOnOnePass();
    Process();
    EXPECT_TRUE(Status().StartsWith("2 stems, 288 kB, in ")) << Status();
    EXPECT_TRUE(LogText().Contains("\nDone!\n" + wxString(kRunSeparator) + "\nStarting"))
        << LogText();

    // A refused run shows nothing of the one before.
    WriteTextFile(app / "Profiles/Band.txt", "High, 9\n");
    // The profile was rewritten while the window stayed open and now asks for channel 9 of a
    // four-channel file. The refusal shows that the profile is read again when the button is
    // pressed.
    Process();
    EXPECT_TRUE(LogText().EndsWith(" - aborting!")) << LogText();
    EXPECT_EQ(Status(), "");
}

TEST_F(FrameSetsTest, TheOutputChoicesAreRadioItemsInStepWithTheOption)
{
    TempFolder stems;
    Open();
    wxMenuBar* bar = frame->GetMenuBar();
    // Captures bar by reference because it is pointed at the second window's menu bar further
    // down; a copy would still refer to the deleted one.
    const auto checked = [&bar] {
        return std::make_pair(bar->IsChecked(StrandelFrame::ID_MENU_OUTPUTS_BESIDE),
                              bar->IsChecked(StrandelFrame::ID_MENU_OUTPUT_FOLDER));
    };
    EXPECT_EQ(bar->FindItem(StrandelFrame::ID_MENU_OUTPUT_FOLDER)->GetKind(), wxITEM_RADIO);
    EXPECT_EQ(checked(), std::make_pair(true, false));
    frame->SetOutputFolder(stems.Path());
    EXPECT_EQ(checked(), std::make_pair(false, true));
    Close();

    // A new window must come up with the folder choice made in the first, so the choice has been
    // stored and not merely kept in the frame.
    Open();
    bar = frame->GetMenuBar();
    EXPECT_EQ(checked(), std::make_pair(false, true));
    frame->ProcessCommand(StrandelFrame::ID_MENU_OUTPUTS_BESIDE);
    EXPECT_EQ(checked(), std::make_pair(true, false));
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), "Outputs beside the recording");
}

TEST_F(FrameSetsTest, LabelsFitAndTheCustomFieldLinesUpWithItsButton)
{
    Open();
    frame->Show();
    wxTheApp->Yield();
    ASSERT_EQ(frame->GetClientSize(), wxSize(560, 450));
    for (const char* name : {"ID_STATICTEXT1", "ID_STATICTEXT2", "ID_RADIOBUTTON1",
                             "ID_RADIOBUTTON2", "ID_RADIOBUTTON3", "ID_RADIOBUTTON4"}) {
        wxWindow* label = wxWindow::FindWindowByName(name, frame);
        // A control smaller than its best size would cut off part of its label.
        EXPECT_GE(label->GetSize().x, label->GetBestSize().x) << name;
        EXPECT_GE(label->GetSize().y, label->GetBestSize().y) << name;
    }
    const wxRect field = Find<wxTextCtrl>("ID_TEXTCTRL1")->GetRect();
    const wxRect button = Find<wxRadioButton>("ID_RADIOBUTTON4")->GetRect();
    // Top plus bottom is twice the middle, which avoids halves. A field from 100 to 121 and a
    // button from 102 to 119 both give 221; a difference of 1 means half a pixel.
    EXPECT_LE(
        std::abs((field.GetTop() + field.GetBottom()) - (button.GetTop() + button.GetBottom())), 1)
        << "field " << field.y << "+" << field.height << ", button " << button.y << "+"
        << button.height;
    wxStaticBox* box = nullptr;
    // Keeps the first static box found among the panel's children and passes over the rest.
    for (wxWindow* child : Find<wxPanel>("ID_PANEL1")->GetChildren())
        box = box ? box : dynamic_cast<wxStaticBox*>(child);
    ASSERT_NE(box, nullptr);
    int top = 0;
    int side = 0;
    // Asks the box how much room its own frame takes, which differs between platforms, so the
    // inner edge is worked out and not assumed.
    box->GetBordersForSizer(&top, &side);
    const int inside = box->GetRect().GetRight() - side;
    // Leaves at least 5 pixels free: a field ending at 300 needs the inside to reach 305.
    EXPECT_LE(field.GetRight() + 5, inside)
        << "field ends at " << field.GetRight() << ", the box's inside at " << inside;
}
} // namespace
