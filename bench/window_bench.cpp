// Times the window's one-pass split of a recording set against the command
// line's split of the same set with the same profile, and prints the median
// of the per-round ratios window / command line, of wall time and of
// processor time, beside the median absolute figures.
//
//   drelmark_window_bench --cli PATH [--seconds N] [--rounds N] [--folder DIR]
//                         [--rig PROFILE]
//
// Needs a display (Xvfb: bench/window.sh). The real frame is made in this
// process, Options > Split in one pass turned on, the set's first part taken
// as a drop takes it and "Process!" clicked; the toolkit's own event loop runs
// until the run has ended, as it does in the program. The window's figures
// span the drop to the run's end: wall time, and user + system time of this
// whole process (every thread of the run, the toolkit's included). The
// command line runs as a child (--quiet, --profile-file), its figures from
// wait4. A round runs both back to back, in turns first; the parts are in the
// page cache for every run, and the outputs of each run are removed and
// synced away before the next. The last column is the processor time of the
// window's own thread alone: the drop, the planning, the toolkit's drawing;
// the pass's threads do what the command line's do.
//
// The set: 32 channels of 24-bit noise at 48 kHz, three parts of --seconds
// (default 30, 415 MB), split with the rig profile (--rig, default the shipped 32
// channel rig) and with one mono file per channel, --rounds rounds each
// (default 5). Made in a folder of its own under DIR (default $TMPDIR or
// /tmp) and removed at the end.

#include "BenchSupport.h"
#include "core/AppPaths.h"
#include "platform/NameBytes.h"
#include "window/StrandelMain.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/statusbr.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
using namespace bench;

constexpr int kChannels = 32;
constexpr int kSampleRate = 48000;
constexpr int kParts = 3;

struct Settings
{
    std::string cli;
    std::string rig = "resources/Profiles/Rig 32ch.txt";
    std::string folder;
    int seconds = 30;
    int rounds = 5;
};

// What a run took: wall and processor seconds (user + system).
struct Cost
{
    double wall = 0;
    double processor = 0;
    double windowThread = 0; // of processor, the window's own thread's
};

// Spawned, not forked: the window's process is large and has many threads.
Cost RunCommandLine(const Command& command, const std::string& folder)
{
    const ChildRun run = RunChild(command, {Launch::Spawn, {}, false});
    if (!run.started)
        Fail("cannot start " + command[0] + ": " + std::strerror(run.startError));
    if (!run.Succeeded())
        Fail("the command line failed on the set in " + folder);
    Cost cost;
    cost.wall = run.seconds;
    cost.processor = ProcessorSeconds(run.usage);
    return cost;
}

// The window as a user drives it, its frame made once for every run.
class WindowRunner
{
public:
    WindowRunner()
    {
        frame = new StrandelFrame(nullptr, -1);
        frame->Show();
        frame->ProcessCommand(StrandelFrame::ID_MENU_ONE_PASS);
        if (!frame->GetMenuBar()->IsChecked(StrandelFrame::ID_MENU_ONE_PASS))
            Fail("Options > Split in one pass did not turn on");
    }

    ~WindowRunner() { delete frame; }

    Cost Split(const std::string& firstPart, const std::string& profile)
    {
        auto* choice = dynamic_cast<wxChoice*>(wxWindow::FindWindowByName("ID_CH_PROFILE", frame));
        if (!choice || !choice->SetStringSelection(profile))
            Fail("the window lists no profile " + profile);
        auto* button = dynamic_cast<wxButton*>(wxWindow::FindWindowByName("ID_BT_PROCESS", frame));
        rusage before{}, threadBefore{};
        getrusage(RUSAGE_SELF, &before);
        getrusage(RUSAGE_THREAD, &threadBefore);
        const auto start = std::chrono::steady_clock::now();
        frame->OpenFiles(wxArrayString(1, wxString::FromUTF8(firstPart)));
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->Command(click);
        WaitForTheEnd();
        Cost cost;
        cost.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rusage after{}, threadAfter{};
        getrusage(RUSAGE_SELF, &after);
        getrusage(RUSAGE_THREAD, &threadAfter);
        cost.processor = ProcessorSeconds(after) - ProcessorSeconds(before);
        cost.windowThread = ProcessorSeconds(threadAfter) - ProcessorSeconds(threadBefore);
        const wxString status = frame->GetStatusBar()->GetStatusText(0);
        if (!status.Contains("stems,"))
            Fail("the window's run did not end well: " + std::string(status.utf8_str()));
        return cost;
    }

private:
    // The toolkit's event loop, as the program runs it, until the run has
    // ended: looked at once the queue is empty, so it adds no wake-ups.
    void WaitForTheEnd()
    {
        wxGUIEventLoop loop;
        wxEventLoopActivator active(&loop);
        const auto idle = [this, &loop](wxIdleEvent& event) {
            event.Skip();
            if (!frame->Running())
                loop.ScheduleExit();
        };
        wxTheApp->Bind(wxEVT_IDLE, idle);
        if (frame->Running())
            loop.Run();
        wxTheApp->Unbind(wxEVT_IDLE, idle);
    }

    StrandelFrame* frame = nullptr;
};

class BenchApp : public wxApp
{
public:
    bool OnInit() override
    {
        wxInitAllImageHandlers();
        return true;
    }
};

