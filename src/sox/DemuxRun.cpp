/*
 * Works out which files SoX writes when it demuxes a recording set by a profile, and runs SoX to
 * write them. RunDemux drives it: PrepareDemux fills and checks a DemuxPlan, FindSox looks for the
 * program, and RunSoxEntries carries out the runs. The other functions derive names and arguments
 * from the state and the plan by entry index, so the plan has to be filled first. A numbered set
 * is split part by part into part files, which are then joined into one file per entry; a single
 * set needs only the split.
 */
#include "sox/DemuxRun.h"

#include "core/FileListing.h"
#include "core/Platform.h"
#include "core/Profile.h"
#include "core/RecordingSet.h"
#include "sox/Subprocess.h"

#include <wx/filefn.h>

namespace {
// For a numbered set this has to give the same name as SplitOutputBase plus ".wav": the split runs
// write under that name, while the join and the clean-up look for the files under this one.
wxString PartFileName(const DemuxPlan& plan, size_t entry, int part)
{
    return wxString::Format("%s_%d.wav", plan.namePrefix + plan.outputNames[entry], part);
}

wxString InSetFolder(const DemuxState& state, const wxString& name)
{
    return Platform::JoinPath(state.setDirectory, name);
}

// The first written name that is also the name of an input file, ignoring
// letter case; empty when there is none.
wxString FindInputClash(const DemuxState& state, const DemuxPlan& plan)
{
    wxArrayString inputs;
    for (int part = 1; part <= state.setFileCount; ++part)
        inputs.Add(InputFileName(state, part));
    // Part files count as well as joined ones: without a prefix, entry "Gig" of a numbered set
    // writes Gig_1.wav for part 1, which is refused if an input is called gig_1.wav.
    for (const wxString& written : SoxWrittenNames(state, plan, AllEntries(plan))) {
        for (const wxString& input : inputs) {
            if (SameNameIgnoringCase(written, input))
                return written;
        }
    }
    return wxString();
}

// Runs SoX once and reports a failure; true when it succeeded.
bool RunSox(const wxArrayString& arguments, StatusLog& log)
{
    const ProcessResult result = RunProcess(arguments);
    if (result.Succeeded())
        return true;
    // The last error line is filled in only for a program that started, so a failed start gets a
    // fixed text instead.
    log.LogAppend(wxString::Format("SoX failed (exit code %d): %s\n", result.exitCode,
                                   result.started ? result.lastErrorLine
                                                  : wxString("could not start")));
    return false;
}
} // namespace

// The custom prefix is taken as it stands, so an empty one gives just "_"; PrepareDemux is what
// checks it.
wxString NamePrefix(const DemuxState& state, const DemuxOptions& options)
{
    switch (options.prefixMode) {
    case PrefixMode::FileName:
        return state.setBaseName + "_";
    case PrefixMode::Date:
        return options.startTime.Format("%Y-%m-%d") + "_";
    case PrefixMode::Custom:
        return options.customPrefix + "_";
    case PrefixMode::None:
        break;
    }
    return wxString();
}

// The checks go from cheap to dependent: the profile has to be read before its names and
// specifications can be checked, and the clash test needs the prefix and names together. The first
// failure ends it, leaving the plan partly filled, so a plan is of use only after true.
bool PrepareDemux(const DemuxState& state, const DemuxOptions& options, DemuxPlan& plan,
                  wxString& refusal)
{
    plan = DemuxPlan();
    plan.namePrefix = NamePrefix(state, options);
    if (options.profilePath.empty()) {
        refusal = "\n\nno profile selected - aborting!";
        return false;
    }
    if (!ReadProfileFile(options.profilePath, plan.outputNames, plan.remixSpecs)) {
        refusal = "\n\ncouldn't open profile file - aborting!";
        return false;
    }
    // A copy, so that the custom prefix passes the same name check without becoming an output of
    // its own.
    wxArrayString names = plan.outputNames;
    if (options.prefixMode == PrefixMode::Custom)
        names.Insert(options.customPrefix, 0);
    for (const wxString& name : names) {
        if (!Platform::IsPlainFileName(name)) {
            refusal = wxString::Format("\n\nnot a plain file name: %s - aborting!", name);
            return false;
        }
    }
    for (const wxString& spec : plan.remixSpecs) {
        if (!IsRemixSpecification(spec)) {
            refusal = wxString::Format("\n\nnot a remix specification: %s - aborting!", spec);
            return false;
        }
    }
    const wxString clash = FindInputClash(state, plan);
    if (!clash.empty()) {
        refusal = wxString::Format("\n\n%s would overwrite an input file - aborting!", clash);
        return false;
    }
    return true;
}

