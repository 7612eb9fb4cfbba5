#include "engine/ChannelSplitter.h"

#include "engine/AtomicOutput.h"
#include "engine/PartReader.h"
#include "engine/PendingOutput.h"
#include "engine/SampleMemory.h"
#include "engine/StemMetadata.h"
#include "engine/TwoWorkers.h"

#include <wx/filename.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

namespace {
// Fixed buffer sizes, whatever the length of the recording: the input read
// at a time, the share of it every output takes its channels from while it
// stays in a core's cache, and the output buffers together, written out
// when full.
constexpr std::int64_t kReadBytes = 512 << 10;
constexpr std::int64_t kTileBytes = 32 << 10;
constexpr std::int64_t kOutputBudget = 8 << 20;
// Input read between two looks at progress and stops.
constexpr std::int64_t kRoundBytes = 4 << 20;

struct PassSizes
{
    int frameBytes = 0; // of the input
    std::int64_t tileFrames = 0;
    std::int64_t blockFrames = 0;
    std::int64_t capacity = 0; // of every output buffer
    std::int64_t roundFrames = 0;
};

PassSizes SizesFor(const PartFormat& input, const std::vector<SplitOutput>& outputs)
{
    PassSizes sizes;
    sizes.frameBytes = BytesPerSample(input.format.type) * input.channels;
    std::int64_t outputFrameBytes = 0;
    for (const SplitOutput& output : outputs)
        outputFrameBytes += PendingOutput::FrameBytes(output, input);
    sizes.tileFrames = std::max<std::int64_t>(1, kTileBytes / sizes.frameBytes);
    sizes.capacity =
        std::max(sizes.tileFrames, kOutputBudget / std::max<std::int64_t>(1, outputFrameBytes));
    sizes.blockFrames = std::max<std::int64_t>(1, kReadBytes / sizes.frameBytes);
    sizes.roundFrames = std::max(sizes.blockFrames, kRoundBytes / sizes.frameBytes);
    return sizes;
}

std::int64_t MemoryBytes(const PassSizes& sizes, const PartFormat& input,
                         const std::vector<SplitOutput>& outputs)
{
    std::int64_t bytes = 2 * SampleMemory::Room(sizes.blockFrames * sizes.frameBytes);
    for (const SplitOutput& output : outputs)
        bytes += 2 * SampleMemory::Room(sizes.capacity * PendingOutput::FrameBytes(output, input));
    return bytes;
}

// How a step of the pass ended.
struct StepEnd
{
    bool stopped = false;
    wxString problem; // empty unless it failed

    bool Ok() const { return !stopped && problem.empty(); }
};

// The pass over one recording: both cores read blocks and gather them into
// the outputs' buffers, in rounds of at most a few of them so that progress
// and stops are seen soon. Full buffers are written out by both at the start
// of the next round, while the other buffers fill.
class OnePass
{
public:
    OnePass(const wxArrayString& partPaths, const std::vector<SplitOutput>& outputs,
            const PartFormat& input, const std::vector<StemFile>& stems)
        : sizes(SizesFor(input, outputs)), memory(MemoryBytes(sizes, input, outputs)),
          reader(partPaths, input), round(reader, sizes.blockFrames)
    {
        for (unsigned char*& block : blocks)
            block = memory.Take(sizes.blockFrames * sizes.frameBytes);
        for (size_t i = 0; i < outputs.size(); ++i)
            pending.push_back(std::make_unique<PendingOutput>(outputs[i], input, stems[i],
                                                              sizes.capacity, memory));
    }

    StepEnd OpenOutputs()
    {
        for (auto& output : pending) {
            const wxString problem = output->Open();
            if (!problem.empty())
                return {false, problem};
        }
        return {};
    }

    StepEnd ReadParts(RunObserver& monitor)
    {
        while (!round.Finished()) {
            if (monitor.StopRequested())
                return {true, wxString()};
            writes = 0;
            if (filled == sizes.capacity)
                HandOver();
            round.Begin(filled, std::min(sizes.capacity, filled + sizes.roundFrames));
            workers.Run([this](int worker) { Work(worker); });
            const wxString problem = round.Problem();
            if (!problem.empty())
                return {false, problem};
            if (!writeProblem.Text().empty())
                return {false, writeProblem.Text()};
            monitor.Advance((round.Reached() - filled) * sizes.frameBytes);
            filled = round.Reached();
        }
        return {monitor.StopRequested(), wxString()};
    }

    // Writes out what the buffers still hold and closes the files.
    StepEnd FinishOutputs()
    {
        if (filled > 0) {
            HandOver();
            workers.Run([this](int worker) { Work(worker); });
            const wxString problem = writeProblem.Text();
            if (!problem.empty())
                return {false, problem};
        }
        for (auto& output : pending) {
            const wxString problem = output->Finish();
            if (!problem.empty())
                return {false, problem};
        }
        return {};
    }