Settings ParseSettings(int argc, char** argv)
{
    Settings settings;
    settings.folder = TemporaryFolder();
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc)
            Fail("usage: drelmark_window_bench --cli PATH [--seconds N] [--rounds N] "
                 "[--folder DIR] [--rig PROFILE]");
        const std::string value = argv[++i];
        if (option == "--cli")
            settings.cli = Absolute(value, "cannot find ");
        else if (option == "--rig")
            settings.rig = Absolute(value, "cannot find ");
        else if (option == "--folder")
            settings.folder = value;
        else if (option == "--seconds")
            settings.seconds = std::max(1, std::atoi(value.c_str()));
        else if (option == "--rounds")
            settings.rounds = std::max(1, std::atoi(value.c_str()));
        else
            Fail("unknown option " + option);
    }
    if (settings.cli.empty())
        Fail("--cli PATH names the command line to compare with");
    return settings;
}

struct Case
{
    std::string label;
    std::string profileName; // as the window lists it
};

void RunCase(const Case& split, const Settings& settings, WindowRunner& window,
             const std::string& setFolder, const std::vector<std::string>& parts,
             const std::string& profilesFolder)
{
    const std::vector<std::string> command{settings.cli, "--quiet", "--profile-file",
                                           profilesFolder + "/" + split.profileName + ".txt",
                                           setFolder + "/" + parts[0]};
    const std::string firstPart = setFolder + "/" + parts[0];
    std::vector<std::string> kept;
    for (const std::string& part : parts)
        kept.push_back(setFolder + "/" + part);
    // Once each unmeasured: the libraries and the profile in memory.
    RemoveOutputs(setFolder, kept);
    window.Split(firstPart, split.profileName);
    RemoveOutputs(setFolder, kept);
    RunCommandLine(command, setFolder);

    std::vector<double> wallRatios, processorRatios, windowWall, windowProcessor, cliWall,
        cliProcessor, windowThread;
    for (int round = 0; round < settings.rounds; ++round) {
        Cost windowCost, cliCost;
        for (const bool windowTurn : {round % 2 == 0, round % 2 == 1}) {
            RemoveOutputs(setFolder, kept);
            if (windowTurn)
                windowCost = window.Split(firstPart, split.profileName);
            else
                cliCost = RunCommandLine(command, setFolder);
        }
        wallRatios.push_back(windowCost.wall / cliCost.wall);
        processorRatios.push_back(windowCost.processor / cliCost.processor);
        windowWall.push_back(windowCost.wall);
        windowProcessor.push_back(windowCost.processor);
        cliWall.push_back(cliCost.wall);
        cliProcessor.push_back(cliCost.processor);
        windowThread.push_back(windowCost.windowThread);
        std::fprintf(stderr,
                     "  %s round %d: wall %.3f / %.3f s, processor %.3f / %.3f s, "
                     "window's thread %.3f s\n",
                     split.label.c_str(), round + 1, windowCost.wall, cliCost.wall,
                     windowCost.processor, cliCost.processor, windowCost.windowThread);
    }
    RemoveOutputs(setFolder, kept);
    std::printf("%-18s %6.2fx %6.2fx   %6.3f %6.3f   %6.3f %6.3f   %6.3f\n", split.label.c_str(),
                Median(wallRatios), Median(processorRatios), Median(windowWall), Median(cliWall),
                Median(windowProcessor), Median(cliProcessor), Median(windowThread));
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
    wxDISABLE_DEBUG_SUPPORT();
    OnFailure("drelmark_window_bench", 1);
    const Settings settings = ParseSettings(argc, argv);
    const std::string work = MakeWorkFolder(settings.folder, "drelmark-window-bench");
    // The window's program folder, configuration and data of the bench's own.
    const std::string app = work + "/app";
    const std::string profiles = app + "/Profiles";
    const std::string setFolder = work + "/set";
    for (const std::string& folder : {app, profiles, work + "/config", work + "/data", setFolder})
        MakeFolder(folder);
    WriteText(app + "/drelmark.ini", "SoxDirectory=\n");
    WriteText(profiles + "/Rig 32ch.txt", ReadText(settings.rig));
    WriteText(profiles + "/Mono 32ch.txt",
              MonoProfile(kChannels, [](int channel) { return "Ch " + std::to_string(channel); }));
    setenv("XDG_CONFIG_HOME", (work + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (work + "/data").c_str(), 1);

    std::vector<std::string> parts;
    std::fprintf(stderr, "Generating %d parts of %d s, 32 channels of 24-bit, in %s\n", kParts,
                 settings.seconds, setFolder.c_str());
    for (int part = 1; part <= kParts; ++part) {
        parts.push_back("Gig_" + std::to_string(part) + ".wav");
        WriteNoisePart(setFolder + "/" + parts.back(),
                       {kChannels, SF_FORMAT_PCM_24, kSampleRate,
                        static_cast<sf_count_t>(settings.seconds) * kSampleRate},
                       static_cast<std::uint64_t>(part));
    }

    wxApp::SetInstance(new BenchApp);
    int count = 1;
    char* arguments[] = {argv[0], nullptr};
    if (!wxEntryStart(count, arguments) || !wxTheApp->CallOnInit())
        Fail("cannot start the toolkit: is there a display? (bench/window.sh runs it under Xvfb)");
    KeepNameBytes();
    SetExecutablePathForTesting(wxString::FromUTF8(app + "/drelmark"));
    {
        WindowRunner window;
        std::printf("The window's one-pass run against the command line, %d paired rounds, "
                    "3 parts x %d s of 32 ch 24-bit:\n",
                    settings.rounds, settings.seconds);
        std::printf("%-18s %7s %7s   %13s   %13s   %6s\n", "window / cli", "wall", "cpu",
                    "wall s (w, c)", "cpu s (w, c)", "gui s");
        for (const Case& split : {Case{"rig", "Rig 32ch"}, Case{"mono", "Mono 32ch"}})
            RunCase(split, settings, window, setFolder, parts, profiles);
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    RemoveTree(work);
    return 0;
}
