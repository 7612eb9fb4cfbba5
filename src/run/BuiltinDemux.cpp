/*
 * Carries out a split in two stages: one pass over the parts copies or mixes the entries it can
 * handle, and SoX runs take the rest. PlanBuiltin probes the parts, routes each profile entry to
 * one of the two stages and returns the first refusal it meets. RunBuiltinDemux then needs that
 * same plan together with the BuiltinPlan made from it, because the BuiltinPlan refers to entries
 * by their index in plan.entries. SoX starts only after a complete pass, and the outcome adds up
 * the failures of both stages.
 */
#include "run/BuiltinDemux.h"

#include "core/Remix.h"
#include "run/RunLines.h"
#include "sox/SoxRuns.h"
#include "core/InputProbe.h"
#include "core/SoxCommands.h"
#include "core/WriteChecks.h"

#include <wx/filename.h>

namespace {
// The factors of an entry that mixes, scales or inverts; none when its
// arguments are no remix arguments or name a channel the recording lacks.
std::optional<MixFactors> MixOf(const ProfileEntry& entry, int recordingChannels)
{
    const RemixParse table = ParseRemix(entry.remixSpec);
    if (!table.Ok())
        return std::nullopt;
    return FactorsFor(table.Value(), recordingChannels);
}

// Sorts the entries into those the pass writes and those SoX does.
void RouteEntries(const DemuxPlan& plan, BuiltinPlan& builtin)
{
    // Each index lands in exactly one of the two lists, and both lists keep the profile's order.
    for (size_t entry = 0; entry < plan.entries.size(); ++entry) {
        const ProfileEntry& planned = plan.entries[entry];
        // The format is the same for every entry, so samples that cannot be copied send the whole
        // profile to SoX and leave passEntries empty.
        if (!CanCopySamples(builtin.format.format)) {
            builtin.soxEntries.push_back(entry);
            continue;
        }
        std::vector<int> channels;
        std::optional<MixFactors> mix;
        // A plain choice of channels is tried first and leaves mix unset, which is how later code
        // tells a copy from a mix. An entry with channels {3, 0} writes input channel 3 and then a
        // silent channel.
        if (!SelectsChannels(planned.remixSpec, channels)) {
            mix = MixOf(planned, builtin.format.channels);
            if (!mix) {
                builtin.soxEntries.push_back(entry);
                continue;
            }
        }
        builtin.passEntries.push_back({entry, channels, mix});
    }
}

// Names every output whose mix clipped, as SoX warns of it.
void LogClipping(const DemuxPlan& plan, const BuiltinPlan& builtin, const SplitOutcome& pass,
                 RunObserver& observer)
{
    // clipped is matched to passEntries by position, which holds because RunBuiltinDemux builds
    // its outputs in that order. The second bound keeps the index inside both lists.
    for (size_t i = 0; i < pass.clipped.size() && i < builtin.passEntries.size(); ++i) {
        if (pass.clipped[i] > 0) {
            observer.Log(wxString::Format("%s: %lld samples clipped\n",
                                          plan.OutputBase(builtin.passEntries[i].entry),
                                          static_cast<long long>(pass.clipped[i])));
        }
    }
}

// SoX goes by the headers, so it may read no part the pass recovers.
std::optional<Refusal> CheckRecoveredForSox(const DemuxPlan& plan, const BuiltinPlan& builtin)
{
    // A recovered part matters only when SoX has work: the pass alone can split such a recording.
    if (builtin.soxEntries.empty())
        return std::nullopt;
    const ProfileEntry& entry = plan.entries[builtin.soxEntries[0]];
    for (size_t part = 0; part < plan.parts.size(); ++part) {
        if (!plan.parts[part].recovered)
            continue;
        const wxString name = plan.set.PartName(static_cast<int>(part) + 1);
        return Refusal{Refusal::Kind::InputUnreadable, name,
                       name + " has an unfinished header, which SoX would not read in full, and " +
                           entry.outputName + " (" + entry.remixSpec + ") goes through SoX"};
    }
    return std::nullopt;
}

// What libsndfile's FLAC encoder takes, found by trying it: the stream
// format's 1 to 8 channels, and rates up to 655350 Hz.
constexpr int kFlacMostChannels = 8;
constexpr int kFlacHighestRate = 655350;

// A stem FLAC cannot hold, found before the first file is opened: the
// encoder would refuse it only once the pass had begun.
std::optional<Refusal> CheckFlacShape(const DemuxPlan& plan, const BuiltinPlan& builtin)
{
    // The parts share one format, so the first part's name and rate stand for all. 655350 Hz
    // passes and 655351 Hz is refused.
    const wxString name = plan.set.PartName(1);
    if (builtin.format.sampleRate > kFlacHighestRate)
        return Refusal{Refusal::Kind::OutputFormat, name,
                       wxString::Format("%s is recorded at %d Hz, which FLAC cannot store: it "
                                        "stores rates of up to %d Hz; write the stems as WAV",
                                        name, builtin.format.sampleRate, kFlacHighestRate)};
    for (const PassEntry& written : builtin.passEntries) {
        const ProfileEntry& line = plan.entries[written.entry];
        // Counted from the remix arguments, not from written.channels, which is unused when the
        // entry mixes.
        const int channels = RemixOutputChannels(line.remixSpec);
        if (channels <= kFlacMostChannels)
            continue;
        return AtLine(plan, line,
                      Refusal{Refusal::Kind::OutputFormat, line.outputName,
                              wxString::Format("%s (%s) has %d channels, which FLAC cannot "
                                               "store: it stores 1 to %d; split the entry or "
                                               "write the stems as WAV",
                                               line.outputName, line.remixSpec, channels,
                                               kFlacMostChannels)});
    }
    return std::nullopt;
}

// FLAC stems come from the pass only: SoX's runs write WAV files.
std::optional<Refusal> CheckFlac(const DemuxPlan& plan, const BuiltinPlan& builtin)
{
    if (plan.stemFormat != StemFormat::Flac || plan.parts.empty())
        return std::nullopt;
    const wxString part = plan.InputPath(1);
    const wxString name = plan.set.PartName(1);
    if (const Problem refusal = StemFormatRefusal(part, builtin.format.format, plan.stemFormat))
        return Refusal{Refusal::Kind::OutputFormat, name, refusal.Text()};
    if (std::optional<Refusal> shape = CheckFlacShape(plan, builtin))
        return shape;
    if (builtin.soxEntries.empty())
        return std::nullopt;
    // Here every entry went to SoX because of the sample type, so the refusal names the recording.
    // Past this check the cause is a single entry, and the first of them is named instead.
    if (!CanCopySamples(builtin.format.format))
        return Refusal{Refusal::Kind::OutputFormat, name,
                       CopyRefusal(part, builtin.format.format).Text() +
                           ": its stems would go through SoX, which writes no FLAC stems here"};
    const ProfileEntry& entry = plan.entries[builtin.soxEntries[0]];
    return Refusal{Refusal::Kind::OutputFormat, entry.outputName,
                   entry.outputName + " (" + entry.remixSpec +
                       ") does more than pick channels, which SoX does, and SoX writes no "
                       "FLAC stems here: leave it out of the profile or write WAV"};
}
} // namespace

