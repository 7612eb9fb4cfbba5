/*
 * Measures recording sets and prints the figures, either as a report of its own or ahead of a
 * split that leaves out silent entries. Both ways add up the bytes to read, share one meter over
 * all sets and build their text with the same function. Reports go to standard output, while
 * refusals and notes about skipped entries go to the console. The split's job list is replaced
 * only when every job has been measured.
 */
#include "cli/Report.h"
#include "run/RunLines.h"

#include "core/FileListing.h"

#include "cli/CommandLine.h"
#include "core/Profile.h"
#include "run/SilentEntries.h"

#include <wx/filename.h>

#include <algorithm>

namespace {
wxString Duration(std::int64_t frames, int sampleRate)
{
    // Part seconds are dropped: 178,800,000 frames at 48,000 Hz are 3,725 seconds, shown as
    // 1:02:05. A rate of zero gives 0:00:00 instead of a division by zero.
    const std::int64_t seconds = sampleRate > 0 ? frames / sampleRate : 0;
    return wxString::Format("%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                            static_cast<long long>(seconds / 60 % 60),
                            static_cast<long long>(seconds % 60));
}

wxString Padded(const wxString& text, size_t width, bool right)
{
    // The widths are unsigned, so a longer text has to be caught before subtracting; it is then
    // returned uncut.
    const wxString blanks(' ', width > text.length() ? width - text.length() : 0);
    return right ? blanks + text : text + blanks;
}

wxString ChannelTable(const ChannelReport& report, const std::vector<ProfileEntry>& entries)
{
    const std::vector<wxString> names = ChannelNames(report, entries);
    // Starts at the length of the heading "Name", so the heading fits even over shorter names.
    size_t nameWidth = 4;
    for (const wxString& name : names)
        nameWidth = std::max(nameWidth, name.length());
    wxString table =
        "  Channel  " + Padded("Name", nameWidth, false) + "  Peak dBFS  RMS dBFS  Clipped\n";
    for (size_t c = 0; c < report.channels.size(); ++c) {
        // The fixed widths below match the headings: 9 for the indented "Channel", 9 for "Peak
        // dBFS", 8 for "RMS dBFS" and 7 for "Clipped".
        const ChannelLevels& channel = report.channels[c];
        wxString line =
            Padded(wxString::Format("%zu", c + 1), 9, true) + "  " +
            Padded(names[c], nameWidth, false) + "  " +
            Padded(LevelText(channel.PeakDbfs()), 9, true) + "  " +
            Padded(LevelText(channel.RmsDbfs()), 8, true) + "  " +
            Padded(wxString::Format("%lld", static_cast<long long>(channel.clipped)), 7, true);
        if (channel.Silent())
            line += "  silent";
        table += line + "\n";
    }
    return table;
}

wxString ProfileName(const wxString& profilePath)
{
    // An empty path stays an empty name, which the report text takes as "no profile".
    return profilePath.empty() ? wxString() : wxFileName(profilePath).GetName();
}

Checked<std::vector<ProfileEntry>> ReadEntries(const wxString& profilePath)
{
    // No profile is not a failure: the report then simply has no entries.
    if (profilePath.empty())
        return std::vector<ProfileEntry>();
    const Checked<Profile> profile = ReadProfileEntries(profilePath);
    if (!profile.Ok())
        return Refusal{Refusal::Kind::ProfileUnreadable, profilePath,
                       "cannot read the profile file " + profilePath};
    // Named as the split names their outputs.
    std::vector<ProfileEntry> entries = profile.Value().entries;
    for (ProfileEntry& entry : entries)
        entry.outputName.Trim(false);
    return entries;
}

void Refuse(Console& console, const Refusal& refusal)
{
    console.Write(wxString(kProgramName) + ": " + refusal.message + "\n");
}

void Print(Console& console, const wxString& text)
{
    // Both streams may show on one terminal, so the bar is erased before the text arrives there. A
    // later advance of the meter draws it again.
    console.EndProgress();
    WriteText(stdout, text);
}
} // namespace

