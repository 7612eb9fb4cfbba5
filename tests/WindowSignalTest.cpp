#include "CliRunner.h"
#include "window/WindowGeometry.h"

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;

// The real window program, copied into a program folder of its own, started
// with a recording as a file manager starts it and driven through the
// display as a user would: a click on "Process!". The test then sends it
// the signal a desktop sends at logout, a terminal at Ctrl-C or when it
// closes.
class WindowSignalTest : public testing::TestWithParam<int>
{
protected:
    WindowSignalTest()
    {
        const wxString program = app / "drelmark";
        EXPECT_TRUE(wxCopyFile(DRELMARK_WINDOW_PATH, program));
        EXPECT_TRUE(wxFileName(program).SetPermissions(wxPOSIX_USER_READ | wxPOSIX_USER_WRITE |
                                                       wxPOSIX_USER_EXECUTE));
        MakeFolder(app / "Profiles");
        wxSetEnv("XDG_CONFIG_HOME", config.Path());
        wxSetEnv("NO_AT_BRIDGE", "1");
    }

    void SetUp() override
    {
        // Ctrl-C and Ctrl-Break, Windows' twins of these signals, reach only
        // a console program; the window has no console.
        if (*NoSignals())
            GTEST_SKIP() << NoSignals() << ", and the window has no console for Ctrl-C";
    }

    // The window's settings: where it stands (so that the test knows where
    // its button is), the engine, and where SoX is.
    void Configure(bool onePass, const std::string& soxDirectory)
    {
        WriteTextFile(app / "drelmark.ini", "SoxDirectory=" + soxDirectory + "\n");
        std::unique_ptr<wxConfigBase> store(CreateConfigStore());
        store->Write("ScreenPosition/x", 0L);
        store->Write("ScreenPosition/y", 0L);
        store->Write("ScreenPosition/width", kWidth);
        store->Write("ScreenPosition/height", kHeight);
        store->Write("Options/OnePass", onePass);
        store->Flush();
    }

