/*
 * Splits a recording held in one or more parts into several sound files during a single pass over
 * its samples. SplitInOnePass maps the parts, plans what each stem keeps, then takes OnePass
 * through opening, reading, finishing and renaming, in that order; a failure or stop before the
 * renaming leaves every final name untouched. During the reading, RunBlockPass drives SplitWork,
 * which copies blocks into the outputs' buffers and writes stretches out when asked. The outputs
 * and the sample memory belong to OnePass; SplitWork only borrows them, so it must not outlive the
 * pass.
 */
#include "engine/ChannelSplitter.h"

#include "engine/PartMap.h"
#include "engine/PendingOutput.h"
#include "platform/SampleMemory.h"
#include "engine/StemMetadata.h"
#include "engine/BlockPass.h"
#include "engine/ColumnTranspose.h"

#include <wx/filename.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <utility>

namespace {
// A tile larger than this would no longer stay in a core's second-level
// cache while every output takes its channels from it.
constexpr std::int64_t kMostTileBytes = 512 << 10;

// Whole groups of four frames where the tile holds more, for the wide mix.
std::int64_t TileFrames(const PassBudget& budget, int frameBytes)
{
    // The cap wins over a larger budget, and a frame wider than the cap still gives one. With
    // 96-byte frames the cap is 524288 / 96 = 5461 frames, which the rounding below makes 5460.
    const std::int64_t most = std::max<std::int64_t>(1, kMostTileBytes / frameBytes);
    const std::int64_t frames =
        std::min(most, std::max(budget.tileBytes / frameBytes, budget.tileFrames));
    return frames >= 8 ? frames / 4 * 4 : std::max<std::int64_t>(1, frames);
}

PassShape ShapeFor(const PartFormat& input, const std::vector<SplitOutput>& outputs,
                   const SplitSettings& settings)
{
    PassShape shape;
    shape.frameBytes = BytesPerSample(input.format.type) * input.channels;
    std::int64_t outputFrameBytes = 0;
    for (const SplitOutput& output : outputs)
        outputFrameBytes += PendingOutput::FrameBytes(output, input);
    const PassBudget& budget = settings.budget;
    // At least one frame, so that the pass still moves on when a single frame exceeds the read
    // budget.
    shape.blockFrames = std::max<std::int64_t>(1, budget.readBytes / shape.frameBytes);
    shape.blocks = std::max(2, budget.blocksAhead);
    shape.tileFrames = TileFrames(budget, shape.frameBytes);
    const std::int64_t outputBytes =
        settings.format == StemFormat::Flac ? budget.outputBytes / 2 : budget.outputBytes;
    // The budget is shared by one buffer of every output: 1,200,000 bytes over outputs that
    // together store 24 bytes a frame give stretches of 50,000 frames. The inner limit keeps the
    // division defined when the outputs' frames come to no bytes.
    shape.stretchFrames =
        std::max<std::int64_t>(1, outputBytes / std::max<std::int64_t>(1, outputFrameBytes));
    shape.workers = settings.workers > 0 ? settings.workers : DefaultWorkers();
    return shape;
}

// Has to cover both the block ring and the buffers of every output, since OnePass sizes its
// SampleMemory by this sum before handing that memory to either.
std::int64_t MemoryBytes(const PassShape& shape, const PartFormat& input,
                         const std::vector<SplitOutput>& outputs)
{
    std::int64_t bytes = RingBytes(shape);
    for (const SplitOutput& output : outputs)
        bytes += PendingOutput::MemoryBytes(output, input, shape.stretchFrames);
    return bytes;
}

// Every output takes its channels from each block, tile by tile, so that
// the block stays in the cache meanwhile; a stretch of the recording fills
// one of each output's two buffers. Mono and stereo outputs of nearby
// channels take them together, as columns.
class SplitWork : public BlockWork
{
public:
    SplitWork(const PassShape& passShape, int bytesPerSample, VectorWidth vectorWidth,
              std::vector<std::unique_ptr<PendingOutput>>& outputs)
        : shape(passShape), sampleBytes(bytesPerSample),
          vectors(ColumnVectors(bytesPerSample, shape.frameBytes / bytesPerSample, vectorWidth)),
          lanes(ColumnLanes(bytesPerSample, vectors)), tileFrames(shape.tileFrames),
          pending(outputs)
    {
        FormColumns();
    }