    // Renames every output into place; a failed rename fails that output only.
    SplitOutcome MoveIntoPlace()
    {
        SplitOutcome outcome;
        outcome.complete = true;
        for (auto& output : pending) {
            outcome.clipped.push_back(output->Clipped());
            const wxString problem = output->MoveIntoPlace();
            if (!problem.empty()) {
                ++outcome.failedOutputs;
                outcome.problem += (outcome.problem.empty() ? "" : "\n") + problem;
            }
        }
        return outcome;
    }

private:
    // Writes out the full buffers handed over, then gathers blocks until the
    // round is full.
    void Work(int worker)
    {
        for (int index = nextWrite++; index < writes; index = nextWrite++) {
            const wxString problem = pending[index]->WriteOut();
            if (!problem.empty())
                writeProblem.Note(problem);
        }
        const unsigned char* block = blocks[worker];
        std::int64_t at = 0;
        std::int64_t frames = 0;
        while (round.Take(blocks[worker], at, frames)) {
            // Tile by tile, so that the input stays in the cache while every
            // output takes its channels from it.
            for (std::int64_t tile = 0; tile < frames; tile += sizes.tileFrames) {
                const std::int64_t count = std::min(sizes.tileFrames, frames - tile);
                for (auto& output : pending)
                    output->Add(block + tile * sizes.frameBytes, count, at + tile);
            }
        }
    }

    void HandOver()
    {
        for (auto& output : pending)
            output->SwapBuffers(filled);
        filled = 0;
        writes = static_cast<int>(pending.size());
        nextWrite = 0;
    }

    const PassSizes sizes;
    SampleMemory memory;
    unsigned char* blocks[2] = {};
    std::vector<std::unique_ptr<PendingOutput>> pending;
    PartReader reader;
    BlockRound round;
    TwoWorkers workers;
    FirstProblem writeProblem;
    std::int64_t filled = 0; // frames of the filling buffers
    int writes = 0;          // buffers handed over to be written out
    std::atomic<int> nextWrite{0};
};

SplitOutcome Failed(const std::vector<SplitOutput>& outputs, const StepEnd& end)
{
    SplitOutcome outcome;
    outcome.failedOutputs = static_cast<int>(outputs.size());
    outcome.stopped = end.stopped;
    outcome.problem = end.problem;
    return outcome;
}

// Refuses every output whose final name may not be written, before
// anything is.
wxString OutputRefusals(const std::vector<SplitOutput>& outputs)
{
    wxString refusals;
    for (const SplitOutput& output : outputs) {
        const OutputPathProblem problem = CheckOutputPath(output.path);
        if (problem != OutputPathProblem::None)
            refusals += (refusals.empty() ? "" : "\n") + OutputPathRefusal(output.path, problem);
    }
    return refusals;
}

std::vector<StemFile> PlanStems(const wxArrayString& partPaths,
                                const std::vector<SplitOutput>& outputs, const PartFormat& input,
                                SplitSettings settings)
{
    if (settings.recordingName.empty())
        settings.recordingName = wxFileName(partPaths[0]).GetName();
    const RecordingMetadata recording = ReadRecordingMetadata(partPaths);
    std::vector<StemFile> stems;
    for (const SplitOutput& output : outputs)
        stems.push_back(PlanStemFile(recording, output, input, settings));
    return stems;
}
} // namespace

SplitOutput::SplitOutput(const wxString& pathIn, std::vector<int> channelsIn,
                         std::optional<MixFactors> mixIn)
    : path(pathIn), channels(std::move(channelsIn)), mix(std::move(mixIn))
{
}

int SplitOutput::OutputChannels() const
{
    return static_cast<int>(mix ? mix->size() : channels.size());
}

SplitOutcome SplitInOnePass(const wxArrayString& partPaths, const std::vector<SplitOutput>& outputs,
                            RunObserver& monitor, const SplitSettings& settings)
{
    if (partPaths.empty() || outputs.empty()) {
        SplitOutcome nothingToDo;
        nothingToDo.complete = true;
        return nothingToDo;
    }
    PartFormat input;
    StepEnd end;
    if (!ReadPartFormat(partPaths[0], input, end.problem))
        return Failed(outputs, end);
    end.problem = CopyRefusal(partPaths[0], input.format);
    if (end.Ok())
        end.problem = StemFormatRefusal(partPaths[0], input.format, settings.format);
    if (end.Ok())
        end.problem = OutputRefusals(outputs);
    if (!end.Ok())
        return Failed(outputs, end);

    OnePass pass(partPaths, outputs, input, PlanStems(partPaths, outputs, input, settings));
    end = pass.OpenOutputs();
    if (end.Ok())
        end = pass.ReadParts(monitor);
    if (end.Ok())
        end = pass.FinishOutputs();
    return end.Ok() ? pass.MoveIntoPlace() : Failed(outputs, end);
}
