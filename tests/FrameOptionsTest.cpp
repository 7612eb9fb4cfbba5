#include "Planting.h"
#include "TestSupport.h"
#include "WindowSettings.h"
#include "WavBytes.h"
#include "core/AppPaths.h"
#include "platform/NameBytes.h"
#include "platform/Platform.h"
#include "window/AboutBox.h"
#include "run/BuiltinRun.h"
#include "window/StrandelMain.h"
#include "window/WindowGeometry.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dataobj.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/statusbr.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <thread>
#include <utility>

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
        wxSetEnv("XDG_CONFIG_HOME", config.Path());
        ForgetWindowSettings();
    }

    ~FrameOptionsTest() override
    {
        released = true;
        delete frame;
        SetAdvanceHookForTesting(nullptr);
        SetExecutablePathForTesting(wxString());
        ForgetWindowSettings();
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
    // File, Options, Profiles, Tools, Help.
    ASSERT_EQ(bar->GetMenuCount(), 5u);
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
    EXPECT_EQ(frame->State().setFileCount, 2);
    Close();

    frame = OpenMainWindow(wxArrayString());
    EXPECT_EQ(LogText(), "--- Drag a file here ---");
}

// A file URI as a file manager puts it into a drop: every byte that is not
// plain ASCII escaped.
std::string FileUri(const wxString& path)
{
    std::string uri = "file://";
    for (const char c : PathBytes(path)) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || std::strchr("/._-", byte))
            uri += c;
        else
            uri += wxString::Format("%%%02X", byte).ToStdString();
    }
    return uri + "\r\n";
}

TEST_F(FrameOptionsTest, NamesNotInUtf8AreTakenFromTheCommandLineAndADrop)
{
    if (*NoByteNames())
        GTEST_SKIP() << NoByteNames();
    // Café_1.wav and Café_2.wav as an old card writes them, in Latin-1.
    const wxString second = NameFromBytes("Caf\xE9_2.wav");
    WriteTestWav(recordings / NameFromBytes("Caf\xE9_1.wav"), 4, 300, 1);
    WriteTestWav(recordings / second, 4, 200, 2);
    const wxString shown =
        "New File: " + ReadableText(recordings / second) + "\n2 file(s) in set\n";

    // As the program's entry reads its argument and hands it over.
    const wxString before = wxGetCwd();
    wxSetWorkingDirectory(recordings.Path());
    frame = OpenMainWindow(wxArrayString(1, NameFromBytes(PathBytes(second).c_str())));
    wxSetWorkingDirectory(before);
    EXPECT_EQ(LogText(), shown);
    EXPECT_EQ(frame->State().setFileCount, 2);

    // Dropped from a file manager, through the toolkit's own reading of the
    // drop.
    wxFileDataObject dropped;
    const std::string uri = FileUri(recordings / second);
    ASSERT_TRUE(dropped.SetData(uri.size() + 1, uri.c_str()));
    ASSERT_EQ(dropped.GetFilenames().size(), 1u);
    EXPECT_EQ(PathBytes(dropped.GetFilenames()[0]), PathBytes(recordings / second));
    frame->LogReplace(wxString());
    ASSERT_TRUE(Drop(dropped.GetFilenames()[0]));
    EXPECT_EQ(LogText(), shown);
    EXPECT_EQ(frame->State().setFileCount, 2);

    // Both runs, into output folders whose names are not UTF-8 either, with
    // the recording's name as prefix.
    dynamic_cast<wxRadioButton*>(wxWindow::FindWindowByName("ID_RADIOBUTTON2", frame))
        ->SetValue(true);
    const wxString bySox = recordings / NameFromBytes("Stems \xE9t\xE9");
    const wxString inOnePass = recordings / NameFromBytes("\xC4nderung");
    MakeFolder(bySox);
    MakeFolder(inOnePass);
    frame->SetOutputFolder(bySox);
    EXPECT_EQ(Status(1), "Outputs into " + ReadableText(bySox));
    ClickProcess();
    ASSERT_TRUE(LogText().EndsWith("\nDone!\n")) << LogText();
    frame->ProcessCommand(StrandelFrame::ID_MENU_ONE_PASS);
    frame->SetOutputFolder(inOnePass);
    ProcessAndWait();
    ASSERT_TRUE(LogText().EndsWith("\nDone!\n")) << LogText();
    for (const wxString& folder : {bySox, inOnePass}) {
        const WavContent kick = ReadWav(folder + "/" + NameFromBytes("Caf\xE9_Kick.wav"));
        ASSERT_EQ(kick.channels, 1) << folder;
        ASSERT_EQ(kick.samples[0].size(), 500u) << folder;
        EXPECT_EQ(kick.samples[0][10], TestSample(1, 1, 10)) << folder;
        EXPECT_EQ(kick.samples[0][310], TestSample(1, 2, 10)) << folder;
    }

    // The output folder is remembered byte for byte.
    Close();
    Open();
    EXPECT_EQ(Status(1), "Outputs into " + ReadableText(inOnePass));
    Drop(recordings / second);
    ProcessAndWait();
    EXPECT_TRUE(FileExists(inOnePass + "/Kick.wav")) << LogText();
}