    void Take(int, const unsigned char* block, std::int64_t frames, std::int64_t at) override
    {
        // Even stretches go to buffer 0, odd ones to buffer 1. With stretches of 1000 frames, a
        // block at frame 2500 lies in stretch 2, so it fills buffer 0 from frame 500. The position
        // is not wrapped again below, so a block has to end within the stretch it starts in.
        const int buffer = static_cast<int>(at / shape.stretchFrames % 2);
        const std::int64_t into = at % shape.stretchFrames;
        // Each group's places are found once a block; the tiles move on
        // from them.
        std::vector<ChannelColumns> turns(columns.size());
        for (size_t g = 0; g < columns.size(); ++g)
            turns[g] = ColumnsAt(columns[g], buffer, into);
        for (std::int64_t tile = 0; tile < frames; tile += tileFrames) {
            const std::int64_t count = std::min(tileFrames, frames - tile);
            const unsigned char* from = block + tile * shape.frameBytes;
            for (size_t g = 0; g < columns.size(); ++g) {
                // The places were found for the block's first frame, so only the offset within the
                // block is set here.
                turns[g].at = tile;
                TakeColumns(columns[g], turns[g], buffer, from, count, into + tile);
            }
            for (PendingOutput* output : alone)
                output->Add(buffer, from, count, into + tile);
        }
    }

    int Outputs() const override { return static_cast<int>(pending.size()); }

    // Picks the buffer by the same parity as Take, so a stretch must be written before Take
    // reaches the one two further on.
    Problem WriteOut(int output, std::int64_t stretch, std::int64_t frames) override
    {
        return pending[output]->WriteOut(static_cast<int>(stretch % 2), frames);
    }

private:
    // Outputs indexed by lane, the distance of their lowest channel from firstChannel; null where
    // a lane has none. A stereo or swapped output at lane 2 also covers lane 3, the swapped one
    // with the higher channel first.
    struct ColumnOutputs
    {
        int firstChannel = 0;
        std::array<PendingOutput*, kMostColumnLanes> mono{}, stereo{}, swapped{};
    };

    // Mono outputs and stereo outputs of two channels side by side share
    // columns of adjacent channels, as many as a row of the vectors holds,
    // each group starting at the lowest
    // channel no earlier group took. A group that turns one channel only,
    // and an output whose place in its group is taken, take theirs alone.
    void FormColumns()
    {
        // Every output ends up either in one group or in alone, never in both, or its samples
        // would be taken twice. With lanes at 0 there are no candidates.
        std::vector<PendingOutput*> candidates;
        for (auto& output : pending) {
            const std::vector<int>& channels = output->WholeChannels();
            const bool fits = channels.size() == 1 ||
                              (channels.size() == 2 && std::abs(channels[0] - channels[1]) == 1);
            if (fits && lanes > 0)
                candidates.push_back(output.get());
            else
                alone.push_back(output.get());
        }
        const auto lowest = [](PendingOutput* output) {
            const std::vector<int>& channels = output->WholeChannels();
            return *std::min_element(channels.begin(), channels.end());
        };
        // The order keeps the lanes computed below from going negative. Being stable, it lets the
        // output listed first win when two want the same place.
        std::stable_sort(candidates.begin(), candidates.end(),
                         [&](PendingOutput* a, PendingOutput* b) { return lowest(a) < lowest(b); });
        // With four lanes, mono outputs of channels 1 and 2, a stereo one of 3 and 4 and a mono
        // one of 5 make a group of the first three; channel 5 would need a fifth lane and starts
        // the next group. The loop always advances: a group's first output sits at lane 0, is at
        // most two channels wide, and ColumnLanes gives at least two lanes where it gives any.
        for (size_t next = 0; next < candidates.size();) {
            ColumnOutputs group;
            group.firstChannel = lowest(candidates[next]);
            std::array<bool, kMostColumnLanes> turned{};
            for (; next < candidates.size(); ++next) {
                const std::vector<int>& channels = candidates[next]->WholeChannels();
                const int lane = lowest(candidates[next]) - group.firstChannel;
                const int width = static_cast<int>(channels.size());
                if (lane + width > lanes)
                    break;
                auto& places = width == 1                  ? group.mono
                               : channels[0] < channels[1] ? group.stereo
                                                           : group.swapped;
                if (places[lane]) {
                    alone.push_back(candidates[next]);
                    continue;
                }
                places[lane] = candidates[next];
                turned[lane] = turned[lane + width - 1] = true;
            }
            // Counts channels, not outputs: a lone stereo output turns two and stays a group, a
            // lone mono one does not.
            if (std::count(turned.begin(), turned.end(), true) > 1) {
                columns.push_back(group);
                continue;
            }
            for (const auto* places : {&group.mono, &group.stereo, &group.swapped}) {
                for (PendingOutput* output : *places) {
                    if (output)
                        alone.push_back(output);
                }
            }
        }
    }

