#include "sox/SoxRuns.h"

#include "core/FileListing.h"
#include "core/Platform.h"
#include "core/RegexHelpers.h"
#include "core/StopSignals.h"
#include "engine/AtomicOutput.h"
#include "engine/SoundPath.h"
#include "sox/Subprocess.h"

#include <wx/filefn.h>
#include <wx/filename.h>

#include <sndfile.h>

#include <set>

namespace {
std::int64_t FramesIn(const wxString& path)
{
    SF_INFO info{};
    SNDFILE* file = OpenSoundPath(path, SFM_READ, &info);
    if (!file)
        return -1;
    sf_close(file);
    return info.frames;
}

// What SoX says it clipped, on its error output: "`Gig_1.wav' input
// clipped 15 samples" when it read float samples beyond full scale (of any
// channel), which it carries as integers, and "remix clipped 12 samples"
// when a mix passed full scale.
struct Clipping
{
    std::int64_t read = 0;
    std::int64_t mixed = 0;
};

std::int64_t CountIn(const wxString& line, const wxString& pattern)
{
    long long count = 0;
    return RegexCapture(pattern, line).ToLongLong(&count) ? count : 0;
}

Clipping ClippingSaid(const wxString& errorText)
{
    Clipping clipping;
    for (const wxString& line : wxSplit(errorText, '\n', '\0')) {
        clipping.read += CountIn(line, "' input clipped ([0-9]+) samples$");
        clipping.mixed += CountIn(line, " remix clipped ([0-9]+) samples; decrease volume\\?$");
    }
    return clipping;
}

struct SoxRunResult
{
    bool succeeded = false;
    Clipping clipping; // of an output kept
};

// Names the entry whose output SoX clipped, and how much.
void LogClipping(const DemuxPlan& plan, const SoxRun& run, const Clipping& clipping,
                 RunObserver& observer)
{
    const wxString entry = plan.OutputBase(run.entry);
    if (clipping.read > 0) {
        const wxString read = run.kind == SoxRun::Kind::Split ? plan.set.PartName(run.part)
                                                              : wxString("its part files");
        observer.Log(wxString::Format("%s: SoX clipped %lld samples of %s beyond full scale\n",
                                      entry, static_cast<long long>(clipping.read), read));
    }
    // As the one-pass engine says it of its mixes.
    if (clipping.mixed > 0)
        observer.Log(wxString::Format("%s: %lld samples clipped\n", entry,
                                      static_cast<long long>(clipping.mixed)));
}

// Runs SoX into a new temporary file beside the output, holds what it wrote
// against the frames the plan expects and only then renames it into place,
// so nothing short ever stands under the output's name and whatever stood
// there (an earlier output, a link) is replaced, never written through.
SoxRunResult RunSox(const DemuxPlan& plan, const SoxRun& run, RunObserver& observer)
{
    SoxRunResult outcome;
    AtomicOutput output(run.outputPath, ".wav");
    wxString failure = output.Create();
    if (!failure.empty()) {
        observer.Log(failure + "\n");
        return outcome;
    }
    wxArrayString arguments = run.arguments;
    arguments[run.outputArgument] = output.TempPath();
    // On the window's thread the toolkit waits, so that the window keeps
    // answering; a stop is looked at all the same.
    const std::function<bool()> stop = [&observer] { return observer.StopRequested(); };
    const ProcessResult result = RunProcess(
        arguments, stop, observer.Stoppable() ? ProcessWait::Polling : ProcessWait::Toolkit);

    if (!result.started) {
        failure = wxString::Format("SoX failed (exit code %d): could not start", result.exitCode);
    } else if (!result.Succeeded()) {
        failure = wxString::Format("SoX failed (exit code %d): %s", result.exitCode,
                                   result.lastErrorLine);
    } else if (!plan.parts.empty()) {
        const std::int64_t expected = ExpectedFrames(plan, run);
        const std::int64_t written = FramesIn(output.TempPath());
        if (written != expected)
            failure = wxString::Format("SoX failed (exit code 0): wrote %lld of %lld frames",
                                       static_cast<long long>(std::max<std::int64_t>(written, 0)),
                                       static_cast<long long>(expected));
    }
    if (failure.empty())
        failure = output.MoveIntoPlace();
    if (failure.empty()) {
        outcome.succeeded = true;
        outcome.clipping = ClippingSaid(result.errorText);
        LogClipping(plan, run, outcome.clipping, observer);
        return outcome;
    }
    if (!result.stopped)
        observer.Log(failure + "\n");
    return outcome;
}

void RemovePartFiles(const DemuxPlan& plan, size_t entry)
{
    for (int part = 1; part <= plan.PartCount(); ++part)
        wxRemoveFile(plan.PartFilePath(entry, part));
}

// A stopped run takes away the part files it wrote; finished outputs stay.
void RemoveWrittenParts(const DemuxPlan& plan, const std::vector<SoxRun>& done)
{
    for (const SoxRun& run : done) {
        if (plan.set.numbered && run.kind == SoxRun::Kind::Split && wxFileExists(run.outputPath))
            wxRemoveFile(run.outputPath);
    }
}
} // namespace

