/*
 * Turns a command line into an exit status: the arguments are parsed, the action is dispatched,
 * and a split goes through planning, earlier-stem handling, folder locks and the engine runs. All
 * sets are planned before an output folder is made, so a planning refusal comes before anything is
 * written. The vector of jobs is the shared state: the planning steps fill and rewrite it in
 * place, and the run loop then reads it in order. Sets put aside because of their format travel in
 * a second vector and turn the final status into a failure.
 */
#include "cli/CommandLine.h"

#include "run/RunLines.h"
#include "core/AppPaths.h"
#include "platform/NameBytes.h"
#include "run/Batch.h"
#include "run/EarlierStems.h"
#include "run/Trim.h"
#include "cli/Console.h"
#include "run/SoxDemux.h"
#include "sox/SoxRuns.h"
#include "cli/MakeProfile.h"
#include "cli/Options.h"
#include "cli/Report.h"
#include "files/AtomicOutput.h"
#include "platform/Platform.h"
#include "core/Profile.h"
#include "core/ProfileCatalogue.h"
#include "core/RecorderSets.h"
#include "core/Settings.h"
#include "platform/StopSignals.h"
#include "core/StatusLog.h"
#include "core/WriteChecks.h"

#include <wx/filename.h>

#include <set>
#include <utility>
#include <vector>

