#include "cli/CommandLine.h"

#include "core/AppPaths.h"
#include "engine/BuiltinDemux.h"
#include "cli/Console.h"
#include "sox/DemuxRun.h"
#include "core/FileListing.h"
#include "cli/Interrupt.h"
#include "cli/Options.h"
#include "core/Platform.h"
#include "core/ProfileCatalogue.h"
#include "core/RecordingSet.h"
#include "core/Settings.h"
#include "sox/SoxRunTracker.h"
#include "core/StatusLog.h"

#include <wx/filename.h>

#include <memory>
#include <set>
#include <vector>

namespace {
const char* const kProgramName = "drelmark-cli";
// The window's settings file; both programs share it.
const char* const kSettingsFileName = "drelmark.ini";

// The rest of the file knows the parsed options by this name.
using Options = CliOptions;

// One recording set of the run, from its drop to its plan.
struct SetJob
{
    wxString file; // the FILE that named it, made absolute
    DemuxState state;
    wxString dropLog; // what the window shows for the drop
    DemuxPlan plan;
    BuiltinPlan builtin;
    std::int64_t unitsPerSoxRun = 0;
    std::int64_t units = 0; // the set's share of the progress
};

int UsageError(const wxString& message)
{
    WriteText(stderr, wxString(kProgramName) + ": " + message + "\nTry '" + kProgramName +
                          " --help' for more information.\n");
    return kExitRefused;
}

wxString Absolute(const wxString& path)
{
    wxFileName name(path);
    name.MakeAbsolute();
    return name.GetFullPath();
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
        profilePath = Absolute(options.profileFile);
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

// Which set a drop found, to process each set once whichever part named it.
wxString SetKey(const DemuxState& state)
{
    if (!state.setIsNumbered)
        return state.droppedPath;
    return Platform::JoinPath(state.setDirectory, state.setBaseName.Lower() + "_*");
}

// Recognises the set of every FILE as a drop does. False when a FILE
// cannot name a set; the reasons are on the console.
bool CollectSets(const wxArrayString& files, const DemuxState& defaults, std::vector<SetJob>& jobs,
                 Console& console)
{
    bool allUsable = true;
    std::set<wxString> seen;
    for (const wxString& file : files) {
        const wxString path = Absolute(file);
        const auto refuse = [&](const wxString& reason) {
            console.Write(wxString(kProgramName) + ": " + path + ": " + reason + "\n");
            allUsable = false;
        };
        if (wxFileName::DirExists(path)) {
            refuse("is a folder");
            continue;
        }
        if (!wxFileName::FileExists(path)) {
            refuse("no such file");
            continue;
        }
        SetJob job;
        job.file = path;
        job.state = defaults;
        wxArrayString dropped;
        dropped.Add(path);
        HeldLog dropLog;
        DetectRecordingSet(dropped, job.state, dropLog);
        job.dropLog = dropLog.Text();
        if (job.state.setDirectory.empty()) {
            refuse("not a .WAV file");
            continue;
        }
        if (job.state.setFileCount == 0) {
            refuse("no part of its set is found");
            continue;
        }
        if (seen.insert(SetKey(job.state)).second)
            jobs.push_back(job);
    }
    return allUsable;
}

wxArrayString InputPaths(const DemuxState& state)
{
    wxArrayString paths;
    for (int part = 1; part <= state.setFileCount; ++part)
        paths.Add(Platform::JoinPath(state.setDirectory, InputFileName(state, part)));
    return paths;
}

std::int64_t FileBytes(const wxArrayString& paths)
{
    std::int64_t bytes = 0;
    for (const wxString& path : paths) {
        const wxULongLong size = wxFileName::GetSize(path);
        if (size != wxInvalidSize)
            bytes += static_cast<std::int64_t>(size.GetValue());
    }
    return bytes;
}

// The entries the engine hands to SoX.
std::vector<size_t> SoxEntries(const SetJob& job, Engine engine)
{
    return engine == Engine::Builtin ? job.builtin.soxEntries : AllEntries(job.plan);
}

// Runs every check of the set; on refusal gives false and the log message.
bool PlanSet(SetJob& job, Engine engine, const DemuxOptions& demuxOptions, wxString& refusal)
{
    if (!PrepareDemux(job.state, demuxOptions, job.plan, refusal))
        return false;
    if (engine == Engine::Sox) {
        if (RunsSox(job.state, job.plan) && !FindSox(job.state, refusal))
            return false;
        job.unitsPerSoxRun = FileBytes(InputPaths(job.state)) / job.state.setFileCount;
    } else {
        if (!PrepareBuiltinDemux(job.state, job.plan, job.builtin, refusal))
            return false;
        job.unitsPerSoxRun = job.builtin.sampleBytes / job.state.setFileCount;
        if (!job.builtin.directEntries.empty())
            job.units += job.builtin.sampleBytes;
    }
    job.units += job.unitsPerSoxRun * SoxRunCount(job.state, SoxEntries(job, engine).size());
    return true;
}

// Every file the set's run writes, part files included.
wxArrayString WrittenPaths(const SetJob& job, Engine engine)
{
    wxArrayString paths;
    if (engine == Engine::Builtin) {
        for (size_t entry : job.builtin.directEntries)
            paths.Add(Platform::JoinPath(job.state.setDirectory,
                                         FinalOutputName(job.state, job.plan, entry)));
    }
    for (const wxString& name : SoxWrittenNames(job.state, job.plan, SoxEntries(job, engine)))
        paths.Add(Platform::JoinPath(job.state.setDirectory, name));
    return paths;
}

bool SamePath(const wxString& a, const wxString& b)
{
    const wxFileName first(a);
    const wxFileName second(b);
    return first.GetPath() == second.GetPath() &&
           SameNameIgnoringCase(first.GetFullName(), second.GetFullName());
}

// A file one set writes that another set reads or writes too: processing
// the sets one after the other would overwrite a recording or an output.
wxString FindClashBetweenSets(const std::vector<SetJob>& jobs, Engine engine)
{
    std::vector<wxArrayString> written;
    for (const SetJob& job : jobs)
        written.push_back(WrittenPaths(job, engine));
    for (size_t a = 0; a < jobs.size(); ++a) {
        for (size_t b = 0; b < jobs.size(); ++b) {
            if (a == b)
                continue;
            for (const wxString& path : written[a]) {
                for (const wxString& input : InputPaths(jobs[b].state)) {
                    if (SamePath(path, input))
                        return path + " would overwrite a recording of another set - aborting!";
                }
                for (const wxString& other : written[b]) {
                    if (SamePath(path, other))
                        return path + " would be written by two sets - aborting!";
                }
            }
        }
    }
    return wxString();
}

wxString Quoted(const wxString& argument)
{
    if (!argument.empty() && argument.find_first_of(" \t'\"\\$`*?") == wxString::npos)
        return argument;
    wxString quoted = argument;
    quoted.Replace("'", "'\\''");
    return "'" + quoted + "'";
}

wxString CommandText(const wxArrayString& arguments)
{
    wxString text;
    for (const wxString& argument : arguments)
        text += (text.empty() ? "" : " ") + Quoted(argument);
    return text;
}

// What a run would do, on standard output.
void ShowPlan(const SetJob& job, Engine engine)
{
    wxString text = job.file + "\n";
    if (engine == Engine::Builtin) {
        const PartFormat& format = job.builtin.format;
        text += wxString::Format("  %d part(s), %d channels, %s, %d Hz\n", job.state.setFileCount,
                                 format.channels, SampleTypeName(format.format), format.sampleRate);
        for (size_t i = 0; i < job.builtin.directEntries.size(); ++i) {
            wxString channels;
            for (int channel : job.builtin.directChannels[i])
                channels += wxString::Format(" %d", channel);
            text += "  " +
                    Platform::JoinPath(job.state.setDirectory,
                                       FinalOutputName(job.state, job.plan, job.builtin.directEntries[i])) +
                    " <- channels" + channels + "\n";
        }
    }
    const std::vector<size_t> soxEntries = SoxEntries(job, engine);
    for (int part = 1; part <= job.state.setFileCount; ++part) {
        for (size_t entry : soxEntries)
            text += "  " + CommandText(SplitArguments(job.state, job.plan, entry, part)) + "\n";
    }
    if (job.state.setIsNumbered) {
        for (size_t entry : soxEntries)
            text += "  " + CommandText(JoinArguments(job.state, job.plan, entry)) + "\n";
    }
    WriteText(stdout, text);
}

enum class SetResult { Written, Failed, Stopped };

SetResult RunSet(const SetJob& job, Engine engine, const DemuxOptions& demuxOptions,
                 StatusLog& log, ProgressMeter& progress)
{
    log.LogReplace(job.dropLog);
    wxArrayString finalPaths;
    for (size_t entry : SoxEntries(job, engine))
        finalPaths.Add(Platform::JoinPath(job.state.setDirectory,
                                          FinalOutputName(job.state, job.plan, entry)));
    SoxRunTracker tracker(progress, job.unitsPerSoxRun, finalPaths);

    bool succeeded = false;
    if (engine == Engine::Sox) {
        succeeded = RunDemux(job.state, demuxOptions, log, &tracker) == 0;
    } else {
        succeeded =
            RunBuiltinDemux(job.state, job.plan, job.builtin, log, progress, tracker).Succeeded();
    }
    if (InterruptRequested()) {
        tracker.RemoveUnfinished();
        return SetResult::Stopped;
    }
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

    DemuxState defaults;
    defaults.profilesDirectory = profilesDirectory;
    defaults.soxDirectory = SoxDirectoryBeside(programFolder);

    Console console(!options.quiet && !options.dryRun && Platform::StandardErrorIsTerminal());
    std::vector<SetJob> jobs;
    bool refused = !CollectSets(options.files, defaults, jobs, console);
    for (SetJob& job : jobs) {
        wxString refusal;
        if (!PlanSet(job, options.engine, demuxOptions, refusal)) {
            console.Write(job.dropLog + refusal + "\n");
            refused = true;
        }
    }
    if (!refused) {
        const wxString clash = FindClashBetweenSets(jobs, options.engine);
        if (!clash.empty()) {
            console.Write(wxString(kProgramName) + ": " + clash + "\n");
            refused = true;
        }
    }
    if (refused)
        return kExitRefused;

    if (options.dryRun) {
        for (const SetJob& job : jobs)
            ShowPlan(job, options.engine);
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
                                     : RunSet(job, options.engine, demuxOptions, log, progress);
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
    const ParsedOptions parsed = ParseOptions(arguments);
    if (const auto* error = std::get_if<ArgumentError>(&parsed))
        return UsageError(error->message);
    const Options& options = std::get<CliOptions>(parsed);

    switch (options.action) {
    case Action::Help:
        WriteText(stdout, HelpText());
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