    // Clicks "Process!", the width of the window at its foot above the
    // status bar, until started() says the run began; false when it never did.
    bool ProcessUntil(ChildProcess& window, const std::function<bool()>& started)
    {
        wxUIActionSimulator user;
        const auto giveUp = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < giveUp && window.Running()) {
            user.MouseMove(kWidth / 2, kHeight - 50);
            user.MouseClick();
            const auto next = Clock::now() + std::chrono::milliseconds(300);
            while (Clock::now() < next) {
                if (started())
                    return true;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        return false;
    }

    // Waits for the window to end; false when it does not within a minute.
    static bool Ends(ChildProcess& window)
    {
        const auto giveUp = Clock::now() + std::chrono::minutes(1);
        while (window.Running() && Clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return !window.Running();
    }

    // The name of a temporary file of a run in the recordings' folder; the
    // probe that finds whether the folder takes files is none.
    wxString Temporary() const
    {
        wxDir dir(recordings.Path());
        wxString name;
        for (bool found =
                 dir.IsOpened() && dir.GetFirst(&name, ".drelmark-*", wxDIR_FILES | wxDIR_HIDDEN);
             found; found = dir.GetNext(&name)) {
            if (!name.EndsWith(".probe"))
                return name;
        }
        return wxString();
    }

    // Sends the signal to the window while SoX hangs; the window must close,
    // SoX must be gone and the recordings' folder must be as it was.
    void ExpectSignalEndsSoxRun(ChildProcess& window, int signal,
                                const std::map<wxString, std::string>& before)
    {
        ASSERT_TRUE(SendSignal(window.Pid(), signal));
        ASSERT_TRUE(Ends(window)) << "the window did not close";
        const pid_t sox = std::atoi(ReadTextFile(app / "bin/pid").c_str());
        EXPECT_FALSE(ProcessLives(sox)) << "SoX still runs";
        SendSignal(sox, SIGKILL);
        const ProgramResult result = window.Wait();
        EXPECT_EQ(result.signal, signal) << result.err;
        EXPECT_EQ(FolderSnapshot(recordings.Path()), before);
    }

    // The end of a stand-in SoX that notes its process number, then hangs.
    static constexpr const char* kNoteAndHang =
        "echo $$ > \"$(dirname \"$0\")/pid.new\"\n"
        "mv \"$(dirname \"$0\")/pid.new\" \"$(dirname \"$0\")/pid\"\n"
        "exec sleep 600\n";

    static constexpr long kWidth = 600;
    static constexpr long kHeight = 600;
    TempFolder app;
    TempFolder config;
    TempFolder recordings;
};

TEST_P(WindowSignalTest, SoxRunIsStoppedItsFilesRemovedAndTheWindowCloses)
{
    const int signal = GetParam();
    // SoX starts and never ends: only the signal ends the run.
    WriteStandInSox(app / "bin", kNoteAndHang);
    Configure(false, "bin");
    WriteTextFile(app / "Profiles/Band.txt", "Kick, 1\nSnare, 2\n");
    WriteTestWav(recordings / "Take.wav", 2, 100);
    WriteTextFile(recordings / "Kick.wav", "an earlier output");
    const auto before = FolderSnapshot(recordings.Path());

    ChildProcess window({app / "drelmark", recordings / "Take.wav"}, recordings.Path());
    ASSERT_TRUE(ProcessUntil(window, [this] { return FileExists(app / "bin/pid"); }))
        << "the run never started SoX";
    EXPECT_FALSE(Temporary().empty()) << "SoX writes into no temporary file";
    ExpectSignalEndsSoxRun(window, signal, before);
}

TEST_P(WindowSignalTest, SoxJoinIsStoppedItsPartFilesRemovedAndTheWindowCloses)
{
    const int signal = GetParam();
    // The real SoX splits the parts; the join starts and never ends.
    const std::string splitByRealSox = "for word in \"$@\"; do\n"
                                       "  [ \"$word\" = remix ] && exec '" +
                                       std::string(RealSox().utf8_str()) + "' \"$@\"\ndone\n";
    WriteStandInSox(app / "bin", splitByRealSox + kNoteAndHang);
    Configure(false, "bin");
    WriteTextFile(app / "Profiles/Band.txt", "Kick, 1\n");
    WriteTestWav(recordings / "Gig_1.wav", 2, 100, 1);
    WriteTestWav(recordings / "Gig_2.wav", 2, 100, 2);
    WriteTextFile(recordings / "Kick.wav", "an earlier output");
    const auto before = FolderSnapshot(recordings.Path());

    ChildProcess window({app / "drelmark", recordings / "Gig_1.wav"}, recordings.Path());
    ASSERT_TRUE(ProcessUntil(window, [this] { return FileExists(app / "bin/pid"); }))
        << "the run never joined the parts";
    EXPECT_TRUE(FileExists(recordings / "Kick_2.wav")) << "the parts were not split";
    ExpectSignalEndsSoxRun(window, signal, before);
}

TEST_P(WindowSignalTest, OnePassRunIsStoppedItsFilesRemovedAndTheWindowCloses)
{
    const int signal = GetParam();
    Configure(true, "");
    std::string profile;
    for (int channel = 1; channel <= 32; ++channel)
        profile += "Ch" + std::to_string(channel) + ", " + std::to_string(channel) + "\n";
    WriteTextFile(app / "Profiles/Band.txt", profile);
    // Large enough that the pass still runs when the test sees its first
    // temporary file.
    WriteTestWav(recordings / "Show_1.wav", 32, 400000, 1);
    WriteTestWav(recordings / "Show_2.wav", 32, 400000, 2);
    const std::vector<wxString> before = FileNamesIn(recordings.Path());

    ChildProcess window({app / "drelmark", recordings / "Show_1.wav"}, recordings.Path());
    ASSERT_TRUE(ProcessUntil(window, [this] { return !Temporary().empty(); }))
        << "the run was never seen";
    // Held where it was seen, so that the signal comes half-way for sure.
    ASSERT_TRUE(SendSignal(window.Pid(), SIGSTOP));
    ASSERT_FALSE(FileExists(recordings / "Ch1.wav")) << "the run ended before it was seen";
    ASSERT_TRUE(SendSignal(window.Pid(), signal));
    ASSERT_TRUE(SendSignal(window.Pid(), SIGCONT));

    ASSERT_TRUE(Ends(window)) << "the window did not close";
    const ProgramResult result = window.Wait();
    EXPECT_EQ(result.signal, signal) << result.err;
    EXPECT_EQ(FileNamesIn(recordings.Path()), before);
    EXPECT_TRUE(Temporary().empty()) << Temporary();
}

INSTANTIATE_TEST_SUITE_P(Signals, WindowSignalTest, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const testing::TestParamInfo<int>& signal) {
                             switch (signal.param) {
                             case SIGTERM:
                                 return std::string("SIGTERM");
                             case SIGINT:
                                 return std::string("SIGINT");
                             default:
                                 return std::string("SIGHUP");
                             }
                         });
} // namespace
