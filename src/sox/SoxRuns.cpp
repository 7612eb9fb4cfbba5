#include "sox/SoxRuns.h"

#include "core/FileListing.h"
#include "core/Platform.h"
#include "engine/AtomicOutput.h"
#include "sox/Subprocess.h"

#include <wx/filefn.h>
#include <wx/filename.h>

#include <sndfile.h>

namespace {
std::int64_t FramesIn(const wxString& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.fn_str(), SFM_READ, &info);
    if (!file)
        return -1;
    sf_close(file);
    return info.frames;
}

// Runs SoX into a new temporary file beside the output, holds what it wrote
// against the frames the plan expects and only then renames it into place,
// so nothing short ever stands under the output's name and whatever stood
// there (an earlier output, a link) is replaced, never written through.
bool RunSox(const DemuxPlan& plan, const SoxRun& run, RunObserver& observer)
{
    AtomicOutput output(run.outputPath, ".wav");
    wxString failure = output.Create();
    if (!failure.empty()) {
        observer.Log(failure + "\n");
        return false;
    }
    wxArrayString arguments = run.arguments;
    arguments[run.outputArgument] = output.TempPath();
    std::function<bool()> stop;
    if (observer.Stoppable())
        stop = [&observer] { return observer.StopRequested(); };
    const ProcessResult result = RunProcess(arguments, stop);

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
    if (failure.empty())
        return true;
    if (!result.stopped)
        observer.Log(failure + "\n");
    return false;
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
        const bool succeeded = RunSox(plan, run, observer);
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

SoxRunsOutcome RunSoxDemux(const DemuxPlan& plan, RunObserver& observer, std::int64_t unitsPerRun)
{
    observer.Log("\nStarting Demuxing\n");
    const SoxRunsOutcome outcome = RunSoxRuns(plan, plan.AllEntries(), observer, unitsPerRun);
    if (outcome.stopped)
        return outcome;
    if (outcome.failures == 0)
        observer.Log("\nDone!\n");
    else
        observer.Log(wxString::Format("\nDone, but %d SoX run(s) failed!\n", outcome.failures));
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
    if (RunsSox(plan.Value(), plan.Value().AllEntries()) && !lock.Acquire(folder)) {
        log.LogAppend(BusyRefusal(folder).LogText());
        return -1;
    }
    LogObserver observer(log);
    return RunSoxDemux(plan.Value(), observer).failures;
}
