/*
 * Turns a finished run into one status line and the folder to open. RunOutcomeText adds up the
 * outcomes and sizes the stems from the planned files on disk, so it belongs after the files have
 * their final names. OutputFolderOf cuts the jobs' output paths into folders and keeps the part
 * they share. ShowFolder goes to the platform unless a replacement function, held in one variable,
 * is set.
 */
#include "window/RunSummary.h"

#include "core/Room.h"
#include "core/RunProgress.h"
#include "run/RunLines.h"

#include <wx/filename.h>
#include <wx/utils.h>

namespace {
std::function<bool(const wxString&)> folderShower;

// Precision drops as times grow: 2.44 gives "2.4 s", 42.3 gives "42 s", and from 60 on
// DurationText words it.
wxString TimeText(double seconds)
{
    if (seconds < 10)
        return wxString::Format("%.1f s", seconds);
    if (seconds < 60)
        return wxString::Format("%.0f s", seconds);
    return DurationText(seconds);
}

// The folders of path, from the root down.
std::vector<wxString> FoldersOf(const wxString& path)
{
    const wxFileName name = wxFileName::DirName(path);
    std::vector<wxString> folders;
    // Each folder is built on the one before: /a/b gives /a, then /a/b, with the volume in front
    // where the path has one.
    wxString above =
        name.GetVolume().empty() ? wxString() : name.GetVolume() + wxFileName::GetVolumeSeparator();
    for (const wxString& dir : name.GetDirs())
        folders.push_back(above += wxFileName::GetPathSeparator() + dir);
    return folders;
}
} // namespace

const char* const kRunSeparator = "\n----------------------------------------\n";

wxString RunOutcomeText(const std::vector<RecordingJob>& jobs,
                        const std::vector<BuiltinOutcome>& outcomes, double seconds)
{
    BuiltinOutcome all;
    int stems = 0;
    std::int64_t bytes = 0;
    for (size_t job = 0; job < outcomes.size() && job < jobs.size(); ++job) {
        all.failedOutputs += outcomes[job].failedOutputs;
        all.failedSoxRuns += outcomes[job].failedSoxRuns;
        all.clippedOutputs += outcomes[job].clippedOutputs;
        const DemuxPlan& plan = jobs[job].plan;
        for (size_t entry = 0; entry < plan.entries.size(); ++entry) {
            // A planned file that is not on disk has no size and is not counted as a stem.
            const wxULongLong size = wxFileName::GetSize(plan.FinalPath(entry));
            if (size == wxInvalidSize)
                continue;
            ++stems;
            bytes += static_cast<std::int64_t>(size.GetValue());
        }
    }
    if (!all.Succeeded())
        return ClosingLine(all).Trim().Trim(false);
    wxString text = wxString::Format("%d stem%s, ", stems, stems == 1 ? "" : "s") +
                    SizeText(bytes) + ", in " + TimeText(seconds);
    if (jobs.size() > 1)
        text = wxString::Format("%d recordings: ", static_cast<int>(jobs.size())) + text;
    return text;
}

wxString OutputFolderOf(const std::vector<RecordingJob>& jobs)
{
    if (jobs.empty())
        return wxString();
    std::vector<wxString> common = FoldersOf(jobs.front().plan.outputDirectory);
    // The shared part can only shrink, so the order of the jobs does not matter: /m/a/x and /m/a/y
    // leave /m and /m/a, and the answer is /m/a.
    for (const RecordingJob& job : jobs) {
        const std::vector<wxString> folders = FoldersOf(job.plan.outputDirectory);
        size_t shared = 0;
        while (shared < common.size() && shared < folders.size() &&
               common[shared] == folders[shared])
            ++shared;
        common.resize(shared);
    }
    // With no folder in common the answer is the bare separator.
    return common.empty() ? wxString(wxFileName::GetPathSeparator()) : common.back();
}

bool ShowFolder(const wxString& folder)
{
    if (folderShower)
        return folderShower(folder);
    // The file manager is the application a folder opens in.
    return wxLaunchDefaultApplication(folder);
}

void SetFolderShowerForTesting(std::function<bool(const wxString& folder)> shower)
{
    folderShower = std::move(shower);
}
