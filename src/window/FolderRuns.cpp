/*
 * Turns the window's state into the jobs of a one-pass run, or into the first refusal met. A drop
 * goes to PlanBuiltinRun; an opened folder has each of its sets planned, then checked together for
 * clashing outputs and for room. Only after that are the output folders made and locked, so a
 * caller that gets jobs back also holds their folders.
 */
#include "window/FolderRuns.h"

#include "core/WriteChecks.h"
#include "window/LogRuns.h"

#include <wx/filename.h>

namespace {
// Each set planned into the folder options name; the first refusal, named
// by its set when there are several.
Checked<std::vector<RecordingJob>> PlanEach(const std::vector<NamedSet>& sets,
                                            const wxString& soxDirectory,
                                            const DemuxOptions& options)
{
    std::vector<RecordingJob> jobs;
    for (const NamedSet& named : sets) {
        // A fresh copy for each set, so that the output folder worked out for one does not carry
        // over to the next.
        DemuxOptions setOptions = options;
        setOptions.outputDirectory = OutputFolderFor(named, options);
        const Checked<RecordingJob> job = PlanSet(named, Engine::Builtin, soxDirectory, setOptions);
        if (!job.Ok()) {
            Refusal refusal = job.Why();
            if (sets.size() > 1)
                refusal.message = named.set.baseName + ": " + refusal.message;
            return refusal;
        }
        jobs.push_back(job.Value());
    }
    return jobs;
}
} // namespace

Checked<std::vector<RecordingJob>> PlanWindowRun(const DemuxState& state,
                                                 const DemuxOptions& options,
                                                 std::vector<Platform::FolderLock>& locks)
{
    if (state.openedFolder.empty()) {
        const Checked<RecordingJob> job = PlanBuiltinRun(state, options, locks);
        if (!job.Ok())
            return job.Why();
        return std::vector<RecordingJob>{job.Value()};
    }
    // Any refusal stops the whole folder; OpenRecorderFolder has stored no sets in that case.
    if (!state.folderRefusals.empty())
        return state.folderRefusals.front();
    Checked<std::vector<RecordingJob>> jobs =
        PlanEach(state.recorderSets, state.soxDirectory, options);
    if (!jobs.Ok())
        return jobs;
    std::optional<Refusal> refusal = FindClashBetweenSets(jobs.Value(), Engine::Builtin);
    // Planning again helps only when several sets share a chosen folder. Without one, the clash
    // stands as the refusal.
    if (refusal && !options.outputDirectory.empty() && jobs.Value().size() > 1) {
        // The sets' outputs would meet in the one folder: a folder for each.
        DemuxOptions apart = options;
        apart.outputDirectory += Platform::PathSeparator() + "*";
        jobs = PlanEach(state.recorderSets, state.soxDirectory, apart);
        if (!jobs.Ok())
            return jobs;
        // Replaces the first clash: empty when the separate folders solved it, otherwise the
        // refusal returned below.
        refusal = FindClashBetweenSets(jobs.Value(), Engine::Builtin);
    }
    if (!refusal)
        refusal = CheckRoom(jobs.Value(), Engine::Builtin);
    if (refusal)
        return *refusal;
    // Made after the checks, so a clash or a lack of room leaves no new folders behind.
    // wxPATH_MKDIR_FULL also creates missing parents and accepts a folder that is already there.
    for (const RecordingJob& job : jobs.Value()) {
        const wxString& folder = job.plan.outputDirectory;
        if (!wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL))
            return Refusal{Refusal::Kind::OutputUnwritable, folder,
                           "cannot make the folder " + folder};
    }
    if (std::optional<Refusal> busy = LockFolders(jobs.Value(), locks))
        return *busy;
    return jobs;
}