namespace {
// The rest of the file knows the parsed options by this name.
using Options = CliOptions;

// Hands back the refused status, so callers return its value directly; a profile that cannot be
// chosen ends here just as a bad argument does.
int UsageError(const wxString& message)
{
    WriteText(stderr, wxString(kProgramName) + ": " + message + "\nTry '" + kProgramName +
                          " --help' for more information.\n");
    return kExitRefused;
}

// The SoX folder from the window's settings file beside the program, read
// as the window reads it.
wxString SoxDirectoryBeside(const wxString& programFolder)
{
    // Starts empty, so if the read leaves it untouched, SoxDirectoryIn is given an empty string.
    wxString soxDirectory;
    ReadSettingsFile(Platform::JoinPath(programFolder, SettingsFileName(kWindowProgramName)),
                     soxDirectory);
    return SoxDirectoryIn(soxDirectory, programFolder);
}

// The profile file the options name, or the first profile; empty when there
// is none to take.
Checked<wxString> ChooseProfile(const Options& options, const wxString& profilesDirectory)
{
    // A profile given by path wins over one given by name, and the profile folder is then not
    // scanned. The path is made absolute, so the plan and the refusal message both carry the full
    // path.
    if (!options.profileFile.empty()) {
        wxFileName file(options.profileFile);
        file.MakeAbsolute();
        const wxString profilePath = file.GetFullPath();
        if (wxFileName::FileExists(profilePath))
            return profilePath;
        return Refusal{Refusal::Kind::NoProfile, profilePath,
                       "cannot open the profile file " + profilePath};
    }
    const wxArrayString names = ScanProfiles(profilesDirectory);
    // The flag decides, not the name's text: with it set, even an empty name is looked up and does
    // not fall through to the first profile.
    if (options.profileNamed) {
        // The second argument makes the match case-sensitive, so "Live" does not find "live".
        if (names.Index(options.profileName, true) == wxNOT_FOUND)
            return Refusal{Refusal::Kind::NoProfile, options.profileName,
                           "no profile '" + options.profileName + "' in " + profilesDirectory +
                               " (--list-profiles shows them)"};
        return Platform::JoinPath(profilesDirectory,
                                  ProfileFileName(profilesDirectory, options.profileName));
    }
    // No profile at all is a successful result with an empty path, not a refusal; the planner gets
    // the empty path and WarnOfLookAlikes returns at once on it.
    if (names.empty())
        return wxString();
    return Platform::JoinPath(profilesDirectory, ProfileFileName(profilesDirectory, names[0]));
}

// Lines of the profile that look like entries but are notes by the rules:
// a typo that would leave a stem out without a word.
void WarnOfLookAlikes(const wxString& profilePath, Console& console)
{
    if (profilePath.empty())
        return;
    const Checked<Profile> profile = ReadProfileEntries(profilePath);
    // A profile that cannot be read ends the warnings without a word, since this function only
    // warns and has no way to refuse.
    if (!profile.Ok())
        return;
    for (const EntryLookAlike& line : profile.Value().lookAlikes)
        console.Write(wxString(kProgramName) + ": " +
                      LookAlikeWarning(profile.Value().fileName, line) + "\n");
}

// A run's log on the console (or held back), its progress on the meter and
// interrupts as its stop.
class BatchObserver : public RunObserver
{
public:
    // Keeps references only, so the log and the meter must outlive the observer; RunSet builds one
    // for each run from objects its caller holds.
    BatchObserver(StatusLog& runLog, ProgressMeter& meter) : log(runLog), progress(meter) {}
    void Log(const wxString& text) override { log.LogAppend(text); }
    void Advance(std::int64_t units) override { progress.Advance(units); }
    // An engine learns of an interrupt by asking here, and the question goes on to the meter.
    bool StopRequested() override { return progress.StopRequested(); }
    bool Stoppable() const override { return true; }

private:
    StatusLog& log;
    ProgressMeter& progress;
};

// Where a set is: a session of chunks by its folder, which names it (every
// session holds a 00000001.WAV), any other set by the file that named it.
wxString SetPlace(const NamedSet& named)
{
    return IsChunkSession(named.set) ? named.set.directory : named.file;
}

// A refusal of a session's set that names only its file names its folder too.
Refusal NamingTheSession(const NamedSet& named, Refusal why)
{
    // The search for the folder keeps it from being named twice: for a session in /card/A, "no
    // entries" becomes "/card/A: no entries", while a message already holding /card/A stays as it
    // is.
    if (IsChunkSession(named.set) && !why.message.Contains(named.set.directory))
        why.message = named.set.directory + ": " + why.message;
    return why;
}

// A set the stems' format cannot hold, set aside so that the other sets of
// a card are split; the call then ends as failed, naming it.
struct SetAside
{
    wxString place;
    Refusal why;
};

// Plans every set into the folders given; false when any FILE or set is
// refused, the reasons on the console. Sets whose stems the format cannot
// hold are set aside instead, unless no other set is left.
bool PlanEachSet(const std::vector<NamedSet>& sets, const Options& options,
                 const wxString& soxDirectory, const DemuxOptions& demuxOptions,
                 std::vector<RecordingJob>& jobs, std::vector<SetAside>& setAside, Console& console)
{
    // PlanSets may call this twice with the same vectors, so the results of an earlier pass must
    // go first.
    jobs.clear();
    jobs.reserve(sets.size());
    setAside.clear();
    bool refused = false;
    // Format refusals wait until the loop is over, because their wording depends on whether other
    // sets go on. The pointers refer to elements of sets, which is not changed here, so they stay
    // valid.
    std::vector<std::pair<const NamedSet*, Refusal>> formatRefusals;
    for (const NamedSet& named : sets) {
        // A copy per set, so the folder worked out for one set does not reach the next.
        DemuxOptions setOptions = demuxOptions;
        setOptions.outputDirectory = OutputFolderFor(named, demuxOptions);
        Checked<RecordingJob> job = PlanSet(named, options.engine, soxDirectory, setOptions);
        std::optional<Refusal> trimmed;
        // Trimming needs a finished plan, so it is tried only on a job that was planned; a value
        // in trimmed means the trim was refused.
        if (job.Ok())
            trimmed = TrimJob(job.Value(), options.engine, options.trim);
        if (job.Ok() && !trimmed) {
            // Taken from the full plan, before HandleEarlierStems can drop entries, because
            // KnownNames and the closing list of files not written rely on it.
            job.Value().profileOutputs = ProfileOutputNames(job.Value());
            jobs.push_back(std::move(job.Value()));
            continue;
        }
        // The job's own refusal is read only when trimmed is empty, which at this point means that
        // planning itself failed.
        const Refusal why = NamingTheSession(
            named, PointToOutputFolder(trimmed ? *trimmed : job.Why(), "--output-dir"));
        if (why.kind == Refusal::Kind::OutputFormat) {
            formatRefusals.emplace_back(&named, why);
            continue;
        }
        console.Write(RecognisedSetLog(named.file, named.set) + "\n\n" + why.LocatedText() +
                      " - aborting!\n");
        // The loop goes on after a refusal, so one call shows the reasons for all refused sets.
        refused = true;
    }
    // With three sets of which one is refused for its format, two jobs are left and this is true.
    // With that one set alone jobs is empty, this is false and the call aborts.
    const bool othersGoOn = !refused && !jobs.empty();
    for (const auto& [named, why] : formatRefusals) {
        console.Write(RecognisedSetLog(named->file, named->set) + "\n\n" + why.LocatedText() +
                      (othersGoOn ? " - this set is not split\n" : " - aborting!\n"));
        setAside.push_back({SetPlace(*named), why});
    }
    // The second half matters only when there were no sets: nothing was refused, no job exists,
    // and the result is still true.
    return othersGoOn || (!refused && formatRefusals.empty());
}

bool PlanSets(const Options& options, const wxString& soxDirectory,
              const DemuxOptions& demuxOptions, std::vector<RecordingJob>& jobs,
              std::vector<SetAside>& setAside, Console& console)
{
    const CollectedSets collected = CollectSets(options.files);
    bool refused = !collected.refusals.empty();
    for (const Refusal& refusal : collected.refusals)
        console.Write(wxString(kProgramName) + ": " + refusal.message + "\n");
    // Quiet drops the notes, but the refusals above are written regardless.
    if (!options.quiet) {
        for (const wxString& note : collected.notes)
            console.Write(wxString(kProgramName) + ": " + note + "\n");
    }
    // PlanEachSet stands left of the "||" so that it runs and reports its own refusals even when a
    // FILE was already refused.
    if (!PlanEachSet(collected.sets, options, soxDirectory, demuxOptions, jobs, setAside,
                     console) ||
        refused)
        return false;
    std::optional<Refusal> clash = FindClashBetweenSets(jobs, options.engine);
    // Separate folders are tried only when one output folder was given for several jobs; otherwise
    // the clash stands and refuses the call.
    if (clash && !demuxOptions.outputDirectory.empty() && jobs.size() > 1) {
        // The sets' outputs would meet in the one folder: a folder for each.
        DemuxOptions apart = demuxOptions;
        apart.outputDirectory += Platform::PathSeparator() + "*";
        if (!PlanEachSet(collected.sets, options, soxDirectory, apart, jobs, setAside, console))
            return false;
        clash = FindClashBetweenSets(jobs, options.engine);
    }
    // Room is checked last, on the jobs in their final folders, and only when no clash is left.
    if (!clash)
        clash = CheckRoom(jobs, options.engine);
    if (clash) {
        console.Write(wxString(kProgramName) + ": " + clash->message + " - aborting!\n");
        return false;
    }
    return true;
}

// --existing: refused while an earlier stem stands, naming each; with keep,
// every job planned again without the entries whose stems are complete.
bool HandleEarlierStems(std::vector<RecordingJob>& jobs, const Options& options, Console& console)
{
    if (options.existing == ExistingStems::Refuse) {
        // Stems are gathered over all jobs before refusing, so the user sees the whole list at
        // once.
        wxArrayString standing;
        for (const RecordingJob& job : jobs) {
            for (const wxString& path : EarlierStems(job))
                standing.Add(path);
        }
        if (standing.empty())
            return true;
        for (const wxString& path : standing)
            console.Write(wxString(kProgramName) + ": " + path + " is there from an earlier run\n");
        console.Write(wxString(kProgramName) +
                      ": --existing refuse writes over no earlier stem - aborting!\n");
        return false;
    }
    // Any other setting than refuse or keep leaves the jobs as planned.
    if (options.existing != ExistingStems::Keep)
        return true;
    for (RecordingJob& job : jobs) {
        wxArrayString lines;
        const Checked<RecordingJob> kept = KeepCompleteStems(job, options.engine, lines);
        // Jobs before this one are already replaced when a refusal comes, so the caller must give
        // up on false, as SplitSets does.
        if (!kept.Ok()) {
            console.Write(job.recognisedLog + "\n\n" + kept.Why().LocatedText() + " - aborting!\n");
            return false;
        }
        job = kept.Value();
        // Set after the assignment above, which replaces the whole job and would overwrite it.
        // RunSet and the dry run print these lines.
        job.earlierStems = lines;
    }
    return true;
}

// The names every set of the call reads or its profile writes.
wxArrayString KnownNames(const std::vector<RecordingJob>& jobs)
{
    wxArrayString names;
    for (const RecordingJob& job : jobs) {
        // Only the file name is kept: /card/a.wav goes in as a.wav. Names may occur twice.
        for (const wxString& path : job.plan.InputPaths())
            names.Add(wxFileName(path).GetFullName());
        for (const wxString& name : job.profileOutputs)
            names.Add(name);
    }
    return names;
}

// Names each set that was set aside, last, where a long run's end shows it.
void NameSetsAside(const std::vector<SetAside>& setAside, Console& console)
{
    for (const SetAside& aside : setAside)
        console.Write(wxString(kProgramName) + ": not split: " + aside.place + "\n");
}

// Stopped is kept apart from Failed because it ends the whole call, while a failed set is counted
// and the next one still runs.
enum class SetResult { Written, Failed, Stopped };

SetResult RunSet(const RecordingJob& job, Engine engine, StatusLog& log, ProgressMeter& progress)
{
    log.LogReplace(job.recognisedLog);
    for (const wxString& line : job.earlierStems)
        log.LogAppend(line + "\n");
    // A plan without entries counts as written and starts no engine, so it does not turn the exit
    // status into a failure.
    if (job.plan.entries.empty()) {
        log.LogAppend("every stem is complete, nothing to write\n");
        return SetResult::Written;
    }
    BatchObserver observer(log, progress);
    bool succeeded = false;
    if (engine == Engine::Sox) {
        const SoxRunsOutcome outcome =
            RunSoxDemux(job.plan, observer, job.unitsPerSoxRun, "--engine builtin");
        // Clipping counts as failure too: no failed runs but one clipped output still gives
        // Failed.
        succeeded = outcome.failures == 0 && outcome.clippedOutputs == 0;
    } else {
        succeeded =
            RunBuiltinDemux(job.plan, job.builtin, observer, job.unitsPerSoxRun).Succeeded();
    }
    // Asked before the engine's result is used, so a run cut short by a signal is not reported as
    // a failed set.
    if (Platform::StopSignal() != 0)
        return SetResult::Stopped;
    return succeeded ? SetResult::Written : SetResult::Failed;
}

int ReportOnFiles(const Options& options)
{
    // Without a profile named there is nothing to compare with: the first
    // profile of the folder says nothing of this recording.
    wxString profilePath;
    if (options.profileNamed || !options.profileFile.empty()) {
        const Checked<wxString> chosen = ChooseProfile(options, ProfilesFolder());
        if (!chosen.Ok())
            return UsageError(chosen.Why().message);
        profilePath = chosen.Value();
    }
    Console console(!options.quiet && Platform::StandardErrorIsTerminal());
    if (!options.quiet)
        WarnOfLookAlikes(profilePath, console);
    return ReportOnSets(options.files, profilePath, console);
}

// The order matters: plan, reduce the jobs, leave on a dry run, make the folders, lock them, clear
// leftovers, then run. Giving up before the runs returns the refused status; after them the status
// tells whether a set failed or was put aside.
int SplitSets(const Options& options, const wxString& programFolder)
{
    const wxString profilesDirectory = ProfilesFolder();
    DemuxOptions demuxOptions;
    demuxOptions.prefixMode = options.prefixMode;
    demuxOptions.customPrefix = options.customPrefix;
    demuxOptions.stemFormat = options.stemFormat;
    demuxOptions.flacLevel = options.flacLevel;
    demuxOptions.workers = options.threads;
    if (!options.outputDirectory.empty()) {
        // DirName takes the whole text as a folder, so the last part is not read as a file name.
        // GetPath gives it without a trailing separator, which lets PlanSets append its own. With
        // no folder given the option stays empty, and PlanSets tests for that.
        wxFileName folder = wxFileName::DirName(options.outputDirectory);
        folder.MakeAbsolute();
        demuxOptions.outputDirectory = folder.GetPath(wxPATH_GET_VOLUME);
    }
    const Checked<wxString> profilePath = ChooseProfile(options, profilesDirectory);
    if (!profilePath.Ok())
        return UsageError(profilePath.Why().message);
    demuxOptions.profilePath = profilePath.Value();

    Console console(!options.quiet && !options.dryRun && Platform::StandardErrorIsTerminal());
    if (!options.quiet)
        WarnOfLookAlikes(demuxOptions.profilePath, console);
    std::vector<RecordingJob> jobs;
    std::vector<SetAside> setAside;
    if (!PlanSets(options, SoxDirectoryBeside(programFolder), demuxOptions, jobs, setAside,
                  console))
        return kExitRefused;
    if (options.skipSilent &&
        !LeaveOutSilentEntries(jobs, options, demuxOptions.profilePath, console))
        return kExitRefused;

    if (!HandleEarlierStems(jobs, options, console))
        return kExitRefused;

    // A dry run leaves here, before folders are made, locked or cleared, but after earlier stems
    // were handled, so it shows the reduced jobs. Sets put aside still make it end as failed.
    if (options.dryRun) {
        for (const RecordingJob& job : jobs) {
            wxString text = DryRunText(job, options.engine);
            const wxString span = SpanText(job);
            if (!span.empty())
                text += "  " + span + "\n";
            for (const wxString& line : job.earlierStems)
                text += "  " + line + "\n";
            WriteText(stdout, text);
        }
        NameSetsAside(setAside, console);
        return setAside.empty() ? kExitSuccess : kExitFailed;
    }
    for (const RecordingJob& job : jobs) {
        // The full flag makes missing parent folders and accepts a folder that already exists, so
        // jobs may share one. This comes before LockFolders so that the folders are there to lock.
        if (!wxFileName::Mkdir(job.plan.outputDirectory, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL)) {
            console.Write(wxString(kProgramName) + ": cannot make the folder " +
                          job.plan.outputDirectory + " - aborting!\n");
            return kExitRefused;
        }
    }
    // Declared at function level so that the locks last through the clearing and all the runs.
    std::vector<Platform::FolderLock> locks;
    if (std::optional<Refusal> busy = LockFolders(jobs, locks)) {
        console.Write(wxString(kProgramName) + ": " + busy->message + " - aborting!\n");
        return kExitRefused;
    }
    // Held, the folders can hold no temporary file of a live run.
    std::set<wxString> cleared;
    for (const RecordingJob& job : jobs) {
        // The insert reports false for a folder already seen, so two sets writing to one folder
        // have it cleared once.
        if (!cleared.insert(job.plan.outputDirectory).second)
            continue;
        const wxString removed = RemoveUnfinishedFiles(job.plan.outputDirectory);
        if (!removed.empty() && !options.quiet)
            console.Write(removed + "\n");
    }

    // Must come before the loop, which relies on StopSignal to notice an interrupt between sets
    // and during a run.
    Platform::CatchStopSignals();
    // The units of all jobs are summed, so one meter spans the whole call and does not start again
    // for each set.
    std::int64_t totalUnits = 0;
    for (const RecordingJob& job : jobs)
        totalUnits += job.units;
    ProgressMeter progress(console, totalUnits);
    // Collected over all jobs, so that in a shared folder one set's files are not listed as
    // leftovers of another.
    const wxArrayString known = KnownNames(jobs);
    int failedSets = 0;
    for (const RecordingJob& job : jobs) {
        ConsoleLog direct(console);
        // Made anew for each set, so a release shows that set's text alone. In quiet mode the log
        // goes here and reaches the console only if the set fails; otherwise it stays empty.
        HeldLog held;
        StatusLog& log = options.quiet ? static_cast<StatusLog&>(held) : direct;
        // The signal is checked first, so an interrupt that arrives between two sets does not
        // start the next one.
        const SetResult result = Platform::StopSignal() != 0
                                     ? SetResult::Stopped
                                     : RunSet(job, options.engine, log, progress);
        if (result == SetResult::Stopped) {
            progress.Finish();
            console.Write("\nInterrupted: unfinished files removed\n");
            Platform::EndAsStopSignalled();
        }
        // Never removed: they may be what the user wants to keep.
        for (const wxString& name : OutputsNotWritten(job, job.profileOutputs, known))
            log.LogAppend("not written by this profile: " + name + "\n");
        if (result == SetResult::Failed) {
            ++failedSets;
            held.Release(console);
        }
    }
    progress.Finish();
    NameSetsAside(setAside, console);
    // Two sets, one written and one put aside, give the failed status although no run failed.
    return failedSets == 0 && setAside.empty() ? kExitSuccess : kExitFailed;
}
} // namespace