wxString SoxProgram(const wxString& soxDirectory)
{
    if (soxDirectory.empty())
        return Platform::SoxExecutableName();
    return Platform::JoinPath(soxDirectory, Platform::SoxExecutableName());
}

// A numbered set counts even with no parts, because RunSoxEntries still starts a join for each
// entry.
bool RunsSox(const DemuxState& state, const DemuxPlan& plan)
{
    return !plan.outputNames.empty() && (state.setFileCount > 0 || state.setIsNumbered);
}

bool FindSox(const DemuxState& state, wxString& refusal)
{
    const wxString sox = SoxProgram(state.soxDirectory);
    if (!FindProgram(sox).empty())
        return true;
    refusal = wxString::Format("\n\nSoX not found: %s - aborting!", sox);
    return false;
}

// Leaves off the extension because the log lines show the bare name. With prefix "Gig_", entry
// "Kick" and part 2, a numbered set gives "Gig_Kick_2" and a single one "Gig_Kick". Parts count
// from 1, entries from 0.
wxString SplitOutputBase(const DemuxState& state, const DemuxPlan& plan, size_t entry, int part)
{
    const wxString base = plan.namePrefix + plan.outputNames[entry];
    return state.setIsNumbered ? wxString::Format("%s_%d", base, part) : base;
}

wxString JoinedOutputName(const DemuxPlan& plan, size_t entry)
{
    return plan.namePrefix + plan.outputNames[entry] + ".wav";
}

wxString FinalOutputName(const DemuxState& state, const DemuxPlan& plan, size_t entry)
{
    if (state.setIsNumbered)
        return JoinedOutputName(plan, entry);
    // The part number has no effect here, since only numbered sets put it in the name.
    return SplitOutputBase(state, plan, entry, 1) + ".wav";
}

// Follows the loops of RunSoxEntries, so a change to what the runs write belongs here too, or the
// clash check misses it. Two parts and three entries of a numbered set give six part files and
// three joined files.
wxArrayString SoxWrittenNames(const DemuxState& state, const DemuxPlan& plan,
                              const std::vector<size_t>& entries)
{
    wxArrayString names;
    for (int part = 1; part <= state.setFileCount; ++part) {
        for (size_t entry : entries)
            names.Add(SplitOutputBase(state, plan, entry, part) + ".wav");
    }
    if (state.setIsNumbered) {
        for (size_t entry : entries)
            names.Add(JoinedOutputName(plan, entry));
    }
    return names;
}

std::vector<size_t> AllEntries(const DemuxPlan& plan)
{
    std::vector<size_t> entries;
    for (size_t entry = 0; entry < plan.outputNames.size(); ++entry)
        entries.push_back(entry);
    return entries;
}

// The order matters to SoX: input, output, then the effect with its parameters. Each remix word is
// an argument of its own, as no shell splits them.
wxArrayString SplitArguments(const DemuxState& state, const DemuxPlan& plan, size_t entry,
                             int part)
{
    wxArrayString arguments;
    arguments.Add(SoxProgram(state.soxDirectory));
    arguments.Add(InSetFolder(state, InputFileName(state, part)));
    arguments.Add(InSetFolder(state, SplitOutputBase(state, plan, entry, part) + ".wav"));
    arguments.Add("remix");
    for (const wxString& word : RemixWords(plan.remixSpecs[entry]))
        arguments.Add(word);
    return arguments;
}