// The plan is changed on the way, by the probe and by UseSoxFor, so the caller must go on with
// this plan and not an earlier copy. The span is left at its default for the caller to set.
Checked<BuiltinPlan> PlanBuiltin(DemuxPlan& plan)
{
    BuiltinPlan builtin;
    // Comes first because everything below relies on plan.parts and the format taken from it.
    if (std::optional<Refusal> refusal = ProbeInputs(plan, InputReader::Builtin))
        return *refusal;
    for (const PartFormat& part : plan.parts)
        builtin.sampleBytes += SampleDataBytes(part);
    if (!plan.parts.empty())
        builtin.format = plan.parts[0];
    // Needs the format set above, and must precede the checks below, which read the two lists it
    // fills.
    RouteEntries(plan, builtin);
    plan.UseSoxFor(builtin.soxEntries);
    if (std::optional<Refusal> refusal = CheckRecoveredForSox(plan, builtin))
        return *refusal;
    if (std::optional<Refusal> refusal = CheckFlac(plan, builtin))
        return *refusal;
    // A profile the pass can write whole does not need SoX to be installed.
    if (!builtin.soxEntries.empty()) {
        if (std::optional<Refusal> missing = CheckSoxFound(plan))
            return *missing;
    }
    if (std::optional<Refusal> refusal = CheckOutputFolder(plan))
        return *refusal;
    if (std::optional<Refusal> refusal = CheckWrites(plan, builtin.soxEntries))
        return *refusal;
    return builtin;
}