int RunCommandLine(const wxArrayString& arguments)
{
    const ParsedOptions parsed = ParseOptions(arguments);
    if (const auto* error = std::get_if<ArgumentError>(&parsed))
        return UsageError(error->message);
    // Refers into parsed, which lives until the function returns. The error case has already
    // returned, so the variant holds the options here.
    const Options& options = std::get<CliOptions>(parsed);

    switch (options.action) {
    case Action::Help:
        WriteText(stdout, HelpText());
        return kExitSuccess;
    case Action::Version:
        WriteText(stdout, wxString(kProgramName) + " " + DRELMARK_VERSION + "\n");
        return kExitSuccess;
    case Action::ListProfiles:
        for (const wxString& name : ScanProfiles(ProfilesFolder()))
            WriteText(stdout, name + "\n");
        return kExitSuccess;
    case Action::Report:
        return ReportOnFiles(options);
    case Action::MakeProfile: {
        Console console(!options.quiet && Platform::StandardErrorIsTerminal());
        return PrintMadeProfile(options.files, options.report, console);
    }
    // The one action that leaves the switch; the others return inside it.
    case Action::Split:
        break;
    }
    return SplitSets(options, ExecutableFolder());
}

int RunCommandLine(int argc, char** argv)
{
    wxArrayString arguments;
    for (int i = 0; i < argc; ++i) {
        // Arguments are converted in order, the program name included, and the first that cannot
        // be read ends the call before parsing starts.
        const Checked<wxString> argument = ArgumentText(i, argv[i]);
        if (!argument.Ok())
            return UsageError(argument.Why().message);
        arguments.Add(argument.Value());
    }
    return RunCommandLine(arguments);
}