    ChannelColumns ColumnsAt(const ColumnOutputs& group, int buffer, std::int64_t at) const
    {
        ChannelColumns turn;
        turn.firstChannel = group.firstChannel;
        const auto place = [&](PendingOutput* output) {
            return output ? output->Place(buffer, at) : nullptr;
        };
        for (int c = 0; c < lanes; ++c) {
            turn.mono[c] = place(group.mono[c]);
            turn.stereo[c] = place(group.stereo[c]);
            turn.swapped[c] = place(group.swapped[c]);
        }
        return turn;
    }

    void TakeColumns(const ColumnOutputs& group, const ChannelColumns& turn, int buffer,
                     const unsigned char* from, std::int64_t frames, std::int64_t at) const
    {
        // The turn may stop short of the tile's end or give 0. Add then takes the remaining
        // frames, with source and target both moved on by done, so that no frame is lost or
        // repeated.
        const std::int64_t done =
            TurnColumns(from, frames, shape.frameBytes, sampleBytes, turn, vectors);
        if (done == frames)
            return;
        for (const auto* places : {&group.mono, &group.stereo, &group.swapped}) {
            for (PendingOutput* output : *places) {
                if (output)
                    output->Add(buffer, from + done * shape.frameBytes, frames - done, at + done);
            }
        }
    }

    const PassShape& shape;
    const int sampleBytes;
    const VectorWidth vectors; // for the columns
    const int lanes;           // channels in a group of columns; 0 where none are turned
    const std::int64_t tileFrames;
    std::vector<std::unique_ptr<PendingOutput>>& pending;
    // The pointers here and in alone are owned by pending, which must keep its entries while this
    // object is in use.
    std::vector<ColumnOutputs> columns;
    std::vector<PendingOutput*> alone;
};

// The pass over one recording (see BlockPass.h).
class OnePass
{
public:
    // Takes one stem per output, in the same order. The shape is initialised first because the
    // memory is sized from it, and the memory comes before the outputs because they are built on
    // it.
    OnePass(const PartMap& partMap, const std::vector<SplitOutput>& outputs,
            const PartFormat& input, std::vector<StemFile> stems, const SplitSettings& settings)
        : shape(ShapeFor(input, outputs, settings)), sampleBytes(BytesPerSample(input.format.type)),
          vectors(settings.vectors), memory(MemoryBytes(shape, input, outputs)), parts(partMap)
    {
        for (size_t i = 0; i < outputs.size(); ++i)
            pending.push_back(std::make_unique<PendingOutput>(
                outputs[i], input, std::move(stems[i]), shape.stretchFrames, memory, vectors));
    }

    StepEnd OpenOutputs()
    {
        for (auto& output : pending) {
            if (Problem problem = output->Open())
                return {false, problem};
        }
        return {};
    }