// Given several inputs and no other combining option, SoX concatenates them in the order listed,
// so the parts go in ascending order and the output comes last.
wxArrayString JoinArguments(const DemuxState& state, const DemuxPlan& plan, size_t entry)
{
    wxArrayString arguments;
    arguments.Add(SoxProgram(state.soxDirectory));
    for (int part = 1; part <= state.setFileCount; ++part)
        arguments.Add(InSetFolder(state, PartFileName(plan, entry, part)));
    arguments.Add(InSetFolder(state, JoinedOutputName(plan, entry)));
    return arguments;
}

// All splits come before the first join, since a join reads the part files of every part. A failed
// run is counted and the rest go on; only a refusal by the watcher ends the loops early, and part
// files not yet joined then stay on disk.
SoxRunsOutcome RunSoxEntries(const DemuxState& state, const DemuxPlan& plan,
                             const std::vector<size_t>& entries, StatusLog& log,
                             SoxRunWatcher* watcher)
{
    SoxRunsOutcome outcome;
    // Logs the line and runs SoX, unless the watcher says stop; false when it did.
    const auto run = [&](const wxString& line, const wxArrayString& arguments,
                         const wxString& outputPath) {
        // Asked before anything is logged, so a refused run leaves no line and gets no Finished
        // call.
        if (watcher && !watcher->Starting(outputPath)) {
            outcome.stopped = true;
            return false;
        }
        log.LogAppend(line);
        const bool succeeded = RunSox(arguments, log);
        if (!succeeded)
            ++outcome.failures;
        if (watcher)
            watcher->Finished(outputPath, succeeded);
        return true;
    };

    for (int part = 1; part <= state.setFileCount; ++part) {
        const wxString inputBase = state.setIsNumbered
                                       ? wxString::Format("%s_%d", state.setBaseName, part)
                                       : state.setBaseName;
        for (size_t entry : entries) {
            const wxString outputBase = SplitOutputBase(state, plan, entry, part);
            if (!run(inputBase + " (" + plan.remixSpecs[entry] + ")->" + outputBase + "\n",
                     SplitArguments(state, plan, entry, part),
                     InSetFolder(state, outputBase + ".wav")))
                return outcome;
        }
    }

    if (state.setIsNumbered) {
        log.LogAppend("\nconcatenate files:\n");
        for (size_t entry : entries) {
            const wxString joined = JoinedOutputName(plan, entry);
            // The lambda returns true for a failed SoX run too, so only a change in the count
            // shows that this join failed.
            const int failuresBefore = outcome.failures;
            if (!run(joined + "\n", JoinArguments(state, plan, entry), InSetFolder(state, joined)))
                return outcome;
            if (outcome.failures != failuresBefore) {
                log.LogAppend("part files kept\n");
                continue;
            }
            // The part files go only once their join has succeeded; until then they are the only
            // copy of the split audio.
            for (int part = 1; part <= state.setFileCount; ++part)
                wxRemoveFile(InSetFolder(state, PartFileName(plan, entry, part)));
        }
    }
    return outcome;
}

// One run per entry and part, plus one join per entry for a numbered set: four entries in three
// parts make 4 * 3 + 4 = 16 runs, four entries of a single set make 4.
int SoxRunCount(const DemuxState& state, size_t entryCount)
{
    const size_t runs = entryCount * state.setFileCount + (state.setIsNumbered ? entryCount : 0);
    return static_cast<int>(runs);
}

int RunDemux(const DemuxState& state, const DemuxOptions& options, StatusLog& log,
             SoxRunWatcher* watcher)
{
    DemuxPlan plan;
    wxString refusal;
    if (!PrepareDemux(state, options, plan, refusal)) {
        log.LogAppend(refusal);
        return -1;
    }
    // A run that starts no SoX, such as one with an empty profile, is not refused because the
    // program is absent.
    if (RunsSox(state, plan) && !FindSox(state, refusal)) {
        log.LogAppend(refusal);
        return -1;
    }

    log.LogAppend("\nStarting Demuxing\n");
    const SoxRunsOutcome outcome = RunSoxEntries(state, plan, AllEntries(plan), log, watcher);
    if (outcome.stopped)
        return outcome.failures;
    if (outcome.failures == 0)
        log.LogAppend("\nDone!\n");
    else
        log.LogAppend(wxString::Format("\nDone, but %d SoX run(s) failed!\n", outcome.failures));
    return outcome.failures;
}
