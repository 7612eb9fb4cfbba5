/*
 * Compares the outputs a job plans with what already stands in its folder. EarlierStems lists the
 * planned outputs that exist, KeepCompleteStems takes the complete ones out of the job, and
 * OutputsNotWritten finds files of the set that the profile does not name. Completeness is judged
 * by the span stored in the job, so a trim has to be set before KeepCompleteStems is called.
 */
#include "run/EarlierStems.h"

#include "core/FileListing.h"
#include "core/Remix.h"
#include "files/EarlierStem.h"
#include "platform/FileAccess.h"
#include "platform/Platform.h"

#include <wx/filename.h>

#include <numeric>

namespace {
bool IsDigits(const wxString& text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == wxString::npos;
}

bool HasNameIgnoringCase(const wxArrayString& names, const wxString& name)
{
    for (const wxString& other : names) {
        if (SameNameIgnoringCase(other, name))
            return true;
    }
    return false;
}
} // namespace

std::int64_t StemFrames(const RecordingJob& job)
{
    const FrameSpan& span = job.builtin.span;
    if (span.Whole())
        return RecordingFrames(job);
    // A negative end means the end of the recording: with 1000 frames, first 200 and end -1, a
    // stem gets 800 frames.
    return (span.end < 0 ? RecordingFrames(job) : span.end) - span.first;
}

std::int64_t RecordingFrames(const RecordingJob& job)
{
    // The start value is a 64-bit zero because accumulate sums in that type; a plain 0 would make
    // the total an int.
    return std::accumulate(
        job.plan.parts.begin(), job.plan.parts.end(), std::int64_t{0},
        [](std::int64_t sum, const PartFormat& part) { return sum + part.frames; });
}

wxArrayString EarlierStems(const RecordingJob& job)
{
    wxArrayString standing;
    for (size_t entry = 0; entry < job.plan.entries.size(); ++entry) {
        const wxString path = job.plan.FinalPath(entry);
        if (Platform::KindOf(path) != Platform::PathKind::Missing)
            standing.Add(path);
    }
    return standing;
}

Checked<RecordingJob> KeepCompleteStems(const RecordingJob& job, Engine engine,
                                        wxArrayString& lines)
{
    // Without a part there is no format to compare a stem with, so the job goes back unchanged.
    if (job.plan.parts.empty())
        return job;
    std::vector<size_t> complete;
    for (size_t entry = 0; entry < job.plan.entries.size(); ++entry) {
        const wxString path = job.plan.FinalPath(entry);
        if (Platform::KindOf(path) == Platform::PathKind::Missing)
            continue;
        // Rate and sample type come from the first part. Channel count and length differ from a
        // part's, so they are replaced by what this entry's remix gives and by the trimmed length.
        PartFormat expected = job.plan.parts[0];
        expected.channels = RemixOutputChannels(job.plan.entries[entry].remixSpec);
        expected.frames = StemFrames(job);
        const wxString name = FileNameOf(path);
        const wxString reason = IncompleteStemReason(path, expected);
        // An empty reason is the sign of a complete stem. Either way a line is added, so the log
        // accounts for each stem found.
        if (reason.empty()) {
            lines.Add(name + " is complete: kept as it is");
            complete.push_back(entry);
        } else {
            lines.Add(name + " is not complete (" + reason + "): written again");
        }
    }
    if (complete.empty())
        return job;
    return LeaveOutEntries(job, complete, engine);
}

wxArrayString ProfileOutputNames(const RecordingJob& job)
{
    wxArrayString names;
    for (size_t entry = 0; entry < job.plan.entries.size(); ++entry)
        names.Add(FileNameOf(job.plan.FinalPath(entry)));
    return names;
}

wxArrayString OutputsNotWritten(const RecordingJob& job, const wxArrayString& outputNames,
                                const wxArrayString& alsoKnown)
{
    wxArrayString found;
    const DemuxPlan& plan = job.plan;
    const wxString& prefix = plan.namePrefix;
    if (prefix.empty())
        return found;
    wxArrayString parts;
    for (const wxString& path : plan.InputPaths())
        parts.Add(FileNameOf(path));
    for (const wxString& file : ListFiles(plan.outputDirectory, "*")) {
        const wxFileName name(file);
        const wxString extension = name.GetExt().Lower();
        if (extension != "wav" && extension != "flac")
            continue;
        const wxString base = name.GetName();
        // Something must follow the prefix: for "Gig_", a file "Gig_.wav" has no output name and
        // is passed over.
        if (base.length() <= prefix.length() ||
            !SameNameIgnoringCase(base.Left(prefix.length()), prefix))
            continue;
        const wxString rest = base.Mid(prefix.length());
        if (IsDigits(rest) || HasNameIgnoringCase(parts, file) ||
            HasNameIgnoringCase(outputNames, file) || HasNameIgnoringCase(alsoKnown, file))
            continue;
        // A part file an earlier failed join kept: OUTPUT_N.wav.
        const wxString beforeNumber = base.BeforeLast('_');
        // With the output "Gig_Tom.wav", the file "Gig_Tom_2.wav" splits into "Gig_Tom" and "2"
        // and is passed over. A base without an underscore leaves beforeNumber empty. Both types
        // are tried, since the part may belong to an output of the other type.
        if (IsDigits(base.AfterLast('_')) && !beforeNumber.empty() &&
            (HasNameIgnoringCase(outputNames, beforeNumber + ".wav") ||
             HasNameIgnoringCase(outputNames, beforeNumber + ".flac")))
            continue;
        found.Add(file);
    }
    // Sorted so that the result does not depend on the order in which the folder lists its files.
    found.Sort();
    return found;
}
