/*
 * Finds the profile entries that take silent channels only, words the reasons for the log, and
 * runs a builtin job without them. RunBuiltinJob has LeaveOutSilent measure the set and plan the
 * job again, logs what was skipped, then demuxes what is kept. SilentEntriesText gives the same
 * findings as a report and changes no job.
 */
#include "run/SilentEntries.h"

#include "core/Remix.h"

#include <cmath>

wxString LevelText(double dbfs)
{
    // Infinity is written out by hand because its printf form can differ between C libraries.
    return std::isinf(dbfs) ? wxString("-inf") : wxString::Format("%.1f", dbfs);
}

std::vector<wxString> ChannelNames(const ChannelReport& report,
                                   const std::vector<ProfileEntry>& entries)
{
    std::vector<wxString> names;
    for (const ChannelLevels& channel : report.channels)
        names.push_back(channel.name);
    std::vector<bool> named(names.size(), false);
    for (const ProfileEntry& entry : entries) {
        std::vector<int> channels;
        // Only an entry that picks one or two channels can name them; a mix or a wider entry says
        // nothing clear about a single channel.
        if (!SelectsChannels(entry.remixSpec, channels) || channels.size() > 2)
            continue;
        for (size_t i = 0; i < channels.size(); ++i) {
            const auto at = static_cast<size_t>(channels[i] - 1);
            // Channels outside the report are passed over, and a name the recording gave is never
            // replaced. With entries Kick = 1 and Drums = 1 2, channel 1 becomes "(Kick)" and
            // channel 2 "(Drums R)".
            if (channels[i] < 1 || at >= names.size() || !names[at].empty() || named[at])
                continue;
            const wxString side = channels.size() == 1 ? "" : (i == 0 ? " L" : " R");
            names[at] = "(" + entry.outputName + side + ")";
            named[at] = true;
        }
    }
    return names;
}

wxString SilenceReason(const std::vector<int>& channels)
{
    if (channels.empty())
        return "it takes no channel";
    if (channels.size() == 1)
        return wxString::Format("channel %d is silent", channels[0]);
    wxString list;
    // The last channel is left for the line after the loop: 3, 5 and 7 give "3, 5" here and
    // "channels 3, 5 and 7 are silent" in the end.
    for (size_t i = 0; i + 1 < channels.size(); ++i)
        list += wxString::Format(i == 0 ? "%d" : ", %d", channels[i]);
    return "channels " + list + wxString::Format(" and %d are silent", channels.back());
}

wxString SkippedLine(const ProfileEntry& entry, const SilentEntry& found)
{
    return "skipped " + entry.outputName + " (" + entry.remixSpec +
           "): " + SilenceReason(found.channels) + "\n";
}

wxString NothingToWriteLine(const wxString& file)
{
    return file + ": every entry is silent, nothing to write\n";
}

Checked<SilentSkip> LeaveOutSilent(const RecordingJob& job, Engine engine, RunObserver& observer)
{
    const Checked<ChannelReport> report = MeasureChannels(job.plan.CheckedParts(), observer);
    if (!report.Ok())
        return report.Why();
    SilentSkip skip;
    skip.report = report.Value();
    skip.silent = FindSilentEntries(job.plan.entries, skip.report);
    if (skip.silent.empty()) {
        skip.kept = job;
        return skip;
    }
    // kept stays empty here, which tells the caller there is nothing to write. This differs from
    // no silent entries, where kept is the whole job.
    if (skip.silent.size() == job.plan.entries.size())
        return skip;
    std::vector<size_t> entries;
    for (const SilentEntry& found : skip.silent)
        entries.push_back(found.entry);
    Checked<RecordingJob> fewer = LeaveOutEntries(job, entries, engine);
    if (!fewer.Ok())
        return fewer.Why();
    skip.kept = fewer.Value();
    return skip;
}

BuiltinOutcome RunBuiltinJob(const RecordingJob& job, RunObserver& observer)
{
    if (!job.skipSilent)
        return RunBuiltinDemux(job.plan, job.builtin, observer, job.unitsPerSoxRun);
    BuiltinOutcome outcome;
    const Checked<SilentSkip> skip = LeaveOutSilent(job, Engine::Builtin, observer);
    if (!skip.Ok()) {
        // A stopped read comes back as a refusal too, so the observer is asked which it was. A
        // stop is no failure and gets no message; a real refusal counts as one failed output, so
        // that the outcome does not look like success.
        outcome.stopped = observer.StopRequested();
        if (!outcome.stopped) {
            observer.Log("\n\n" + skip.Why().message + " - aborting!");
            outcome.failedOutputs = 1;
        }
        return outcome;
    }
    wxString skipped;
    // found.entry is an index into the job's own plan, so the entry is looked up there and not in
    // the plan of the kept job.
    for (const SilentEntry& found : skip.Value().silent)
        skipped += SkippedLine(job.plan.entries[found.entry], found);
    if (!skipped.empty())
        observer.Log("\n" + skipped);
    if (!skip.Value().kept) {
        observer.Log(NothingToWriteLine(job.file));
        return outcome;
    }
    const RecordingJob& kept = *skip.Value().kept;
    // The kept job brings its own plan, builtin settings and SoX units; mixing them with the first
    // job's would pair settings with the wrong entries.
    return RunBuiltinDemux(kept.plan, kept.builtin, observer, kept.unitsPerSoxRun);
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

void ReadForSilenceFirst(RecordingJob& job)
{
    job.skipSilent = true;
    // The silence read passes over the sample data once more, so its bytes join the total. Without
    // them the share would run ahead of the work. A second call would add them again.
    job.units += job.builtin.sampleBytes;
}
