#include "core/Plan.h"

#include "core/FileListing.h"
#include "core/Platform.h"
#include "core/Profile.h"
#include "sox/Subprocess.h"

#include <unordered_set>

namespace {
// Letter case folded, as the file systems the recordings come on compare names.
wxString NameKey(const wxString& name)
{
    return name.Lower();
}

// The first written name that is also the name of an input file, ignoring
// letter case; empty when there is none.
wxString FindInputClash(const DemuxPlan& plan)
{
    std::unordered_set<std::wstring> inputs;
    for (int part = 1; part <= plan.PartCount(); ++part)
        inputs.insert(NameKey(plan.set.PartName(part)).ToStdWstring());
    for (const wxString& written : plan.SoxWrittenPaths(plan.AllEntries())) {
        const wxString name = written.AfterLast(Platform::PathSeparator()[0]);
        if (inputs.count(NameKey(name).ToStdWstring()))
            return name;
    }
    return wxString();
}

std::optional<Refusal> CheckNames(const DemuxPlan& plan, const DemuxOptions& options)
{
    wxArrayString names;
    if (options.prefixMode == PrefixMode::Custom)
        names.Add(options.customPrefix);
    for (const PlannedEntry& entry : plan.entries)
        names.Add(entry.outputName);
    for (const wxString& name : names) {
        if (!Platform::IsPlainFileName(name))
            return Refusal{Refusal::Kind::NotPlainName, name, "not a plain file name: " + name};
    }
    for (const PlannedEntry& entry : plan.entries) {
        if (!IsRemixSpecification(entry.remixSpec))
            return Refusal{Refusal::Kind::NotRemix, entry.remixSpec,
                           "not a remix specification: " + entry.remixSpec};
    }
    const wxString clash = FindInputClash(plan);
    if (!clash.empty())
        return Refusal{Refusal::Kind::OverwritesInput, clash,
                       clash + " would overwrite an input file"};
    return std::nullopt;
}
} // namespace

wxString DemuxPlan::InFolder(const wxString& name) const
{
    return Platform::JoinPath(set.directory, name);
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
    return InFolder(OutputBase(entry) + ".wav");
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

SoxRun DemuxPlan::SplitRun(size_t entry, int part) const
{
    SoxRun run;
    run.kind = SoxRun::Kind::Split;
    run.entry = entry;
    run.part = part;
    run.outputPath = PartFilePath(entry, part);
    run.arguments.Add(soxProgram);
    run.arguments.Add(InputPath(part));
    run.arguments.Add(run.outputPath);
    run.arguments.Add("remix");
    for (const wxString& word : RemixWords(entries[entry].remixSpec))
        run.arguments.Add(word);
    const wxString inputBase =
        set.numbered ? wxString::Format("%s_%d", set.baseName, part) : set.baseName;
    run.logLine = inputBase + " (" + entries[entry].remixSpec + ")->" +
                  SplitOutputBase(entry, part) + "\n";
    return run;
}

SoxRun DemuxPlan::JoinRun(size_t entry) const
{
    SoxRun run;
    run.kind = SoxRun::Kind::Join;
    run.entry = entry;
    run.outputPath = FinalPath(entry);
    run.arguments.Add(soxProgram);
    for (int part = 1; part <= PartCount(); ++part)
        run.arguments.Add(PartFilePath(entry, part));
    run.arguments.Add(run.outputPath);
    run.logLine = OutputBase(entry) + ".wav\n";
    return run;
}

std::vector<SoxRun> DemuxPlan::SoxRuns(const std::vector<size_t>& chosen) const
{
    std::vector<SoxRun> runs;
    for (int part = 1; part <= PartCount(); ++part) {
        for (size_t entry : chosen)
            runs.push_back(SplitRun(entry, part));
    }
    if (set.numbered) {
        for (size_t entry : chosen)
            runs.push_back(JoinRun(entry));
    }
    return runs;
}

wxArrayString DemuxPlan::SoxWrittenPaths(const std::vector<size_t>& chosen) const
{
    wxArrayString paths;
    for (const SoxRun& run : SoxRuns(chosen))
        paths.Add(run.outputPath);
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
    case PrefixMode::None:
        break;
    }
    return wxString();
}

wxString SoxProgram(const wxString& soxDirectory)
{
    if (soxDirectory.empty())
        return Platform::SoxExecutableName();
    return Platform::JoinPath(soxDirectory, Platform::SoxExecutableName());
}

Checked<DemuxPlan> PlanDemux(const RecordingSet& set, const wxString& soxDirectory,
                             const DemuxOptions& options)
{
    DemuxPlan plan;
    plan.set = set;
    plan.namePrefix = NamePrefix(set, options);
    plan.soxProgram = SoxProgram(soxDirectory);
    if (options.profilePath.empty())
        return Refusal{Refusal::Kind::NoProfile, wxString(), "no profile selected"};
    wxArrayString names;
    wxArrayString specs;
    if (!ReadProfileFile(options.profilePath, names, specs))
        return Refusal{Refusal::Kind::ProfileUnreadable, options.profilePath,
                       "couldn't open profile file"};
    for (size_t i = 0; i < names.size(); ++i)
        plan.entries.push_back({names[i], specs[i]});
    if (const std::optional<Refusal> refusal = CheckNames(plan, options))
        return *refusal;
    return plan;
}

bool RunsSox(const DemuxPlan& plan, const std::vector<size_t>& chosen)
{
    return !chosen.empty() && (plan.PartCount() > 0 || plan.set.numbered);
}

std::optional<Refusal> CheckSoxFound(const DemuxPlan& plan)
{
    if (!FindProgram(plan.soxProgram).empty())
        return std::nullopt;
    return Refusal{Refusal::Kind::SoxMissing, plan.soxProgram,
                   "SoX not found: " + plan.soxProgram};
}
