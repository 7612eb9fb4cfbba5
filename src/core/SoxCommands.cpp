/*
 * Builds the SoX command lines of a plan and answers what they need and must yield. A split takes
 * one entry's channels from one part; in a numbered set a join then strings that entry's part
 * files together. SoxRuns puts both in order and UseSoxFor stores them in the plan. Each run
 * copies soxProgram, so that must be set before the runs are built.
 */
#include "core/SoxCommands.h"

#include "core/Profile.h"
#include "platform/Platform.h"
#include "platform/Subprocess.h"

#include <wx/filename.h>

SoxRun DemuxPlan::SplitRun(size_t entry, int part) const
{
    SoxRun run;
    run.kind = SoxRun::Kind::Split;
    run.entry = entry;
    run.part = part;
    run.outputPath = PartFilePath(entry, part);
    run.arguments.Add(soxProgram);
    run.arguments.Add(InputPath(part));
    // Taken before the path is added, so it is the index of the output path among the arguments.
    run.outputArgument = run.arguments.size();
    run.arguments.Add(run.outputPath);
    run.arguments.Add("remix");
    for (const wxString& word : RemixWords(entries[entry].remixSpec))
        run.arguments.Add(word);
    // A recorder's part is logged by its file's name, which need not be
    // baseName_N (Gig_01, 00000001).
    wxString inputBase = set.baseName;
    // Part 1 of Gig in a file named Gig_01 differs from Gig_1 and is logged as Gig_01; a
    // difference in letter case alone keeps the plan's spelling.
    if (set.numbered) {
        inputBase = wxString::Format("%s_%d", set.baseName, part);
        const wxString fileBase = wxFileName(set.PartName(part)).GetName();
        if (fileBase.CmpNoCase(inputBase) != 0)
            inputBase = fileBase;
    }
    run.logLine =
        inputBase + " (" + entries[entry].remixSpec + ")->" + SplitOutputBase(entry, part) + "\n";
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
    run.outputArgument = run.arguments.size();
    run.arguments.Add(run.outputPath);
    run.logLine = OutputBase(entry) + ".wav\n";
    return run;
}

std::vector<SoxRun> DemuxPlan::SoxRuns(const std::vector<size_t>& chosen) const
{
    std::vector<SoxRun> runs;
    // Splits come first because the joins read the part files they write; all entries of one part
    // are split before the next part.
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

void DemuxPlan::UseSoxFor(const std::vector<size_t>& chosen)
{
    soxRuns = SoxRuns(chosen);
}

wxString SoxProgram(const wxString& soxDirectory)
{
    if (soxDirectory.empty())
        return Platform::SoxExecutableName();
    return Platform::JoinPath(soxDirectory, Platform::SoxExecutableName());
}

bool RunsSox(const DemuxPlan& plan, const std::vector<size_t>& chosen)
{
    // Mirrors SoxRuns: chosen entries give splits when there are parts, and joins when the set is
    // numbered.
    return !chosen.empty() && (plan.PartCount() > 0 || plan.set.numbered);
}

std::optional<Refusal> CheckSoxFound(const DemuxPlan& plan)
{
    if (!FindProgram(plan.soxProgram).empty())
        return std::nullopt;
    return Refusal{Refusal::Kind::SoxMissing, plan.soxProgram, "SoX not found: " + plan.soxProgram};
}

std::int64_t ExpectedFrames(const DemuxPlan& plan, const SoxRun& run)
{
    // Parts count from 1, the vector from 0; at() throws for a part outside the plan.
    if (run.kind == SoxRun::Kind::Split)
        return plan.parts.at(run.part - 1).frames;
    std::int64_t frames = 0;
    for (const PartFormat& part : plan.parts)
        frames += part.frames;
    return frames;
}
