/*
 * Turns a recording set, a profile and the user's options into a DemuxPlan, or into the first
 * refusal found. PlanDemux settles the folder, prefix and format, reads the entries, and only then
 * runs CheckNames, which builds the planned paths from those fields. The path methods all start
 * from OutputBase, so the checks see the same names as whoever later asks the plan for them.
 * Nothing is written here; the plan's parts stay empty until the inputs are probed.
 */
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
    // Inputs and outputs are compared as places rather than as text, so a path spelled another way
    // is still recognized.
    PlaceMap<bool> inputs;
    for (int part = 1; part <= plan.PartCount(); ++part)
        inputs.Add(InputPlace(plan.InputPath(part)), true);
    // Part files too, whichever engine runs: the names a plan takes do not
    // depend on it.
    std::vector<size_t> writer;
    // written and writer grow together: the entry at writer[at] writes the path at written[at],
    // and places is read by the same index. That is how a clash leads back to its profile line.
    wxArrayString written;
    for (int part = 1; part <= plan.PartCount(); ++part) {
        for (size_t entry = 0; entry < plan.entries.size(); ++entry) {
            writer.push_back(entry);
            written.Add(plan.PartFilePath(entry, part));
        }
    }
    for (size_t entry = 0; entry < plan.entries.size(); ++entry) {
        writer.push_back(entry);
        written.Add(plan.FinalPath(entry));
    }
    const std::vector<FilePlace> places = OutputPlaces(written);
    for (size_t at = 0; at < places.size(); ++at) {
        if (inputs.Find(places[at])) {
            const wxString name = wxFileName(written[at]).GetFullName();
            return AtLine(plan, plan.entries[writer[at]],
                          Refusal(Refusal::Kind::OverwritesInput, name,
                                  name + " would overwrite an input file"));
        }
    }
    return std::nullopt;
}

// An output, or a part file of it, under a name Windows cannot hold: it
// would open a device or be stored under another name.
std::optional<Refusal> WindowsRefusal(const DemuxPlan& plan, size_t entry)
{
    // The final name is always tested. Part names are added for a numbered set only; in a single
    // one they carry no number.
    wxArrayString names(1, FileNameOf(plan.FinalPath(entry)));
    if (plan.set.numbered) {
        for (int part = 1; part <= plan.PartCount(); ++part)
            names.Add(FileNameOf(plan.PartFilePath(entry, part)));
    }
    for (const wxString& name : names) {
        const wxString problem = Platform::WindowsNameProblem(name);
        if (!problem.empty())
            return Refusal(Refusal::Kind::NotPlainName, name,
                           "not a file name Windows can hold: " + name + " (" + problem + ")");
    }
    return std::nullopt;
}

// Runs from the names themselves to the paths made of them, so the comparison with the inputs
// comes last, on names that passed every other test. The first refusal ends the checks; those
// about an entry carry its profile line.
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
        // An empty output name passes the loop above, because a prefix may complete it: with
        // "Take_" the base is "Take_", with no prefix it is empty and refused here.
        if (base.empty() || base.StartsWith("."))
            return AtLine(plan, plan.entries[entry],
                          NotPlainName(FileNameOf(plan.FinalPath(entry))));
    }
    if (Platform::kWindowsNames) {
        for (size_t entry = 0; entry < plan.entries.size(); ++entry) {
            if (auto refused = WindowsRefusal(plan, entry))
                return AtLine(plan, plan.entries[entry], *refused);
        }
    }
    // The remix text is checked before any SoX arguments are made of it.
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

// Parts are stored from 0 but numbered from 1, so parts[0] goes with InputPath(1). The result is
// empty while the headers have not been probed.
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
    wxString base = OutputBase(entry);
    // With prefix "Take_" and output name "Kick", part 2 of a numbered set gives "Take_Kick_2"; a
    // single set gives "Take_Kick", whatever the part.
    if (set.numbered)
        base << '_' << part;
    return base;
}

wxString DemuxPlan::FinalPath(size_t entry) const
{
    return InFolder(OutputBase(entry) + StemExtension(stemFormat));
}

wxString DemuxPlan::PartFilePath(size_t entry, int part) const
{
    // Part files are WAV whatever stemFormat says; only FinalPath follows it.
    return InFolder(SplitOutputBase(entry, part) + ".wav");
}

std::vector<size_t> DemuxPlan::AllEntries() const
{
    std::vector<size_t> all;
    for (size_t entry = 0; entry < entries.size(); ++entry)
        all.push_back(entry);
    return all;
}

wxArrayString DemuxPlan::SoxWrittenPaths(const std::vector<size_t>& chosen) const
{
    wxArrayString paths;
    // Two parts and two chosen entries of a numbered set give six paths: both entries of part 1,
    // both of part 2, then the two joined files.
    for (int part = 1; part <= PartCount(); ++part) {
        for (size_t entry : chosen)
            paths.Add(PartFilePath(entry, part));
    }
    if (set.numbered) {
        for (size_t entry : chosen)
            paths.Add(FinalPath(entry));
    }
    return paths;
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
        // The date is read from the first part and stands for the whole set. When none is found
        // the prefix is empty, rather than a lone "_".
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
    // Worked out once and kept, so every path of the run has the same prefix, even when the run
    // goes on past midnight.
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
        // Trim(false) strips the left side only. It comes before CheckNames, so the names checked
        // are the names used.
        for (ProfileEntry& entry : plan.entries)
            entry.outputName.Trim(false);
    }
    if (const std::optional<Refusal> refusal = CheckNames(plan, options))
        return *refusal;
    return plan;
}
