#include "TestSupport.h"
#include "core/AppPaths.h"
#include "core/DemuxState.h"
#include "core/Platform.h"
#include "window/AboutBox.h"
#include "window/OnePassRun.h"
#include "window/StrandelMain.h"
#include "window/WindowGeometry.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/weakref.h>

#include <sys/mount.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <thread>

namespace {
// The real window with a program folder and a configuration folder of its
// own, the menus driven as a user would and its event queue pumped so that
// what a run posts arrives.
class FrameOptionsTest : public testing::Test
{
protected:
    FrameOptionsTest()
    {
        MakeFolder(app / "Profiles");
        // Snare goes to SoX, in a run of either engine; a gain of 1 leaves
        // its samples as they are, undithered.
        WriteTextFile(app / "Profiles/Band.txt", "Kick, 1\nKeys, 3 4\nSnare, 2v1\n");
        WriteTextFile(app / "drelmark.ini", "SoxDirectory=\n");
        SetExecutablePathForTesting(app / "drelmark");
        setenv("XDG_CONFIG_HOME", config.Path().utf8_str(), 1);
        demuxState = DemuxState();
    }

    ~FrameOptionsTest() override
    {
        released = true;
        delete frame;
        SetAdvanceHookForTesting(nullptr);
        SetExecutablePathForTesting(wxString());
    }

    void Open() { frame = new StrandelFrame(nullptr, -1); }

    void Close()
    {
        delete frame;
        frame = nullptr;
    }

    wxString LogText()
    {
        return dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName("ID_TX_STATUS", frame))
            ->GetValue();
    }

    bool Enabled(const char* name) { return wxWindow::FindWindowByName(name, frame)->IsEnabled(); }
    bool MenuEnabled(long id) { return frame->GetMenuBar()->IsEnabled(id); }
    wxString Status(int field) { return frame->GetStatusBar()->GetStatusText(field); }

    bool Drop(const wxString& path)
    {
        wxWindow* log = wxWindow::FindWindowByName("ID_TX_STATUS", frame);
        return dynamic_cast<DnDFile*>(log->GetDropTarget())
            ->OnDropFiles(3, 4, wxArrayString(1, path));
    }

    void ClickProcess()
    {
        auto* button = dynamic_cast<wxButton*>(wxWindow::FindWindowByName("ID_BT_PROCESS", frame));
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->Command(click);
    }