SoxRunsOutcome RunSoxRuns(const DemuxPlan& plan, const std::vector<size_t>& chosen,
                          RunObserver& observer, std::int64_t unitsPerRun)
{
    SoxRunsOutcome outcome;
    std::set<size_t> clipped;
    std::vector<SoxRun> done;
    bool joining = false;
    for (const SoxRun& run : plan.SoxRuns(chosen)) {
        if (observer.StopRequested()) {
            outcome.stopped = true;
            RemoveWrittenParts(plan, done);
            return outcome;
        }
        if (run.kind == SoxRun::Kind::Join && !joining) {
            observer.Log("\nconcatenate files:\n");
            joining = true;
        }
        observer.Log(run.logLine);
        const SoxRunResult result = RunSox(plan, run, observer);
        const bool succeeded = result.succeeded;
        if (result.clipping.read > 0)
            clipped.insert(run.entry);
        outcome.clippedOutputs = static_cast<int>(clipped.size());
        if (observer.StopRequested()) {
            // Verified outputs stay; the part files go.
            if (succeeded && run.kind == SoxRun::Kind::Split)
                done.push_back(run);
            outcome.stopped = true;
            RemoveWrittenParts(plan, done);
            return outcome;
        }
        if (!succeeded)
            ++outcome.failures;
        observer.Advance(unitsPerRun);
        if (succeeded)
            done.push_back(run);
        if (run.kind != SoxRun::Kind::Join)
            continue;
        if (!succeeded)
            observer.Log("part files kept\n");
        else
            RemovePartFiles(plan, run.entry);
    }
    if (observer.StopRequested()) {
        outcome.stopped = true;
        RemoveWrittenParts(plan, done);
        return outcome;
    }
    if (plan.set.numbered && !joining)
        observer.Log("\nconcatenate files:\n");
    return outcome;
}

namespace {
wxString SoxClosingLine(const SoxRunsOutcome& outcome)
{
    wxString but;
    if (outcome.failures > 0)
        but = wxString::Format("%d SoX run(s) failed", outcome.failures);
    if (outcome.clippedOutputs > 0)
        but += (but.empty() ? "" : " and ") +
               wxString::Format("SoX clipped samples for %d output(s)", outcome.clippedOutputs);
    return but.empty() ? wxString("\nDone!\n") : "\nDone, but " + but + "!\n";
}
} // namespace

SoxRunsOutcome RunSoxDemux(const DemuxPlan& plan, RunObserver& observer, std::int64_t unitsPerRun,
                           const wxString& onePassChoice)
{
    observer.Log("\nStarting Demuxing\n");
    const SoxRunsOutcome outcome = RunSoxRuns(plan, plan.AllEntries(), observer, unitsPerRun);
    if (outcome.stopped)
        return outcome;
    if (outcome.clippedOutputs > 0)
        observer.Log("\nSoX carries float samples as integers and clips them beyond full scale; " +
                     onePassChoice + " keeps them exactly in entries that only pick channels\n");
    observer.Log(SoxClosingLine(outcome));
    return outcome;
}

std::optional<Refusal> CheckSoxPlan(DemuxPlan& plan)
{
    const std::vector<size_t> all = plan.AllEntries();
    if (RunsSox(plan, all)) {
        if (std::optional<Refusal> missing = CheckSoxFound(plan))
            return missing;
    }
    if (std::optional<Refusal> refusal = ProbeInputs(plan, InputReader::Sox))
        return refusal;
    if (std::optional<Refusal> refusal = CheckOutputFolder(plan))
        return refusal;
    return CheckWrites(plan, all);
}

Checked<DemuxPlan> PlanSoxDemux(const RecordingSet& set, const wxString& soxDirectory,
                                const DemuxOptions& options)
{
    Checked<DemuxPlan> planned = PlanDemux(set, soxDirectory, options);
    if (!planned.Ok())
        return planned;
    if (std::optional<Refusal> refusal = CheckSoxPlan(planned.Value()))
        return *refusal;
    return planned;
}

int RunDemux(const DemuxState& state, const DemuxOptions& options, StatusLog& log)
{
    const Checked<DemuxPlan> plan = PlanSoxDemux(SetOf(state), state.soxDirectory, options);
    if (!plan.Ok()) {
        log.LogAppend(PointToOutputFolder(plan.Why(), kOutputFolderMenu).LogText());
        return -1;
    }
    const wxString& folder = plan.Value().outputDirectory;
    Platform::FolderLock lock;
    if (RunsSox(plan.Value(), plan.Value().AllEntries())) {
        if (!lock.Acquire(folder)) {
            log.LogAppend(BusyRefusal(folder).LogText());
            return -1;
        }
        const wxString removed = RemoveUnfinishedFiles(folder);
        if (!removed.empty())
            log.LogAppend("\n" + removed + "\n");
    }
    LogObserver observer(log);
    return RunSoxDemux(plan.Value(), observer).failures;
}

bool LogObserver::StopRequested()
{
    return Platform::StopSignal() != 0;
}
