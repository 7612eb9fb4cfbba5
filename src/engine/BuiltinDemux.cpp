/*
 * Splits a recording set in two steps: entries that just pick channels are copied in one shared
 * pass, and the rest go to SoX runs afterwards. PrepareBuiltinDemux must succeed first; it checks
 * that the parts agree in format and sorts the entries into the two groups of a BuiltinPlan.
 * RunBuiltinDemux then carries out that plan and logs a closing line unless the run was stopped.
 */
#include "engine/BuiltinDemux.h"

#include "core/Platform.h"
#include "core/RecordingSet.h"

namespace {
wxString Refusal(const wxString& message)
{
    return "\n\n" + message + " - aborting!";
}

// Two failed outputs and one failed SoX run give "Done, but 2 output(s) and 1 SoX run(s) failed!";
// the joining word appears only when both counts are above zero.
wxString ClosingLine(const BuiltinOutcome& outcome)
{
    wxString failed;
    if (outcome.failedOutputs > 0)
        failed = wxString::Format("%d output(s)", outcome.failedOutputs);
    if (outcome.failedSoxRuns > 0) {
        failed += (failed.empty() ? "" : " and ") +
                  wxString::Format("%d SoX run(s)", outcome.failedSoxRuns);
    }
    if (failed.empty())
        return "\nDone!\n";
    return "\nDone, but " + failed + " failed!\n";
}
} // namespace

bool PrepareBuiltinDemux(const DemuxState& state, const DemuxPlan& plan, BuiltinPlan& builtin,
                         wxString& refusal)
{
    // Starts afresh, as the lists below are only added to. After a refusal the plan can be left
    // partly filled and is not to be run.
    builtin = BuiltinPlan();
    wxString firstName;
    for (int part = 1; part <= state.setFileCount; ++part) {
        const wxString name = InputFileName(state, part);
        const wxString path = Platform::JoinPath(state.setDirectory, name);
        PartFormat format;
        wxString problem;
        if (!ReadPartFormat(path, format, problem)) {
            refusal = Refusal(problem);
            return false;
        }
        if (part == 1) {
            builtin.format = format;
            firstName = name;
        }
        // Every part is compared with part 1, so the one format kept holds for the whole set.
        const wxString difference = FormatDifference(builtin.format, format);
        if (!difference.empty()) {
            refusal = Refusal(name + " does not match " + firstName + ": " + difference);
            return false;
        }
        builtin.partPaths.Add(path);
        builtin.sampleBytes += SampleDataBytes(format);
    }

    for (size_t entry = 0; entry < plan.outputNames.size(); ++entry) {
        const int channel = HighestChannelNamed(plan.remixSpecs[entry]);
        // With no parts the format was never read, so there is no channel count to hold the entry
        // to. With 8 channels, a spec that names channel 9 is refused.
        if (!builtin.partPaths.empty() && channel > builtin.format.channels) {
            refusal = Refusal(wxString::Format("%s has %d channels, but %s (%s) takes channel %d",
                                               firstName, builtin.format.channels,
                                               plan.outputNames[entry], plan.remixSpecs[entry],
                                               channel));
            return false;
        }
        std::vector<int> channels;
        if (CanCopySamples(builtin.format.format) &&
            SelectsChannels(plan.remixSpecs[entry], channels)) {
            // These two lists are filled together: an entry and its channels share an index, which
            // RunBuiltinDemux relies on.
            builtin.directEntries.push_back(entry);
            builtin.directChannels.push_back(channels);
        } else {
            builtin.soxEntries.push_back(entry);
        }
    }
    // SoX is looked for only when some entry needs it, so a plan of plain copies works without it.
    return builtin.soxEntries.empty() || FindSox(state, refusal);
}

BuiltinOutcome RunBuiltinDemux(const DemuxState& state, const DemuxPlan& plan,
                               const BuiltinPlan& builtin, StatusLog& log, RunMonitor& monitor,
                               SoxRunWatcher& soxWatcher)
{
    BuiltinOutcome outcome;
    log.LogAppend("\nStarting Demuxing\n");
    if (!builtin.partPaths.empty() && !CanCopySamples(builtin.format.format)) {
        log.LogAppend(SampleTypeName(builtin.format.format) + " samples go through SoX\n");
    }

    std::vector<SplitOutput> outputs;
    for (size_t i = 0; i < builtin.directEntries.size(); ++i) {
        const size_t entry = builtin.directEntries[i];
        log.LogAppend(state.setBaseName + " (" + plan.remixSpecs[entry] + ")->" +
                      plan.namePrefix + plan.outputNames[entry] + "\n");
        outputs.push_back({Platform::JoinPath(state.setDirectory, FinalOutputName(state, plan, entry)),
                           builtin.directChannels[i]});
    }
    const SplitOutcome pass = SplitInOnePass(builtin.partPaths, outputs, monitor);
    outcome.failedOutputs = pass.failedOutputs;
    if (pass.stopped) {
        outcome.stopped = true;
        return outcome;
    }
    if (!pass.problem.empty())
        log.LogAppend("\n" + pass.problem + "\n");

    // What SoX would read after a failed pass is what made the pass fail.
    if (!pass.complete) {
        // The skipped SoX entries count as failed outputs: 2 failures in the pass and 3 such
        // entries report 5.
        outcome.failedOutputs += static_cast<int>(builtin.soxEntries.size());
    } else if (!builtin.soxEntries.empty()) {
        const SoxRunsOutcome sox = RunSoxEntries(state, plan, builtin.soxEntries, log, &soxWatcher);
        outcome.failedSoxRuns = sox.failures;
        outcome.stopped = sox.stopped;
        if (sox.stopped)
            return outcome;
    }
    log.LogAppend(ClosingLine(outcome));
    return outcome;
}
