#include "cli/CommandLine.h"

#include "core/AppPaths.h"
#include "cli/Batch.h"
#include "cli/Console.h"
#include "sox/SoxRuns.h"
#include "cli/Interrupt.h"
#include "core/Platform.h"
#include "core/ProfileCatalogue.h"
#include "core/Settings.h"
#include "core/StatusLog.h"

#include <wx/filename.h>

#include <vector>

namespace {
const char* const kProgramName = "drelmark-cli";
// The window's settings file; both programs share it.
const char* const kSettingsFileName = "drelmark.ini";

const char* const kHelp =
    "Usage: drelmark-cli [OPTION]... FILE.wav...\n"
    "Splits multi-channel WAV recordings into one WAV file per profile entry,\n"
    "written beside the recording. Each FILE names a recording set as a drop on\n"
    "the window does: a single file, or any part of a numbered set (Gig_1.wav,\n"
    "Gig_2.wav, ...). Files of the same set are processed once.\n"
    "\n"
    "  --profile NAME       a profile of the Profiles folder beside the program\n"
    "                       (without one: the first, as in the window)\n"
    "  --profile-file PATH  a profile file anywhere\n"
    "  --prefix MODE        none (default), filename, date or custom=TEXT\n"
    "  --engine ENGINE      builtin (default): reads each set once and writes every\n"
    "                       output directly; entries that mix channels go to SoX\n"
    "                       sox: the window's SoX runs, one per part and entry\n"
    "  --dry-run            check everything and show what would be written\n"
    "  --quiet              say nothing unless a set fails or is refused\n"
    "  --list-profiles      list the profiles and exit\n"
    "  --help               show this help and exit\n"
    "  --version            show the version and exit\n"
    "\n"
    "Exit status: 0 when every output was written, 1 when any failed, 2 for a\n"
    "usage error or refused input, in which case nothing was written.\n";

enum class Action { Split, ListProfiles, Help, Version };

struct Options
{
    Action action = Action::Split;
    bool profileNamed = false;
    wxString profileName;
    wxString profileFile;
    PrefixMode prefixMode = PrefixMode::None;
    wxString customPrefix;
    Engine engine = Engine::Builtin;
    bool dryRun = false;
    bool quiet = false;
    wxArrayString files;
};

int UsageError(const wxString& message)
{
    WriteText(stderr, wxString(kProgramName) + ": " + message + "\nTry '" + kProgramName +
                          " --help' for more information.\n");
    return kExitRefused;
}

bool ParsePrefix(const wxString& value, Options& options)
{
    if (value == "none")
        options.prefixMode = PrefixMode::None;
    else if (value == "filename")
        options.prefixMode = PrefixMode::FileName;
    else if (value == "date")
        options.prefixMode = PrefixMode::Date;
    else if (value.StartsWith("custom=", &options.customPrefix))
        options.prefixMode = PrefixMode::Custom;
    else
        return false;
    return true;
}

bool ParseArguments(const wxArrayString& arguments, Options& options, wxString& error)
{
    bool optionsEnded = false;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const wxString& argument = arguments[i];
        if (optionsEnded || !argument.StartsWith("-") || argument == "-") {
            options.files.Add(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        wxString name = argument;
        wxString value;
        const bool inlineValue = argument.StartsWith("--") && argument.Find('=') != wxNOT_FOUND;
        if (inlineValue) {
            name = argument.BeforeFirst('=');
            value = argument.AfterFirst('=');
        }
        const auto takeValue = [&] {
            if (inlineValue)
                return true;
            if (i + 1 >= arguments.size()) {
                error = name + " needs a value";
                return false;
            }
            value = arguments[++i];
            return true;
        };
        const auto noValue = [&] {
            if (!inlineValue)
                return true;
            error = name + " takes no value";
            return false;
        };

        bool ok = true;
        if (name == "--help" || name == "-h") {
            ok = noValue();
            options.action = Action::Help;
        } else if (name == "--version") {
            ok = noValue();
            options.action = Action::Version;
        } else if (name == "--list-profiles") {
            ok = noValue();
            options.action = Action::ListProfiles;
        } else if (name == "--dry-run") {
            ok = noValue();
            options.dryRun = true;
        } else if (name == "--quiet" || name == "-q") {
            ok = noValue();
            options.quiet = true;
        } else if (name == "--profile") {
            ok = takeValue();
            options.profileNamed = true;
            options.profileName = value;
        } else if (name == "--profile-file") {
            ok = takeValue();
            options.profileFile = value;
            if (ok && value.empty()) {
                error = "--profile-file needs a path";
                ok = false;
            }
        } else if (name == "--prefix") {
            ok = takeValue();
            if (ok && !ParsePrefix(value, options)) {
                error = "unknown prefix '" + value + "' (none, filename, date or custom=TEXT)";
                ok = false;
            }
        } else if (name == "--engine") {
            ok = takeValue();
            if (ok && value == "builtin") {
                options.engine = Engine::Builtin;
            } else if (ok && value == "sox") {
                options.engine = Engine::Sox;
            } else if (ok) {
                error = "unknown engine '" + value + "' (builtin or sox)";
                ok = false;
            }
        } else {
            error = "unknown option " + argument;
            ok = false;
        }
        if (!ok)
            return false;
    }
    if (options.profileNamed && !options.profileFile.empty()) {
        error = "give either --profile or --profile-file, not both";
        return false;
    }
    if (options.action == Action::Split && options.files.empty()) {
        error = "no FILE given";
        return false;
    }
    return true;
}

// The SoX folder from the settings file beside the program. The window runs
// in its own folder, so a relative folder is taken from there.
wxString SoxDirectoryBeside(const wxString& programFolder)
{
    wxString soxDirectory;
    ReadSettingsFile(Platform::JoinPath(programFolder, kSettingsFileName), soxDirectory);
    wxFileName folder = wxFileName::DirName(soxDirectory);
    if (soxDirectory.empty() || folder.IsAbsolute())
        return soxDirectory;
    folder.MakeAbsolute(programFolder);
    return folder.GetPath(wxPATH_GET_VOLUME);
}

bool ChooseProfile(const Options& options, const wxString& profilesDirectory,
                   wxString& profilePath, wxString& error)
{
    if (!options.profileFile.empty()) {
        wxFileName file(options.profileFile);
        file.MakeAbsolute();
        profilePath = file.GetFullPath();
        if (wxFileName::FileExists(profilePath))
            return true;
        error = "cannot open the profile file " + profilePath;
        return false;
    }
    const wxArrayString names = ScanProfiles(profilesDirectory);
    if (options.profileNamed) {
        if (names.Index(options.profileName, true) == wxNOT_FOUND) {
            error = "no profile '" + options.profileName + "' in " + profilesDirectory +
                    " (--list-profiles shows them)";
            return false;
        }
        profilePath = Platform::JoinPath(profilesDirectory,
                                         ProfileFileName(profilesDirectory, options.profileName));
    } else if (!names.empty()) {
        profilePath =
            Platform::JoinPath(profilesDirectory, ProfileFileName(profilesDirectory, names[0]));
    }
    return true;
}

// A run's log on the console (or held back), its progress on the meter and
// interrupts as its stop.
class BatchObserver : public RunObserver
{
public:
    BatchObserver(StatusLog& runLog, ProgressMeter& meter) : log(runLog), progress(meter) {}
    void Log(const wxString& text) override { log.LogAppend(text); }
    void Advance(std::int64_t units) override { progress.Advance(units); }
    bool StopRequested() override { return progress.StopRequested(); }

private:
    StatusLog& log;
    ProgressMeter& progress;
};

// Plans every set; false when any FILE or set is refused, the reasons on
// the console.
bool PlanSets(const Options& options, const wxString& soxDirectory,
              const DemuxOptions& demuxOptions, std::vector<SetJob>& jobs, Console& console)
{
    const CollectedSets collected = CollectSets(options.files);
    bool refused = !collected.refusals.empty();
    for (const Refusal& refusal : collected.refusals)
        console.Write(wxString(kProgramName) + ": " + refusal.message + "\n");
    for (const NamedSet& named : collected.sets) {
        Checked<SetJob> job = PlanSet(named, options.engine, soxDirectory, demuxOptions);
        if (job.Ok()) {
            jobs.push_back(job.Value());
            continue;
        }
        console.Write(RecognisedSetLog(named.file, named.set) + job.Why().LogText() + "\n");
        refused = true;
    }
    if (refused)
        return false;
    if (std::optional<Refusal> clash = FindClashBetweenSets(jobs, options.engine)) {
        console.Write(wxString(kProgramName) + ": " + clash->message + " - aborting!\n");
        return false;
    }
    return true;
}

enum class SetResult { Written, Failed, Stopped };

SetResult RunSet(const SetJob& job, Engine engine, StatusLog& log, ProgressMeter& progress)
{
    log.LogReplace(job.recognisedLog);
    BatchObserver observer(log, progress);
    bool succeeded = false;
    if (engine == Engine::Sox) {
        succeeded = RunSoxDemux(job.plan, observer, job.unitsPerSoxRun).failures == 0;
    } else {
        succeeded =
            RunBuiltinDemux(job.plan, job.builtin, observer, job.unitsPerSoxRun).Succeeded();
    }
    if (InterruptRequested())
        return SetResult::Stopped;
    return succeeded ? SetResult::Written : SetResult::Failed;
}

int SplitSets(const Options& options, const wxString& programFolder)
{
    const wxString profilesDirectory = Platform::JoinPath(programFolder, "Profiles");
    DemuxOptions demuxOptions;
    demuxOptions.prefixMode = options.prefixMode;
    demuxOptions.customPrefix = options.customPrefix;
    wxString error;
    if (!ChooseProfile(options, profilesDirectory, demuxOptions.profilePath, error))
        return UsageError(error);

    Console console(!options.quiet && !options.dryRun && Platform::StandardErrorIsTerminal());
    std::vector<SetJob> jobs;
    if (!PlanSets(options, SoxDirectoryBeside(programFolder), demuxOptions, jobs, console))
        return kExitRefused;

    if (options.dryRun) {
        for (const SetJob& job : jobs)
            WriteText(stdout, DryRunText(job, options.engine));
        return kExitSuccess;
    }

    CatchInterrupts();
    std::int64_t totalUnits = 0;
    for (const SetJob& job : jobs)
        totalUnits += job.units;
    ProgressMeter progress(console, totalUnits);
    int failedSets = 0;
    for (const SetJob& job : jobs) {
        ConsoleLog direct(console);
        HeldLog held;
        StatusLog& log = options.quiet ? static_cast<StatusLog&>(held) : direct;
        const SetResult result = InterruptRequested()
                                     ? SetResult::Stopped
                                     : RunSet(job, options.engine, log, progress);
        if (result == SetResult::Stopped) {
            progress.Finish();
            console.Write("\nInterrupted: unfinished files removed\n");
            EndAsInterrupted();
        }
        if (result == SetResult::Failed) {
            ++failedSets;
            held.Release(console);
        }
    }
    progress.Finish();
    return failedSets == 0 ? kExitSuccess : kExitFailed;
}
} // namespace

int RunCommandLine(const wxArrayString& arguments)
{
    Options options;
    wxString error;
    if (!ParseArguments(arguments, options, error))
        return UsageError(error);

    switch (options.action) {
    case Action::Help:
        WriteText(stdout, kHelp);
        return kExitSuccess;
    case Action::Version:
        WriteText(stdout, wxString(kProgramName) + " " + DRELMARK_VERSION + "\n");
        return kExitSuccess;
    case Action::ListProfiles:
        for (const wxString& name :
             ScanProfiles(Platform::JoinPath(ExecutableFolder(), "Profiles")))
            WriteText(stdout, name + "\n");
        return kExitSuccess;
    case Action::Split:
        break;
    }
    return SplitSets(options, ExecutableFolder());
}