    // Delivers posted events and idle work until done() says so; a run that
    // never ends fails the test instead of hanging it.
    template <typename Done> void PumpUntil(Done done)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!done()) {
            if (std::chrono::steady_clock::now() > giveUp) {
                ADD_FAILURE() << "the window never got there";
                return;
            }
            wxTheApp->ProcessPendingEvents();
            wxTheApp->ProcessIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    void ProcessAndWait()
    {
        ClickProcess();
        PumpUntil([this] { return !frame->Running(); });
    }

    // The next run waits at its first share of work until released.
    void HoldRunHalfWay()
    {
        SetAdvanceHookForTesting([this] {
            if (reached.exchange(true))
                return;
            while (!released)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }

    // Two parts of 4.8 MB: the pass reports its first share within the first.
    void WriteLargeSet()
    {
        WriteTestWav(recordings / "Gig_1.wav", 4, 600000, 1);
        WriteTestWav(recordings / "Gig_2.wav", 4, 600000, 2);
    }

    bool FolderIsFree(const wxString& folder)
    {
        Platform::FolderLock lock;
        return lock.Acquire(folder);
    }

    TempFolder app;
    TempFolder config;
    TempFolder recordings;
    StrandelFrame* frame = nullptr;
    std::atomic<bool> reached{false};
    std::atomic<bool> released{false};
};

const std::vector<wxString> kParts = {"Gig_1.wav", "Gig_2.wav"};
// The panel's controls a run keeps from being changed.
const char* const kRunInputs[] = {"ID_BT_PROCESS", "ID_CH_PROFILE", "ID_RADIOBUTTON1",
                                  "ID_TEXTCTRL1"};

TEST_F(FrameOptionsTest, MenusAndStatusBarLeaveThePanelItsSize)
{
    Open();
    frame->Show();
    wxTheApp->Yield();
    EXPECT_EQ(frame->GetClientSize(), wxSize(560, 450));
    EXPECT_EQ(wxWindow::FindWindowByName("ID_PANEL1", frame)->GetSize(), wxSize(560, 450));

    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_EQ(bar->GetMenuCount(), 3u);
    EXPECT_FALSE(bar->IsChecked(StrandelFrame::ID_MENU_ONE_PASS));
    EXPECT_FALSE(MenuEnabled(wxID_STOP));
    EXPECT_TRUE(MenuEnabled(wxID_OPEN));
    EXPECT_EQ(Status(0), "");
    EXPECT_EQ(Status(1), "Outputs beside the recording");
}

TEST_F(FrameOptionsTest, RecordingNamedOnTheCommandLineIsTakenAsIfDropped)
{
    WriteTestWav(recordings / "Gig_1.wav", 4, 50, 1);
    WriteTestWav(recordings / "Gig_2.wav", 4, 50, 2);
    const wxString before = wxGetCwd();
    // The window moves to its own folder: a relative name must be read first.
    wxSetWorkingDirectory(recordings.Path());
    frame = OpenMainWindow(wxArrayString(1, "Gig_2.wav"));
    wxSetWorkingDirectory(before);
    EXPECT_EQ(LogText(), "New File: " + recordings / "Gig_2.wav" + "\n2 file(s) in set\n");
    EXPECT_EQ(demuxState.setFileCount, 2);
    Close();

    frame = OpenMainWindow(wxArrayString());
    EXPECT_EQ(LogText(), "--- Drag a file here ---");
}

TEST_F(FrameOptionsTest, OnePassWritesTheFilesSoxWrites)
{
    WriteTestWav(recordings / "Gig_1.wav", 4, 3000, 1);
    WriteTestWav(recordings / "Gig_2.wav", 4, 2000, 2);
    TempFolder bySox;
    TempFolder inOnePass;
    Open();
    ASSERT_TRUE(Drop(recordings / "Gig_1.wav"));
    frame->SetOutputFolder(bySox.Path());
    ClickProcess();
    ASSERT_TRUE(LogText().EndsWith("\nDone!\n")) << LogText();

    Drop(recordings / "Gig_1.wav");
    frame->ProcessCommand(StrandelFrame::ID_MENU_ONE_PASS);
    frame->SetOutputFolder(inOnePass.Path());
    ProcessAndWait();
    EXPECT_EQ(LogText(), "New File: " + recordings / "Gig_1.wav" +
                             "\n2 file(s) in set\n"
                             "\nStarting Demuxing\n"
                             "Gig (1)->Kick\nGig (3 4)->Keys\nGig (2v1)->Snare\n"
                             "\nDone!\n");
    EXPECT_EQ(Status(0), "100 % done");
    EXPECT_EQ(Status(1), "Outputs into " + inOnePass.Path());

    EXPECT_EQ(FileNamesIn(recordings.Path()), kParts);
    const std::vector<wxString> names = {"Keys.wav", "Kick.wav", "Snare.wav"};
    ASSERT_EQ(FileNamesIn(bySox.Path()), names);
    ASSERT_EQ(FileNamesIn(inOnePass.Path()), names);
    for (const wxString& name : names) {
        const WavContent sox = ReadWav(bySox / name);
        const WavContent onePass = ReadWav(inOnePass / name);
        EXPECT_EQ(onePass.channels, sox.channels) << name;
        EXPECT_EQ(onePass.sampleRate, sox.sampleRate) << name;
        EXPECT_EQ(onePass.format & SF_FORMAT_SUBMASK, sox.format & SF_FORMAT_SUBMASK) << name;
        EXPECT_EQ(onePass.samples, sox.samples) << name;
        EXPECT_EQ(sox.samples[0].size(), 5000u) << name;
    }
    EXPECT_TRUE(Enabled("ID_BT_PROCESS"));
    EXPECT_FALSE(MenuEnabled(wxID_STOP));
    EXPECT_TRUE(FolderIsFree(inOnePass.Path()));
}

TEST_F(FrameOptionsTest, StopHalfWayRemovesEveryFileAndFreesTheControls)
{
    WriteLargeSet();
    Open();
    Drop(recordings / "Gig_1.wav");
    frame->ProcessCommand(StrandelFrame::ID_MENU_ONE_PASS);
    WriteTextFile(app / "Profiles/Band.txt", "Kick, 1\nKeys, 3 4\n");
    HoldRunHalfWay();
    ClickProcess();

    ASSERT_TRUE(frame->Running());
    for (const char* control : kRunInputs)
        EXPECT_FALSE(Enabled(control)) << control;
    EXPECT_FALSE(MenuEnabled(wxID_OPEN));
    EXPECT_FALSE(MenuEnabled(StrandelFrame::ID_MENU_ONE_PASS));
    EXPECT_FALSE(MenuEnabled(StrandelFrame::ID_MENU_OUTPUT_FOLDER));
    EXPECT_TRUE(MenuEnabled(wxID_STOP));
    EXPECT_FALSE(Drop(recordings / "Gig_2.wav"));

    PumpUntil([this] { return reached.load(); });
    EXPECT_FALSE(FolderIsFree(recordings.Path()));
    frame->ProcessCommand(wxID_STOP);
    released = true;
    PumpUntil([this] { return !frame->Running(); });

    EXPECT_EQ(LogText(), "New File: " + recordings / "Gig_1.wav" +
                             "\n2 file(s) in set\n"
                             "\nStarting Demuxing\nGig (1)->Kick\nGig (3 4)->Keys\n"
                             "\nStopped: unfinished files removed\n");
    EXPECT_EQ(Status(0), "Stopped");
    EXPECT_EQ(FileNamesIn(recordings.Path()), kParts);
    for (const char* control : kRunInputs)
        EXPECT_TRUE(Enabled(control)) << control;
    EXPECT_TRUE(MenuEnabled(wxID_OPEN));
    EXPECT_FALSE(MenuEnabled(wxID_STOP));
    EXPECT_TRUE(FolderIsFree(recordings.Path()));
}

TEST_F(FrameOptionsTest, ClosingDuringARunStopsItThenCloses)
{
    WriteLargeSet();
    Open();
    Drop(recordings / "Gig_1.wav");
    frame->ProcessCommand(StrandelFrame::ID_MENU_ONE_PASS);
    HoldRunHalfWay();
    ClickProcess();
    PumpUntil([this] { return reached.load(); });

    wxWeakRef<StrandelFrame> window(frame);
    EXPECT_FALSE(frame->Close());
    EXPECT_TRUE(window);
    released = true;
    PumpUntil([&window] { return !window; });
    frame = nullptr;

    EXPECT_EQ(FileNamesIn(recordings.Path()), kParts);
    EXPECT_TRUE(FolderIsFree(recordings.Path()));
}

TEST_F(FrameOptionsTest, OptionsSurviveARestart)
{
    WriteTestWav(recordings / "Take.wav", 4, 100);
    TempFolder stems;
    Open();
    frame->ProcessCommand(StrandelFrame::ID_MENU_ONE_PASS);
    frame->SetOutputFolder(stems.Path());
    Close();

    std::unique_ptr<wxConfigBase> store(CreateConfigStore());
    EXPECT_TRUE(store->ReadBool("Options/OnePass", false));
    EXPECT_EQ(store->Read("Options/OutputFolder", wxString()), stems.Path());
    store.reset();

    Open();
    EXPECT_TRUE(frame->GetMenuBar()->IsChecked(StrandelFrame::ID_MENU_ONE_PASS));
    EXPECT_EQ(Status(1), "Outputs into " + stems.Path());
    Drop(recordings / "Take.wav");
    ProcessAndWait();
    EXPECT_TRUE(LogText().EndsWith("\nStarting Demuxing\nTake (1)->Kick\nTake (3 4)->Keys\n"
                                   "Take (2v1)->Snare\n\nDone!\n"))
        << LogText();
    EXPECT_EQ(FileNamesIn(stems.Path()),
              (std::vector<wxString>{"Keys.wav", "Kick.wav", "Snare.wav"}));

    frame->ProcessCommand(StrandelFrame::ID_MENU_ONE_PASS);
    frame->ProcessCommand(StrandelFrame::ID_MENU_OUTPUTS_BESIDE);
    Close();
    Open();
    EXPECT_FALSE(frame->GetMenuBar()->IsChecked(StrandelFrame::ID_MENU_ONE_PASS));
    EXPECT_EQ(Status(1), "Outputs beside the recording");
}

// Refusals reach the log in the window's form, before anything is written.
enum class Setting {
    Dropped,
    NothingDropped,
    PartsDiffer,
    FolderHeld,
    OutputFolderGone,
    NoRoom,
    ReadOnlyFolder
};

struct RefusalCase
{
    const char* description;
    bool onePass;
    const char* profile;
    Setting setting;
    const char* refusal; // {folder}: the folder the outputs go to
};

void PrintTo(const RefusalCase& refusal, std::ostream* out)
{
    *out << refusal.description;
}

class RefusalTest : public FrameOptionsTest, public testing::WithParamInterface<RefusalCase>
{
};

TEST_P(RefusalTest, RefusesInTheLogAndWritesNothing)
{
    const RefusalCase& refused = GetParam();
    const bool numbered = refused.setting == Setting::PartsDiffer;
    const wxString dropped = recordings / (numbered ? "Gig_1.wav" : "Take.wav");
    WriteTestWav(dropped, 4, refused.setting == Setting::NoRoom ? 48000 : 100, 1);
    if (numbered)
        WriteTestWav(recordings / "Gig_2.wav", 2, 100, 2);
    WriteTextFile(app / "Profiles/Band.txt", refused.profile);
    TempFolder elsewhere;
    wxString folder = recordings.Path();
    if (refused.setting == Setting::OutputFolderGone)
        folder = elsewhere / "unplugged";
    const bool mounted =
        refused.setting == Setting::NoRoom || refused.setting == Setting::ReadOnlyFolder;
    if (mounted) {
        folder = elsewhere.Path();
        // Read-only for the superuser too, as mode bits are not.
        const unsigned long flags = refused.setting == Setting::ReadOnlyFolder ? MS_RDONLY : 0;
        if (mount("tmpfs", folder.fn_str(), "tmpfs", flags, "size=64k") != 0)
            GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
    }
    const auto before = FolderSnapshot(recordings.Path());
    Open();
    if (refused.onePass)
        frame->ProcessCommand(StrandelFrame::ID_MENU_ONE_PASS);
    if (folder != recordings.Path())
        frame->SetOutputFolder(folder);
    if (refused.setting != Setting::NothingDropped)
        Drop(dropped);
    Platform::FolderLock other;
    if (refused.setting == Setting::FolderHeld) {
        ASSERT_TRUE(other.Acquire(folder));
    }
    const wxString log = LogText();

    ClickProcess();
    EXPECT_FALSE(frame->Running());
    const std::vector<wxString> written = FileNamesIn(elsewhere.Path());
    if (mounted)
        umount(folder.fn_str());
    wxString refusal = refused.refusal;
    refusal.Replace("{folder}", folder);
    EXPECT_EQ(LogText(), log + "\n\n" + refusal + " - aborting!");
    EXPECT_EQ(FolderSnapshot(recordings.Path()), before);
    EXPECT_TRUE(written.empty());
    EXPECT_TRUE(Enabled("ID_BT_PROCESS"));
}

const char* const kBusy =
    "another run of Drelmark is writing into {folder}; try again when it is done";
const char* const kGone = "the output folder {folder} is not there";
const char* const kReadOnly = "cannot write into {folder}: Read-only file system; choose another "
                              "folder with Options > Output folder...";

const RefusalCase kRefusals[] = {
    {"a channel the set lacks", true, "Kick, 1\nHigh, 9\n", Setting::Dropped,
     "Take.wav has 4 channels, but High (9) takes channel 9"},
    {"no recording dropped", true, "Kick, 1\n", Setting::NothingDropped, "no recording to split"},
    {"parts that differ", true, "Kick, 1\n", Setting::PartsDiffer,
     "Gig_2.wav does not match Gig_1.wav: 2 channels instead of 4"},
    {"too little room", true, "Kick, 1\nSnare, 2\n", Setting::NoRoom,
     "not enough room in {folder}: the run writes 200 kB, 66 kB are free"},
    {"the folder held by another run", true, "Kick, 1\n", Setting::FolderHeld, kBusy},
    {"the folder held by another run, SoX splitting", false, "Kick, 1\n", Setting::FolderHeld,
     kBusy},
    {"an output folder that is gone", true, "Kick, 1\n", Setting::OutputFolderGone, kGone},
    {"an output folder that is gone, SoX splitting", false, "Kick, 1\n", Setting::OutputFolderGone,
     kGone},
    {"a read-only output folder", true, "Kick, 1\n", Setting::ReadOnlyFolder, kReadOnly},
    {"a read-only output folder, SoX splitting", false, "Kick, 1\n", Setting::ReadOnlyFolder,
     kReadOnly},
};

INSTANTIATE_TEST_SUITE_P(Window, RefusalTest, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<RefusalCase>& refusal) {
                             return CaseName(refusal.param.description);
                         });

TEST(AboutBoxTest, NamesTheSoxFoundAndItsVersion)
{
    const wxString found = SoxDescription(wxString());
    EXPECT_TRUE(found.StartsWith("SoX: /")) << found;
    EXPECT_TRUE(found.Contains(" (SoX v")) << found;

    TempFolder empty;
    EXPECT_EQ(SoxDescription(empty.Path()), "SoX: " + empty / "sox" + " not found");
}
} // namespace
