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

#include "core/AppPaths.h"
#include "platform/NameBytes.h"
#include "window/StrandelMain.h"

#include <sndfile.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/statusbr.h>

#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

extern char** environ;

namespace {
constexpr int kChannels = 32;
constexpr int kSampleRate = 48000;
constexpr int kBytesPerSample = 3;
constexpr int kParts = 3;

std::string gWork; // removed on the way out

[[noreturn]] void Fail(const std::string& message)
{
    std::fprintf(stderr, "drelmark_window_bench: %s\n", message.c_str());
    if (!gWork.empty())
        nftw(
            gWork.c_str(),
            [](const char* path, const struct stat*, int, FTW*) { return remove(path); }, 16,
            FTW_DEPTH | FTW_PHYS);
    std::exit(1);
}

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

double Seconds(const timeval& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

double ProcessorSeconds(const rusage& usage)
{
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

std::string Absolute(const std::string& path)
{
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved)
        Fail("cannot find " + path);
    std::string absolute = resolved;
    std::free(resolved);
    return absolute;
}

std::string ReadText(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file)
        Fail("cannot read " + path);
    std::string text;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, got);
    std::fclose(file);
    return text;
}

void WriteText(const std::string& path, const std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size())
        Fail("cannot write " + path);
    std::fclose(file);
}

void MakeFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0755) != 0)
        Fail("cannot make " + path + ": " + std::strerror(errno));
}

// Full-scale noise: any bytes are valid 24-bit samples.
void WriteNoisePart(const std::string& path, int seconds, std::uint64_t seed)
{
    SF_INFO info{};
    info.channels = kChannels;
    info.samplerate = kSampleRate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        Fail("cannot write " + path + ": " + sf_strerror(nullptr));
    std::uint64_t state = 0x9E3779B97F4A7C15ull * (seed + 1);
    constexpr sf_count_t kBlockFrames = 4800;
    std::vector<std::uint64_t> words((kBlockFrames * kChannels * kBytesPerSample + 7) / 8);
    const sf_count_t frames = static_cast<sf_count_t>(seconds) * kSampleRate;
    for (sf_count_t done = 0; done < frames;) {
        const sf_count_t count = std::min(kBlockFrames, frames - done);
        for (std::uint64_t& word : words) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        const sf_count_t bytes = count * kChannels * kBytesPerSample;
        if (sf_write_raw(file, words.data(), bytes) != bytes)
            Fail("cannot write " + path + ": " + sf_strerror(file));
        done += count;
    }
    sf_close(file);
}

std::string MonoProfile()
{
    std::string text = "32 channels - one file each\n";
    for (int channel = 1; channel <= kChannels; ++channel)
        text += "Ch " + std::to_string(channel) + ", " + std::to_string(channel) + "\n";
    return text;
}

// Removes what a run wrote beside the parts and puts it out of the page
// cache's dirty pages, so that no run pays for the last one's writes.
void RemoveOutputs(const std::string& folder, const std::vector<std::string>& keep)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        Fail("cannot list " + folder);
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && std::find(keep.begin(), keep.end(), name) == keep.end())
            names.push_back(name);
    }
    closedir(dir);
    for (const std::string& name : names)
        std::remove((folder + "/" + name).c_str());
    sync();
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

Cost RunCommandLine(const std::vector<std::string>& command, const std::string& folder)
{
    std::vector<char*> argv;
    for (const std::string& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        Fail("cannot start " + command[0] + ": " + std::strerror(failed));
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    Cost cost;
    cost.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.processor = ProcessorSeconds(usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Fail("the command line failed on the set in " + folder);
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
    const char* temp = std::getenv("TMPDIR");
    settings.folder = temp && *temp ? temp : "/tmp";
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc)
            Fail("usage: drelmark_window_bench --cli PATH [--seconds N] [--rounds N] "
                 "[--folder DIR] [--rig PROFILE]");
        const std::string value = argv[++i];
        if (option == "--cli")
            settings.cli = Absolute(value);
        else if (option == "--rig")
            settings.rig = Absolute(value);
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
    // Once each unmeasured: the libraries and the profile in memory.
    RemoveOutputs(setFolder, parts);
    window.Split(firstPart, split.profileName);
    RemoveOutputs(setFolder, parts);
    RunCommandLine(command, setFolder);

    std::vector<double> wallRatios, processorRatios, windowWall, windowProcessor, cliWall,
        cliProcessor, windowThread;
    for (int round = 0; round < settings.rounds; ++round) {
        Cost windowCost, cliCost;
        for (const bool windowTurn : {round % 2 == 0, round % 2 == 1}) {
            RemoveOutputs(setFolder, parts);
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
                     "  %s round %d: wall %.2f / %.2f s, processor %.2f / %.2f s, "
                     "window's thread %.3f s\n",
                     split.label.c_str(), round + 1, windowCost.wall, cliCost.wall,
                     windowCost.processor, cliCost.processor, windowCost.windowThread);
    }
    RemoveOutputs(setFolder, parts);
    std::printf("%-18s %6.2fx %6.2fx   %6.2f %6.2f   %6.2f %6.2f   %6.3f\n", split.label.c_str(),
                Median(wallRatios), Median(processorRatios), Median(windowWall), Median(cliWall),
                Median(windowProcessor), Median(cliProcessor), Median(windowThread));
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
    wxDISABLE_DEBUG_SUPPORT();
    const Settings settings = ParseSettings(argc, argv);
    std::string work = settings.folder + "/drelmark-window-bench-XXXXXX";
    if (!mkdtemp(work.data()))
        Fail("cannot make a folder in " + settings.folder);
    gWork = work;
    // The window's program folder, configuration and data of the bench's own.
    const std::string app = work + "/app";
    const std::string profiles = app + "/Profiles";
    const std::string setFolder = work + "/set";
    for (const std::string& folder : {app, profiles, work + "/config", work + "/data", setFolder})
        MakeFolder(folder);
    WriteText(app + "/drelmark.ini", "SoxDirectory=\n");
    WriteText(profiles + "/Rig 32ch.txt", ReadText(settings.rig));
    WriteText(profiles + "/Mono 32ch.txt", MonoProfile());
    setenv("XDG_CONFIG_HOME", (work + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (work + "/data").c_str(), 1);

    std::vector<std::string> parts;
    std::fprintf(stderr, "Generating %d parts of %d s, 32 channels of 24-bit, in %s\n", kParts,
                 settings.seconds, setFolder.c_str());
    for (int part = 1; part <= kParts; ++part) {
        parts.push_back("Gig_" + std::to_string(part) + ".wav");
        WriteNoisePart(setFolder + "/" + parts.back(), settings.seconds,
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
    nftw(
        work.c_str(), [](const char* path, const struct stat*, int, FTW*) { return remove(path); },
        16, FTW_DEPTH | FTW_PHYS);
    return 0;
}
