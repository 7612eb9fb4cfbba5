#include "cli/MakeProfile.h"

#include "cli/Batch.h"
#include "cli/CommandLine.h"
#include "cli/Report.h"
#include "core/FileListing.h"
#include "core/TrackNames.h"
#include "engine/ChannelReport.h"

namespace {
Checked<RecordingSet> OneSet(const wxArrayString& files)
{
    const CollectedSets collected = CollectSets(files);
    if (!collected.refusals.empty())
        return collected.refusals.front();
    if (collected.sets.size() == 1)
        return collected.sets.front().set;
    const wxString named = files.size() == 1 ? files[0] : wxString("the FILE arguments");
    return Refusal{Refusal::Kind::NoRecording, named,
                   wxString::Format("--make-profile takes one recording set, but %s name%s %zu",
                                    named, files.size() == 1 ? "s" : "", collected.sets.size())};
}
} // namespace

wxString ProfileText(const std::vector<wxString>& names, const std::vector<bool>& silent)
{
    wxString text;
    for (size_t c = 0; c < names.size(); ++c) {
        const int channel = static_cast<int>(c) + 1;
        text += wxString::Format("# channel %d\n", channel);
        if (c < silent.size() && silent[c])
            text += wxString::Format("# silent: %s = %d\n", names[c], channel);
        else
            text += wxString::Format("%s, %d\n", names[c], channel);
    }
    return text;
}

Checked<wxString> MakeProfile(const RecordingSet& set, bool markSilent, RunObserver& monitor)
{
    PartFormat format;
    wxString problem;
    if (!ReadPartFormat(set.PartPath(1), format, problem))
        return Refusal{Refusal::Kind::InputUnreadable, set.PartPath(1), problem};
    std::vector<bool> silent;
    if (markSilent) {
        const Checked<ChannelReport> report = MeasureChannels(set.PartPaths(), monitor);
        if (!report.Ok())
            return report.Why();
        for (const ChannelLevels& channel : report.Value().channels)
            silent.push_back(channel.Silent());
    }
    return ProfileText(EntryNames(ReadTrackNames(set.PartPath(1)), format.channels), silent);
}

int PrintMadeProfile(const wxArrayString& files, bool markSilent, Console& console)
{
    const Checked<RecordingSet> set = OneSet(files);
    if (!set.Ok()) {
        console.Write(wxString(kProgramName) + ": " + set.Why().message + "\n");
        return kExitRefused;
    }
    ProgressMeter progress(console, BytesOnDisk(set.Value().PartPaths()));
    MeterObserver observer(progress);
    const Checked<wxString> profile = MakeProfile(set.Value(), markSilent, observer);
    progress.Finish();
    if (!profile.Ok()) {
        console.Write(wxString(kProgramName) + ": " + profile.Why().message + "\n");
        return kExitRefused;
    }
    WriteText(stdout, profile.Value());
    return kExitSuccess;
}
