#include "core/Plan.h"

#include "core/FileListing.h"
#include "core/Profile.h"
#include "core/RecordingDate.h"
#include "core/SoxCommands.h"
#include "platform/FilePlace.h"
#include "platform/Platform.h"

#include <wx/filename.h>

namespace {
// The first file written that is an input file: the same name in the same
// folder, however either is spelled and ignoring letter case, or another
// name of the same file.
std::optional<Refusal> FindInputClash(const DemuxPlan& plan)
{
    PlaceMap<bool> inputs;
    for (int part = 1; part <= plan.PartCount(); ++part)
        inputs.Add(InputPlace(plan.InputPath(part)), true);
    std::vector<std::pair<size_t, wxString>> written;
    for (const SoxRun& run : plan.SoxRuns(plan.AllEntries()))
        written.emplace_back(run.entry, run.outputPath);
    for (size_t entry = 0; entry < plan.entries.size(); ++entry)
        written.emplace_back(entry, plan.FinalPath(entry));
    for (const auto& [entry, path] : written) {
        const wxString name = wxFileName(path).GetFullName();
        if (inputs.Find(OutputPlace(path)))
            return AtLine(plan, plan.entries[entry],
                          Refusal(Refusal::Kind::OverwritesInput, name,
                                  name + " would overwrite an input file"));
    }
    return std::nullopt;
}

std::optional<Refusal> CheckNames(const DemuxPlan& plan, const DemuxOptions& options)
{
    // The prefix is followed by "_": "Take 3." is as good a prefix as any.
    if (options.prefixMode == PrefixMode::Custom &&
        !Platform::IsPlainFileName(options.customPrefix + "_"))
        return NotPlainName(options.customPrefix);
    for (const ProfileEntry& entry : plan.entries) {
        if (!Platform::IsPlainFileName(entry.outputName))
            return AtLine(plan, entry, NotPlainName(entry.outputName));
    }
    for (size_t entry = 0; entry < plan.entries.size(); ++entry) {
        // An output whose name starts with a dot would be hidden, out of
        // the user's sight and out of the checks of the folder.
        const wxString base = plan.OutputBase(entry);
        if (base.empty() || base.StartsWith("."))
            return AtLine(plan, plan.entries[entry],
                          NotPlainName(FileNameOf(plan.FinalPath(entry))));
    }
    for (const ProfileEntry& entry : plan.entries) {
        if (!IsRemixSpecification(entry.remixSpec))
            return AtLine(plan, entry,
                          Refusal(Refusal::Kind::NotRemix, entry.remixSpec,
                                  "not a remix specification: " + entry.remixSpec));
    }
    return FindInputClash(plan);
}
} // namespace

Refusal AtLine(const DemuxPlan& plan, const ProfileEntry& entry, Refusal refusal)
{
    refusal.profile = plan.profileName;
    refusal.line = entry.line;
    return refusal;
}

Refusal NotPlainName(const wxString& name)
{
    return Refusal(Refusal::Kind::NotPlainName, name, "not a plain file name: " + name);
}

wxString DemuxPlan::InFolder(const wxString& name) const
{
    return Platform::JoinPath(outputDirectory, name);
}

std::vector<CheckedPart> DemuxPlan::CheckedParts() const
{
    std::vector<CheckedPart> checked;
    for (size_t part = 0; part < parts.size(); ++part)
        checked.push_back({InputPath(static_cast<int>(part) + 1), parts[part]});
    return checked;
}

wxString DemuxPlan::OutputBase(size_t entry) const
{
    return namePrefix + entries[entry].outputName;
}

wxString DemuxPlan::SplitOutputBase(size_t entry, int part) const
{
    return set.numbered ? wxString::Format("%s_%d", OutputBase(entry), part) : OutputBase(entry);
}

wxString DemuxPlan::FinalPath(size_t entry) const
{
    return InFolder(OutputBase(entry) + StemExtension(stemFormat));
}

wxString DemuxPlan::PartFilePath(size_t entry, int part) const
{
    return InFolder(SplitOutputBase(entry, part) + ".wav");
}

std::vector<size_t> DemuxPlan::AllEntries() const
{
    std::vector<size_t> all;
    for (size_t entry = 0; entry < entries.size(); ++entry)
        all.push_back(entry);
    return all;
}

wxString NamePrefix(const RecordingSet& set, const DemuxOptions& options)
{
    switch (options.prefixMode) {
    case PrefixMode::FileName:
        return set.baseName + "_";
    case PrefixMode::Date:
        return options.startTime.Format("%Y-%m-%d") + "_";
    case PrefixMode::Custom:
        return options.customPrefix + "_";
    case PrefixMode::RecordingDate: {
        const wxString date = RecordingDate(set.PartPath(1));
        return date.empty() ? wxString() : date + "_";
    }
    case PrefixMode::None:
        break;
    }
    return wxString();
}

Checked<DemuxPlan> PlanDemux(const RecordingSet& set, const wxString& soxDirectory,
                             const DemuxOptions& options)
{
    DemuxPlan plan;
    plan.set = set;
    plan.outputDirectory =
        options.outputDirectory.empty() ? set.directory : options.outputDirectory;
    plan.namePrefix = NamePrefix(set, options);
    plan.soxProgram = SoxProgram(soxDirectory);
    plan.stemFormat = options.stemFormat;
    plan.flacLevel = options.flacLevel;
    plan.workers = options.workers;
    if (options.profilePath.empty())
        return Refusal{Refusal::Kind::NoProfile, wxString(), "no profile selected"};
    const Checked<Profile> profile = ReadProfileEntries(options.profilePath);
    if (!profile.Ok())
        return profile.Why();
    plan.profileName = profile.Value().fileName;
    plan.entries = profile.Value().entries;
    if (options.trimNames) {
        for (ProfileEntry& entry : plan.entries)
            entry.outputName.Trim(false);
    }
    if (const std::optional<Refusal> refusal = CheckNames(plan, options))
        return *refusal;
    return plan;
}
