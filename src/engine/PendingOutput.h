#pragma once

#include "files/AtomicOutput.h"
#include "engine/ChannelSplitter.h"
#include "engine/GatherSamples.h"
#include "engine/MixKernel.h"
#include "files/PageEnds.h"
#include "files/SampleFormat.h"
#include "platform/SampleMemory.h"
#include "files/SoundFile.h"
#include "engine/StemMetadata.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

// One output while the pass writes it: the channels it takes from the input,
// two buffers of its samples and the file they go to.
class PendingOutput
{
public:
    // The two buffers each hold capacity frames: one may fill while the
    // other is written out. A mix uses vectors of the width given.
    PendingOutput(const SplitOutput& output, const PartFormat& inputFormat, StemFile stemFile,
                  std::int64_t capacity, SampleMemory& memory, VectorWidth vectors);
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    // Bytes one frame of this output takes.
    static std::int64_t FrameBytes(const SplitOutput& output, const PartFormat& inputFormat);
    // Sample memory the two buffers of an output take.
    static std::int64_t MemoryBytes(const SplitOutput& output, const PartFormat& inputFormat,
                                    std::int64_t capacity);

    // Each of these gives the problem, naming the output.
    Problem Open();
    Problem Finish();
    // Opens the finished file again: it must read back as frames frames of
    // its channels, its chunks where libsndfile finds them.
    Problem CheckWritten(std::int64_t frames) const;
    Problem MoveIntoPlace() { return target.MoveIntoPlace(); }

    // Takes its channels from the frames and puts them at frame position at
    // of buffer (0 or 1), which has room for them.
    void Add(int buffer, const unsigned char* block, std::int64_t frames, std::int64_t at);

    // The input channels (from 0) this output takes unchanged, in order;
    // none when it mixes or holds silence.
    const std::vector<int>& WholeChannels() const { return wholeChannels; }

    // Where frame position at of buffer (0 or 1) lies.
    unsigned char* Place(int buffer, std::int64_t at) const
    {
        return buffers[buffer] + at * frameBytes;
    }

    // Writes the first frames of buffer to the file, but for the last few
    // where the write would end inside a page: those go first with the
    // next buffer, or with Finish.
    Problem WriteOut(int buffer, std::int64_t frames);

    // Samples clipped by mixing so far.
    std::int64_t Clipped() const { return clipped; }

private:
    wxString Name() const;

    PartFormat format; // of the output
    int inputFrameBytes;
    int frameBytes;
    PageEnds pageEnds;
    unsigned char* buffers[2]; // each with room for frames held back before it
    StemFile stem;
    std::int64_t bytesWritten = 0;
    std::int64_t held = 0; // bytes held back, before buffer heldBefore
    int heldBefore = 0;
    std::int64_t end = -1; // of the file, once the header is written
    std::vector<int> wholeChannels;
    // Makes the output's samples from a block: its channels gathered, or mixed.
    std::variant<SampleGather, MixKernel> samples;
    std::atomic<std::int64_t> clipped{0};
    // A FLAC stem of 32-bit samples stores them as 24-bit ones, which holds
    // them whole only while their lowest byte is zero (24-bit converters in
    // a 32-bit container, as desks write them); checked as they are written.
    bool narrowsTo24Bits = false;
    std::int64_t framesChecked = 0;
    wxString unfit; // why the stem cannot be stored; empty while it can
    AtomicOutput target;
    SoundFile file; // after target, so that it is closed before the file is removed
};