BuiltinOutcome RunBuiltinDemux(const DemuxPlan& plan, const BuiltinPlan& builtin,
                               RunObserver& observer, std::int64_t unitsPerSoxRun)
{
    BuiltinOutcome outcome;
    observer.Log(StartingLine());
    for (const wxString& note : RecoveryNotes(plan))
        observer.Log(note + "\n");
    if (plan.PartCount() > 0 && !CanCopySamples(builtin.format.format))
        observer.Log(SampleTypeName(builtin.format.format) + " samples go through SoX\n");

    // One output for each pass entry, in the same order: LogClipping finds an entry by its
    // output's position.
    std::vector<SplitOutput> outputs;
    for (const PassEntry& written : builtin.passEntries) {
        const size_t entry = written.entry;
        observer.Log(plan.set.baseName + " (" + plan.entries[entry].remixSpec + ")->" +
                     plan.OutputBase(entry) + "\n");
        SplitOutput output(plan.FinalPath(entry), written.channels, written.mix);
        output.name = plan.entries[entry].outputName;
        outputs.push_back(std::move(output));
    }
    SplitSettings settings;
    settings.format = plan.stemFormat;
    settings.flacLevel = plan.flacLevel;
    settings.workers = plan.workers;
    settings.recordingName = plan.set.baseName;
    settings.span = builtin.span;
    // Called even when no entry belongs to the pass, since its result decides whether SoX may
    // start.
    const SplitOutcome pass = SplitInOnePass(plan.CheckedParts(), outputs, observer, settings);
    outcome.failedOutputs = pass.failedOutputs;
    // A stopped run returns without a closing line, here and after SoX, but keeps the failures
    // counted so far.
    if (pass.stopped) {
        outcome.stopped = true;
        return outcome;
    }
    // A problem does not end the run here: the clipping and closing lines are still logged.
    if (pass.problem)
        observer.Log("\n" + pass.problem.Text() + "\n");
    LogClipping(plan, builtin, pass, observer);

    // What SoX would read after a failed pass is what made the pass fail.
    if (!pass.complete) {
        // Entries SoX never got to count as failed outputs, not as failed SoX runs: 2 failures in
        // the pass and 3 waiting entries give 5, with failedSoxRuns still 0.
        outcome.failedOutputs += static_cast<int>(builtin.soxEntries.size());
    } else if (!builtin.soxEntries.empty()) {
        const SoxRunsOutcome sox = RunSoxRuns(plan, observer, unitsPerSoxRun);
        outcome.failedSoxRuns = sox.failures;
        // Only clipping in SoX's outputs reaches the outcome. A mix that clipped in the pass is
        // logged above and does not by itself make Succeeded false.
        outcome.clippedOutputs = sox.clippedOutputs;
        if (sox.stopped) {
            outcome.stopped = true;
            return outcome;
        }
    }
    observer.Log(ClosingLine(outcome));
    return outcome;
}
