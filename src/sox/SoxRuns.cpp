#include "sox/SoxRuns.h"

#include "files/RegexHelpers.h"
#include "files/AtomicOutput.h"
#include "platform/Subprocess.h"
#include "core/SoxCommands.h"
#include "files/SoundPath.h"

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
    // As the builtin engine says it of its mixes.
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
    if (const Problem created = output.Create()) {
        observer.Log(created.Text() + "\n");
        return outcome;
    }
    wxString failure;
    // SoX reads its arguments as narrow text of at most MAX_PATH
    // characters on Windows: paths it could not take that way reach it by
    // their short forms (its other arguments are ASCII). It would match a
    // shortened input's name against the folder again and get back the long
    // name it cannot open, so it is told not to.
    wxArrayString arguments;
    for (size_t i = 0; i < run.arguments.size(); ++i) {
        const wxString argument = i == run.outputArgument ? output.TempPath() : run.arguments[i];
        const wxString narrow = i == 0 ? argument : NarrowProgramPath(argument);
        if (narrow != argument && i != run.outputArgument)
            arguments.Add("--no-glob");
        arguments.Add(narrow);
    }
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
        failure = output.MoveIntoPlace().Text();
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

SoxRunsOutcome RunSoxRuns(const DemuxPlan& plan, RunObserver& observer, std::int64_t unitsPerRun)
{
    SoxRunsOutcome outcome;
    std::set<size_t> clipped;
    std::vector<SoxRun> done;
    bool joining = false;
    for (const SoxRun& run : plan.soxRuns) {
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