wxString ReportText(const wxString& file, int parts, const ChannelReport& report,
                    const wxString& profileName, const std::vector<ProfileEntry>& entries)
{
    const PartFormat& format = report.format;
    wxString text = file + "\n" +
                    wxString::Format("  %d part%s, %d channel%s, %s, %d Hz, %s\n", parts,
                                     parts == 1 ? "" : "s", format.channels,
                                     format.channels == 1 ? "" : "s", SampleTypeName(format.format),
                                     format.sampleRate, Duration(report.frames, format.sampleRate));
    // Without a profile name the entries are ignored, both for naming the channels and for the
    // list of silent ones.
    text += ChannelTable(report, profileName.empty() ? std::vector<ProfileEntry>() : entries);
    if (!profileName.empty())
        text += SilentEntriesText(report, profileName, entries);
    return text;
}

int ReportOnSets(const wxArrayString& files, const wxString& profilePath, Console& console)
{
    const CollectedSets collected = CollectSets(files);
    // Every refusal and an unreadable profile are told before anything is measured, so one run
    // shows them all.
    for (const Refusal& refusal : collected.refusals)
        Refuse(console, refusal);
    const Checked<std::vector<ProfileEntry>> entries = ReadEntries(profilePath);
    if (!entries.Ok())
        Refuse(console, entries.Why());
    if (!collected.refusals.empty() || !entries.Ok())
        return kExitRefused;

    std::int64_t total = 0;
    for (const NamedSet& named : collected.sets)
        total += BytesOnDisk(named.set.PartPaths());
    ProgressMeter progress(console, total);
    MeterObserver observer(progress);
    // A set that cannot be measured does not stop the others, but the exit status tells of it at
    // the end.
    bool refused = false;
    // Empty before the first report and a blank line before each later one, so the output neither
    // starts nor ends with it.
    wxString separator;
    for (const NamedSet& named : collected.sets) {
        const Checked<ChannelReport> report = MeasureChannels(named.set.PartPaths(), observer);
        if (!report.Ok()) {
            Refuse(console, report.Why());
            refused = true;
            continue;
        }
        Print(console, separator + ReportText(named.file, named.set.partCount, report.Value(),
                                              ProfileName(profilePath), entries.Value()));
        Print(console, DeskMarkerText(named.set.PartPaths(), report.Value().frames,
                                      report.Value().format.sampleRate));
        separator = "\n";
    }
    progress.Finish();
    return refused ? kExitRefused : kExitSuccess;
}

// Measures each job and drops its silent entries. On failure it returns false with the jobs
// unchanged, though reports of earlier jobs may already be printed.
bool LeaveOutSilentEntries(std::vector<RecordingJob>& jobs, const CliOptions& options,
                           const wxString& profilePath, Console& console)
{
    std::int64_t total = 0;
    for (const RecordingJob& job : jobs)
        total += BytesOnDisk(job.plan.InputPaths());
    ProgressMeter progress(console, total);
    MeterObserver observer(progress);
    std::vector<RecordingJob> kept;
    for (const RecordingJob& job : jobs) {
        const Checked<SilentSkip> skip = LeaveOutSilent(job, options.engine, observer);
        if (!skip.Ok()) {
            // Writing the refusal also erases the bar, so this early return needs no call to
            // finish the meter.
            Refuse(console, skip.Why());
            return false;
        }
        if (options.report)
            Print(console, ReportText(job.file, job.plan.PartCount(), skip.Value().report,
                                      ProfileName(profilePath), job.plan.entries) +
                               "\n");
        // Quiet holds back these notes only; a report that was asked for is still printed.
        if (!options.quiet) {
            for (const SilentEntry& found : skip.Value().silent)
                console.Write(SkippedLine(job.plan.entries[found.entry], found));
            if (!skip.Value().kept)
                console.Write(NothingToWriteLine(job.file));
        }
        // A job with nothing left is dropped whole. The list may end up empty, and the result is
        // still true.
        if (skip.Value().kept)
            kept.push_back(*skip.Value().kept);
    }
    progress.Finish();
    jobs = kept;
    return true;
}