    StepEnd ReadParts(RunObserver& observer)
    {
        SplitWork work(shape, sampleBytes, vectors, pending);
        return RunBlockPass(parts, memory, shape, work, observer);
    }

    // Every output is finished before any is renamed, so a failure here leaves no mixture of new
    // and old files.
    StepEnd FinishOutputs()
    {
        for (auto& output : pending) {
            if (Problem problem = output->Finish())
                return {false, problem};
        }
        return {};
    }

    // Renames every output into place once it reads back whole; a failed
    // output fails alone, its temporary file removed.
    SplitOutcome MoveIntoPlace()
    {
        SplitOutcome outcome;
        // Stays true when outputs fail below, since the reading and finishing are done by now;
        // failedOutputs tells how many did not get into place.
        outcome.complete = true;
        wxString problems;
        for (auto& output : pending) {
            // Recorded for failed outputs too, so that the indexes match the list of outputs.
            outcome.clipped.push_back(output->Clipped());
            Problem problem = output->CheckWritten(parts.Frames());
            if (!problem)
                problem = output->MoveIntoPlace();
            if (problem) {
                ++outcome.failedOutputs;
                problems += (problems.empty() ? "" : "\n") + problem.Text();
            }
        }
        outcome.problem = problems;
        return outcome;
    }

private:
    const PassShape shape;
    const int sampleBytes;
    const VectorWidth vectors;
    SampleMemory memory;
    const PartMap& parts;
    std::vector<std::unique_ptr<PendingOutput>> pending;
};

SplitOutcome Failed(const std::vector<SplitOutput>& outputs, const StepEnd& end)
{
    SplitOutcome outcome;
    outcome.failedOutputs = static_cast<int>(outputs.size());
    outcome.stopped = end.stopped;
    outcome.problem = end.problem;
    return outcome;
}

// What each stem keeps of the recording; what none keeps is logged.
std::vector<StemFile> PlanStems(const std::vector<CheckedPart>& parts,
                                const std::vector<SplitOutput>& outputs, const PartFormat& input,
                                SplitSettings settings, RunObserver& observer)
{
    // Settings are a copy, so the name filled in here reaches the stems but not the caller.
    if (settings.recordingName.empty())
        settings.recordingName = wxFileName(parts[0].path).GetName();
    RecordingMetadata recording = ReadRecordingMetadata(parts);
    // Has to come before the stems are planned, so that they get metadata already moved to the
    // kept span.
    KeepSpan(recording, settings.span);
    for (const wxString& note : recording.notes)
        observer.Log(note + "\n");
    std::vector<StemFile> stems;
    stems.reserve(outputs.size());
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

SplitOutcome SplitInOnePass(const std::vector<CheckedPart>& parts,
                            const std::vector<SplitOutput>& outputs, RunObserver& observer,
                            const SplitSettings& settings)
{
    // An empty request counts as complete. This return also guards the uses of parts[0] below and
    // in PlanStems.
    if (parts.empty() || outputs.empty()) {
        SplitOutcome nothingToDo;
        nothingToDo.complete = true;
        return nothingToDo;
    }
    const PartFormat& input = parts[0].format;
    PartMap partMap(parts);
    // The same span goes to the metadata in PlanStems, which keeps markers in step with the
    // samples. A refusal comes before any output is opened.
    if (!partMap.Keep(settings.span)) {
        StepEnd refused;
        refused.problem = wxString::Format(
            "cannot keep frames %lld to %lld of %s: it holds %lld",
            static_cast<long long>(settings.span.first), static_cast<long long>(settings.span.end),
            wxFileName(parts[0].path).GetName(), static_cast<long long>(partMap.Frames()));
        return Failed(outputs, refused);
    }
    OnePass pass(partMap, outputs, input, PlanStems(parts, outputs, input, settings, observer),
                 settings);
    StepEnd end = pass.OpenOutputs();
    if (end.Ok())
        end = pass.ReadParts(observer);
    if (end.Ok())
        end = pass.FinishOutputs();
    return end.Ok() ? pass.MoveIntoPlace() : Failed(outputs, end);
}
