#pragma once

#include "core/RunObserver.h"
#include "engine/PartMap.h"
#include "files/Problem.h"
#include "platform/SampleMemory.h"

#include <wx/string.h>

#include <cstdint>

// What the workers of a pass do with the recording.
class BlockWork
{
public:
    virtual ~BlockWork() = default;

    // Uses frames of the recording that begin at frame position at; a
    // worker's calls never overlap, two workers' calls may.
    virtual void Take(int worker, const unsigned char* block, std::int64_t frames,
                      std::int64_t at) = 0;

    // Outputs whose buffers are written once a stretch of the recording has
    // been taken; none for work that writes nothing.
    virtual int Outputs() const { return 0; }

    // Writes the frames of stretch number stretch that an output's buffer
    // holds; the problem names the output. Each output's stretches are
    // written in order, one at a time.
    virtual Problem WriteOut(int /*output*/, std::int64_t /*stretch*/, std::int64_t /*frames*/)
    {
        return {};
    }
};

// The pass's buffers, which fix its memory whatever the recording's length.
struct PassBudget
{
    std::int64_t readBytes = 512 << 10; // input read at a time
    // Such blocks read ahead at most. Few, so that a block is read into a
    // slot whose memory the worker used lately and is still in its cache.
    int blocksAhead = 4;
    // One buffer of every output together. Each write to a stem costs the
    // file system a fixed amount, so the larger the fewer; but the buffers'
    // memory is faulted in and cleared by the kernel on first use, and
    // smaller ones stay in the cache between stretches: 8 MiB took less
    // processor time than 16 and as little wall time as 4. FLAC encoders
    // keep memory of their own and get half.
    std::int64_t outputBytes = 8 << 20;
    // A split takes each block a tile at a time, every output its channels
    // from the tile while it stays in the cache. The tile holds at least
    // tileBytes and at least tileFrames, so that with many channels each
    // output still stores long runs of its samples rather than a few frames.
    std::int64_t tileBytes = 32 << 10;
    std::int64_t tileFrames = 1024;
};

struct PassShape
{
    int frameBytes = 0;             // of the recording
    std::int64_t blockFrames = 0;   // read at a time
    int blocks = 8;                 // read ahead at most
    std::int64_t stretchFrames = 0; // one output buffer's; 0 when nothing is written
    std::int64_t tileFrames = 0;    // taken by every output in turn; splits only
    int workers = 2;                // threads that read, take and write
};

// How a pass ended.
struct StepEnd
{
    bool stopped = false;
    Problem problem;

    bool Ok() const { return !stopped && !problem; }
};

// Reads the parts once, block after block, into a ring of blocks, while the
// blocks already read are taken and the outputs written. Each worker does
// the first of these there is: taking the next block, in order, which is
// then most often the one it has just read and still in its core's cache;
// writing out an output's buffer of a stretch once the stretch has been
// taken (the next stretch fills the other buffer meanwhile); reading the
// next block into the next free slot (with a cursor of its own, so two
// reads can go on at once). No lock is held while reading, taking or
// writing. A worker with none of these to do sleeps, and is woken only for
// a step there is for it, or at the end. A block never spans two parts or
// two stretches. The observer advances by the bytes taken and is asked
// about stops on the calling thread only.
StepEnd RunBlockPass(const PartMap& parts, SampleMemory& memory, const PassShape& shape,
                     BlockWork& work, RunObserver& observer);

// Workers of a pass when none are asked for: one per core, up to four.
int DefaultWorkers();

// Memory the ring of blocks takes from the pass's sample memory.
std::int64_t RingBytes(const PassShape& shape);
