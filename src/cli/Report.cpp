#include "cli/Report.h"
#include "run/RunLines.h"

#include "core/FileListing.h"

#include "cli/CommandLine.h"
#include "core/Profile.h"
#include "core/Remix.h"

#include <wx/filename.h>

#include <algorithm>
#include <cmath>

namespace {
wxString Level(double dbfs)
{
    return std::isinf(dbfs) ? wxString("-inf") : wxString::Format("%.1f", dbfs);
}

wxString Duration(std::int64_t frames, int sampleRate)
{
    const std::int64_t seconds = sampleRate > 0 ? frames / sampleRate : 0;
    return wxString::Format("%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                            static_cast<long long>(seconds / 60 % 60),
                            static_cast<long long>(seconds % 60));
}

wxString Padded(const wxString& text, size_t width, bool right)
{
    const wxString blanks(' ', width > text.length() ? width - text.length() : 0);
    return right ? blanks + text : text + blanks;
}

// The names the profile's entries that only pick channels give to the
// channels the recording leaves unnamed, in parentheses to tell them from
// the recording's own: a mono entry's name, a stereo entry's NAME L and
// NAME R, as the stems' tracks are named. The first entry to take a
// channel names it.
std::vector<wxString> ChannelNames(const ChannelReport& report,
                                   const std::vector<ProfileEntry>& entries)
{
    std::vector<wxString> names;
    for (const ChannelLevels& channel : report.channels)
        names.push_back(channel.name);
    std::vector<bool> named(names.size(), false);
    for (const ProfileEntry& entry : entries) {
        std::vector<int> channels;
        if (!SelectsChannels(entry.remixSpec, channels) || channels.size() > 2)
            continue;
        for (size_t i = 0; i < channels.size(); ++i) {
            const auto at = static_cast<size_t>(channels[i] - 1);
            if (channels[i] < 1 || at >= names.size() || !names[at].empty() || named[at])
                continue;
            const wxString side = channels.size() == 1 ? "" : (i == 0 ? " L" : " R");
            names[at] = "(" + entry.outputName + side + ")";
            named[at] = true;
        }
    }
    return names;
}

wxString ChannelTable(const ChannelReport& report, const std::vector<ProfileEntry>& entries)
{
    const std::vector<wxString> names = ChannelNames(report, entries);
    size_t nameWidth = 4;
    for (const wxString& name : names)
        nameWidth = std::max(nameWidth, name.length());
    wxString table =
        "  Channel  " + Padded("Name", nameWidth, false) + "  Peak dBFS  RMS dBFS  Clipped\n";
    for (size_t c = 0; c < report.channels.size(); ++c) {
        const ChannelLevels& channel = report.channels[c];
        wxString line =
            Padded(wxString::Format("%zu", c + 1), 9, true) + "  " +
            Padded(names[c], nameWidth, false) + "  " + Padded(Level(channel.PeakDbfs()), 9, true) +
            "  " + Padded(Level(channel.RmsDbfs()), 8, true) + "  " +
            Padded(wxString::Format("%lld", static_cast<long long>(channel.clipped)), 7, true);
        if (channel.Silent())
            line += "  silent";
        table += line + "\n";
    }
    return table;
}

wxString SilentEntriesText(const ChannelReport& report, const wxString& profileName,
                           const std::vector<ProfileEntry>& entries)
{
    const std::vector<SilentEntry> silent = FindSilentEntries(entries, report);
    if (silent.empty())
        return "  Profile " + profileName + ": no entry takes silent channels only\n";
    wxString text = "  Profile " + profileName + ": entries that take silent channels only\n";
    for (const SilentEntry& found : silent) {
        const ProfileEntry& entry = entries[found.entry];
        text += "    " + entry.outputName + " (" + entry.remixSpec +
                "): " + SilenceReason(found.channels) + "\n";
    }
    return text;
}

wxString ProfileName(const wxString& profilePath)
{
    return profilePath.empty() ? wxString() : wxFileName(profilePath).GetName();
}

Checked<std::vector<ProfileEntry>> ReadEntries(const wxString& profilePath)
{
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
    console.EndProgress();
    WriteText(stdout, text);
}
} // namespace

wxString SilenceReason(const std::vector<int>& channels)
{
    if (channels.empty())
        return "it takes no channel";
    if (channels.size() == 1)
        return wxString::Format("channel %d is silent", channels[0]);
    wxString list;
    for (size_t i = 0; i + 1 < channels.size(); ++i)
        list += wxString::Format(i == 0 ? "%d" : ", %d", channels[i]);
    return "channels " + list + wxString::Format(" and %d are silent", channels.back());
}

wxString ReportText(const wxString& file, int parts, const ChannelReport& report,
                    const wxString& profileName, const std::vector<ProfileEntry>& entries)
{
    const PartFormat& format = report.format;
    wxString text = file + "\n" +
                    wxString::Format("  %d part%s, %d channel%s, %s, %d Hz, %s\n", parts,
                                     parts == 1 ? "" : "s", format.channels,
                                     format.channels == 1 ? "" : "s", SampleTypeName(format.format),
                                     format.sampleRate, Duration(report.frames, format.sampleRate));
    text += ChannelTable(report, profileName.empty() ? std::vector<ProfileEntry>() : entries);
    if (!profileName.empty())
        text += SilentEntriesText(report, profileName, entries);
    return text;
}

int ReportOnSets(const wxArrayString& files, const wxString& profilePath, Console& console)
{
    const CollectedSets collected = CollectSets(files);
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
    bool refused = false;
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
        const Checked<ChannelReport> report = MeasureChannels(job.plan.CheckedParts(), observer);
        if (!report.Ok()) {
            Refuse(console, report.Why());
            return false;
        }
        if (options.report)
            Print(console, ReportText(job.file, job.plan.PartCount(), report.Value(),
                                      ProfileName(profilePath), job.plan.entries) +
                               "\n");
        std::vector<size_t> silent;
        for (const SilentEntry& found : FindSilentEntries(job.plan.entries, report.Value())) {
            const ProfileEntry& entry = job.plan.entries[found.entry];
            if (!options.quiet)
                console.Write("skipped " + entry.outputName + " (" + entry.remixSpec +
                              "): " + SilenceReason(found.channels) + "\n");
            silent.push_back(found.entry);
        }
        if (silent.empty()) {
            kept.push_back(job);
            continue;
        }
        if (silent.size() == job.plan.entries.size()) {
            if (!options.quiet)
                console.Write(job.file + ": every entry is silent, nothing to write\n");
            continue;
        }
        const Checked<RecordingJob> fewer = LeaveOutEntries(job, silent, options.engine);
        if (!fewer.Ok()) {
            Refuse(console, fewer.Why());
            return false;
        }
        kept.push_back(fewer.Value());
    }
    progress.Finish();
    jobs = kept;
    return true;
}