TEST_F(FrameOptionsTest, AnEmptyArgumentIsNamedInTheLog)
{
    WriteTestWav(recordings / "Gig_1.wav", 4, 50, 1);
    const wxString before = wxGetCwd();
    // An empty name would be the current folder.
    wxSetWorkingDirectory(recordings.Path());
    frame = OpenMainWindow(wxArrayString(1, wxString()));
    wxSetWorkingDirectory(before);
    EXPECT_EQ(LogText(),
              "--- Drag a file here ---\n\nargument 1 is empty: it names no file or folder\n");
    EXPECT_EQ(frame->State().setFileCount, 0);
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
    EXPECT_TRUE(Status(0).StartsWith("3 stems, 40 kB, in ")) << Status(0);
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

TEST_F(FrameOptionsTest, OnePassReadsAnUnfinishedPartUpToTheChunkAfterItsSamples)
{
    // The recorder lost power before it wrote the sizes, after the LIST chunk.
    WriteTextFile(recordings / "Gig_1.wav",
                  WavBytes::Riff({{"fmt ", WavBytes::Fmt(4)},
                                  {"data", WavBytes::Samples(4, 3000, 1), 0u},
                                  {"LIST", "INFO" + WavBytes::Chunks({{"ICMT", "take 3"}})}},
                                 0u));
    WriteTestWav(recordings / "Gig_2.wav", 4, 2000, 2);
    const auto before = FolderSnapshot(recordings.Path());
    Open();
    Drop(recordings / "Gig_1.wav");
    frame->ProcessCommand(StrandelFrame::ID_MENU_ONE_PASS);
    ProcessAndWait();
    EXPECT_NE(LogText().find("Gig_1.wav: unfinished header, read 3000 frames up to its LIST "
                             "chunk\n"),
              wxString::npos)
        << LogText();
    EXPECT_TRUE(LogText().EndsWith("\nDone!\n")) << LogText();
    for (const auto& [name, channel] :
         {std::pair<wxString, int>{"Kick.wav", 1}, {"Snare.wav", 2}}) {
        const WavContent stem = ReadWav(recordings / name);
        ASSERT_EQ(stem.samples.size(), 1u) << name;
        ASSERT_EQ(stem.samples[0].size(), 5000u) << name;
        for (int at = 0; at < 5000; ++at) {
            const int part = at < 3000 ? 1 : 2;
            ASSERT_EQ(stem.samples[0][at], TestSample(channel, part, at - (part - 1) * 3000))
                << name << " frame " << at;
        }
    }
    for (const auto& [name, content] : before)
        EXPECT_EQ(ReadTextFile(recordings / name), content) << name;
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
    ReadOnlyFolder,
    MisleadingCue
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
    // Its cue chunk counts more points than it holds: libsndfile reads the
    // samples from within the chunk after it.
    if (refused.setting == Setting::MisleadingCue)
        WriteTextFile(dropped, WavBytes::Riff({{"fmt ", WavBytes::Fmt(4)},
                                               {"cue ", WavBytes::Cue(200, {100})},
                                               {"data", WavBytes::Samples(4, 4800, 1)}}));
    WriteTextFile(app / "Profiles/Band.txt", refused.profile);
    TempFolder elsewhere;
    wxString folder = recordings.Path();
    if (refused.setting == Setting::OutputFolderGone)
        folder = elsewhere / "unplugged";
    const bool mounted =
        refused.setting == Setting::NoRoom || refused.setting == Setting::ReadOnlyFolder;
    if (mounted) {
        folder = elsewhere.Path();
        if (*NoMounts())
            GTEST_SKIP() << NoMounts();
        // Read-only for the superuser too, as mode bits are not.
        if (!MountSmallDisk(folder, 64, refused.setting == Setting::ReadOnlyFolder))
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
        Unmount(folder);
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
const char* const kMisleading =
    "Take.wav: libsndfile reads 4204 frames from byte 4848, its chunks hold 4800 frames from "
    "byte 80";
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
    {"a cue chunk that misleads libsndfile", true, "Kick, 1\n", Setting::MisleadingCue,
     kMisleading},
    {"a cue chunk that misleads libsndfile, SoX splitting", false, "Kick, 1\n",
     Setting::MisleadingCue, kMisleading},
};

INSTANTIATE_TEST_SUITE_P(Window, RefusalTest, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<RefusalCase>& refusal) {
                             return CaseName(refusal.param.description);
                         });

// The window's Output folder, or the recording dropped, reached by another
// spelling than the recording's own: refused in both modes, nothing written.
struct WindowSpelling
{
    const char* description;
    const char* profile;
    // Makes the spelling between the recordings folder and another one;
    // gives what is dropped and the output folder chosen.
    std::function<std::pair<wxString, wxString>(const wxString& rec, const wxString& other)>
        arrange;
    const char* refusal;
    bool needsMount = false;
};

void PrintTo(const WindowSpelling& spelling, std::ostream* out)
{
    *out << spelling.description;
}

class WindowSpellingTest : public FrameOptionsTest,
                           public testing::WithParamInterface<WindowSpelling>
{
protected:
    ~WindowSpellingTest() override
    {
        // Before the folders go: their removal would reach through the mount.
        if (!mounted.empty())
            Unmount(mounted);
    }

    TempFolder elsewhere;
    wxString mounted;
};

void LinkAt(const wxString& target, const wxString& at)
{
    ASSERT_TRUE(MakeSymbolicLink(target, at)) << at;
}

const char* const kTakeOverwritten = "Take.wav would overwrite an input file";

const WindowSpelling kWindowSpellings[] = {
    {"output folder a link to the recording's folder", "Take, 1\n",
     [](const wxString& rec, const wxString& other) {
         LinkAt(rec, other + "/alias");
         return std::make_pair(rec + "/Take.wav", other + "/alias");
     },
     kTakeOverwritten},
    {"recording dropped through a link to its folder", "Take, 1\n",
     [](const wxString& rec, const wxString& other) {
         LinkAt(rec, other + "/alias");
         return std::make_pair(other + "/alias/Take.wav", rec);
     },
     kTakeOverwritten},
    // The folder above where the link leads, not the link's own folder.
    {"output folder dot-dot after a link into a folder", "Take, 1\n",
     [](const wxString& rec, const wxString& other) {
         MakeFolder(rec + "/sub");
         LinkAt(rec + "/sub", other + "/into");
         return std::make_pair(rec + "/Take.wav", other + "/into/..");
     },
     kTakeOverwritten},
    {"output folder a bind mount of the recording's folder", "Take, 1\n",
     [](const wxString& rec, const wxString& other) {
         return std::make_pair(rec + "/Take.wav", other + "/bound");
     },
     kTakeOverwritten, true},
    {"a second name of the recording in the output folder", "Take, 1\n",
     [](const wxString& rec, const wxString& other) {
         EXPECT_TRUE(MakeSecondName(rec + "/Take.wav", other + "/Take.wav"));
         return std::make_pair(rec + "/Take.wav", other);
     },
     kTakeOverwritten},
    {"a link to the recording dropped", "Take, 1\n",
     [](const wxString& rec, const wxString& other) {
         LinkAt(rec + "/Take.wav", other + "/Pointer.wav");
         return std::make_pair(other + "/Pointer.wav", rec);
     },
     kTakeOverwritten},
    {"output in another letter case through a link", "TAKE, 1\n",
     [](const wxString& rec, const wxString& other) {
         LinkAt(rec, other + "/alias");
         return std::make_pair(rec + "/Take.wav", other + "/alias");
     },
     "TAKE.wav would overwrite an input file"},
};

TEST_P(WindowSpellingTest, RefusedInBothModesAndTheRecordingStays)
{
    const WindowSpelling& spelling = GetParam();
    if (std::string(spelling.description).find("link") != std::string::npos && *NoSymbolicLinks())
        GTEST_SKIP() << NoSymbolicLinks();
    if (spelling.needsMount) {
        if (*NoMounts())
            GTEST_SKIP() << NoMounts();
        MakeFolder(elsewhere / "bound");
        if (!BindMount(recordings.Path(), elsewhere / "bound"))
            GTEST_SKIP() << "cannot bind-mount a folder here: " << std::strerror(errno);
        mounted = elsewhere / "bound";
    }
    WriteTestWav(recordings / "Take.wav", 4, 100);
    WriteTextFile(app / "Profiles/Band.txt", spelling.profile);
    const auto [dropped, folder] = spelling.arrange(recordings.Path(), elsewhere.Path());
    const auto before = FolderSnapshot(recordings.Path());
    const auto beforeElsewhere = FolderSnapshot(elsewhere.Path());
    for (const bool onePass : {false, true}) {
        Open();
        if (frame->GetMenuBar()->IsChecked(StrandelFrame::ID_MENU_ONE_PASS) != onePass)
            frame->ProcessCommand(StrandelFrame::ID_MENU_ONE_PASS);
        frame->SetOutputFolder(folder);
        ASSERT_TRUE(Drop(dropped));
        const wxString log = LogText();
        ClickProcess();
        PumpUntil([this] { return !frame->Running(); });
        EXPECT_EQ(LogText(), log + "\n\n" + spelling.refusal + " - aborting!")
            << (onePass ? "one pass" : "SoX");
        EXPECT_EQ(FolderSnapshot(recordings.Path()), before) << (onePass ? "one pass" : "SoX");
        EXPECT_EQ(FolderSnapshot(elsewhere.Path()), beforeElsewhere)
            << (onePass ? "one pass" : "SoX");
        Close();
    }
}

INSTANTIATE_TEST_SUITE_P(Window, WindowSpellingTest, testing::ValuesIn(kWindowSpellings),
                         [](const testing::TestParamInfo<WindowSpelling>& spelling) {
                             return CaseName(spelling.param.description);
                         });

TEST(AboutBoxTest, NamesTheSoxFoundAndItsVersion)
{
    const wxString found = SoxDescription(wxString());
    EXPECT_TRUE(found.StartsWith("SoX: ")) << found;
    EXPECT_TRUE(wxIsAbsolutePath(found.Mid(5).BeforeFirst(' '))) << found;
    EXPECT_TRUE(found.Contains(" (SoX v")) << found;

    TempFolder empty;
    EXPECT_EQ(SoxDescription(empty.Path()),
              "SoX: " + empty / Platform::SoxExecutableName() + " not found");
}
} // namespace
