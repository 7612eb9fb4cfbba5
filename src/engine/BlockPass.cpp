#include "engine/BlockPass.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {
// How often progress is told and stops are looked for.
constexpr std::chrono::milliseconds kLookEvery(50);

// A slot goes from Free through Reading, Ready and Taken back to Free. While it is Reading or
// Taken one worker owns its data and uses it without the lock.
struct Slot
{
    enum class State { Free, Reading, Ready, Taken };

    unsigned char* data = nullptr;
    State state = State::Free;
    std::int64_t sequence = -1; // of the block it holds
    std::int64_t at = 0;
    std::int64_t frames = 0;
};

// A stretch of the recording that fills one buffer of every output.
struct Stretch
{
    // Frames claimed for reading so far, counted before the read itself is done.
    std::int64_t read = 0;
    std::int64_t taken = 0;
    bool closed = false; // every frame of it has been read
    bool ready = false;  // every frame of it has been taken: to be written
    int writesLeft = 0;
};

class Pass
{
public:
    Pass(const PartMap& partMap, SampleMemory& memory, const PassShape& passShape,
         BlockWork& blockWork)
        : parts(partMap), shape(passShape), work(blockWork), slots(shape.blocks),
          nextStretchOf(work.Outputs(), 0), writing(work.Outputs(), false)
    {
        for (Slot& slot : slots)
            slot.data = memory.Take(shape.blockFrames * shape.frameBytes);
        // An empty recording has no block whose end could finish the pass, so it is finished
        // before the threads start.
        readAll = parts.Frames() == 0;
        finished = readAll;
    }

    StepEnd Run(RunObserver& observer)
    {
        std::vector<std::thread> threads;
        for (int worker = 0; worker < shape.workers; ++worker)
            threads.emplace_back([this, worker] { Work(worker); });
        const bool stopped = Watch(observer);
        for (std::thread& thread : threads)
            thread.join();
        return {stopped, problem};
    }

private:
    std::int64_t StretchOf(std::int64_t at) const
    {
        return shape.stretchFrames > 0 ? at / shape.stretchFrames : 0;
    }

    // Tells progress until the pass is over; true when it was stopped.
    bool Watch(RunObserver& observer)
    {
        std::int64_t told = 0;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            const bool over =
                ended.wait_for(lock, kLookEvery, [this] { return stopping || finished; });
            const std::int64_t taken = takenFrames;
            lock.unlock();
            if (taken > told)
                observer.Advance((taken - told) * shape.frameBytes);
            told = taken;
            const bool stop = observer.StopRequested();
            lock.lock();
            // A problem already recorded outranks a stop request, so the pass then ends as failed,
            // not stopped.
            if (stop && !problem) {
                Stop();
                return true;
            }
            if (over)
                return false;
        }
    }

    // Called with the lock held.
    void Stop()
    {
        stopping = true;
        WakeAll();
        ended.notify_all();
    }

    void Fail(const Problem& why)
    {
        // The first failure is kept; others that come in while the workers wind down are dropped.
        if (!problem)
            problem = why;
        Stop();
    }

    void Work(int worker)
    {
        PartCursor cursor(parts);
        std::unique_lock<std::mutex> lock(mutex);
        while (!stopping && !finished) {
            WakeHelpers();
            if (Slot* slot = TakableBlock()) {
                Take(lock, worker, *slot);
            } else if (const int output = WritableOutput(); output >= 0) {
                WriteOut(lock, output);
            } else if (CanRead()) {
                ReadBlock(lock, cursor);
            } else {
                Rest(lock);
            }
        }
    }

    // A worker that ends a step holds the lock and goes on to the next step
    // itself; a sleeping worker is woken for each further step there is to
    // begin, less those already woken, not one more: each wake-up costs the
    // kernel a task switch, and most of a woken crowd would sleep again.
    void WakeHelpers()
    {
        if (sleeping == woken)
            return;
        const int wanted = OpenSteps(sleeping + 1) - 1 - woken;
        for (int wake = std::min(wanted, sleeping - woken); wake > 0; --wake) {
            ++woken;
            changed.notify_one();
        }
    }

    void WakeAll()
    {
        if (sleeping > 0)
            changed.notify_all();
    }

    void Rest(std::unique_lock<std::mutex>& lock)
    {
        ++sleeping;
        changed.wait(lock);
        --sleeping;
        // A spurious wake-up may take another's turn: one worker too many
        // is then woken, never one too few.
        if (woken > 0)
            --woken;
    }

    // Steps a worker could begin now, counted up to most.
    int OpenSteps(int most) const
    {
        int open = 0;
        for (std::int64_t next = takenBlocks; open < most && next < takenBlocks + Ring(); ++next) {
            if (!Takable(next))
                break;
            ++open;
        }
        for (size_t output = 0; open < most && output < nextStretchOf.size(); ++output) {
            if (Writable(output))
                ++open;
        }
        if (!readAll) {
            // At least this many blocks are left, each in a slot of its own.
            const std::int64_t left =
                (parts.Frames() - readAt + shape.blockFrames - 1) / shape.blockFrames;
            for (std::int64_t next = readBlocks;
                 open < most && next < readBlocks + std::min(left, Ring()); ++next) {
                if (slots[next % Ring()].state != Slot::State::Free)
                    break;
                ++open;
            }
        }
        return open;
    }

    std::int64_t Ring() const { return static_cast<std::int64_t>(slots.size()); }

    // Each read has a slot and a stretch of the recording of its own, so
    // several go on at once.
    bool CanRead() const
    {
        return !readAll && slots[readBlocks % slots.size()].state == Slot::State::Free;
    }

    void ReadBlock(std::unique_lock<std::mutex>& lock, PartCursor& cursor)
    {
        Slot& slot = slots[readBlocks % slots.size()];
        std::int64_t frames = std::min(shape.blockFrames, parts.FramesInPartFrom(readAt));
        if (shape.stretchFrames > 0)
            frames = std::min(frames, shape.stretchFrames - readAt % shape.stretchFrames);
        slot.state = Slot::State::Reading;
        slot.sequence = readBlocks++;
        slot.at = readAt;
        slot.frames = frames;
        const std::int64_t index = StretchOf(readAt);
        Stretch& stretch = stretches[index];
        stretch.read += frames;
        readAt += frames;
        readAll = readAt == parts.Frames();
        stretch.closed = readAll || (shape.stretchFrames > 0 && readAt % shape.stretchFrames == 0);

        lock.unlock();
        const Problem readProblem = cursor.Read(slot.at, slot.data, frames);
        lock.lock();
        if (readProblem) {
            Fail(readProblem);
            return;
        }
        slot.state = Slot::State::Ready;
    }

    void WriteOut(std::unique_lock<std::mutex>& lock, int output)
    {
        const std::int64_t index = nextStretchOf[output];
        const std::int64_t frames = stretches[index].read;
        writing[output] = true;
        lock.unlock();
        const Problem writeProblem = work.WriteOut(output, index, frames);
        lock.lock();
        writing[output] = false;
        ++nextStretchOf[output];
        if (writeProblem) {
            Fail(writeProblem);
            return;
        }
        if (--stretches[index].writesLeft == 0)
            Written(index);
    }

    void Take(std::unique_lock<std::mutex>& lock, int worker, Slot& slot)
    {
        slot.state = Slot::State::Taken;
        ++takenBlocks;
        lock.unlock();
        work.Take(worker, slot.data, slot.frames, slot.at);
        lock.lock();
        slot.state = Slot::State::Free;
        const std::int64_t index = StretchOf(slot.at);
        stretches[index].taken += slot.frames;
        takenFrames += slot.frames;
        CheckTaken(index);
    }

    // An output whose next stretch is to be written and that no one writes.
    int WritableOutput() const
    {
        for (size_t output = 0; output < nextStretchOf.size(); ++output) {
            if (Writable(output))
                return static_cast<int>(output);
        }
        return -1;
    }

    bool Writable(size_t output) const
    {
        if (writing[output])
            return false;
        const auto stretch = stretches.find(nextStretchOf[output]);
        return stretch != stretches.end() && stretch->second.ready;
    }

    // The next block in order, once it is read and a buffer is free for it.
    Slot* TakableBlock()
    {
        return Takable(takenBlocks) ? &slots[takenBlocks % slots.size()] : nullptr;
    }

    // Whether block number sequence is read and a buffer is free for it.
    bool Takable(std::int64_t sequence) const
    {
        const Slot& slot = slots[sequence % slots.size()];
        return slot.state == Slot::State::Ready && slot.sequence == sequence &&
               StretchOf(slot.at) < firstUnwritten + 2;
    }

    void CheckTaken(std::int64_t index)
    {
        Stretch& stretch = stretches[index];
        // The two counts can also agree midway, when the blocks claimed so far have been taken;
        // closed tells that no more will come. It is set before the last block can be taken, so
        // the take that completes the stretch finds it set.
        if (!stretch.closed || stretch.taken != stretch.read || stretch.ready)
            return;
        stretch.ready = true;
        stretch.writesLeft = work.Outputs();
        if (stretch.writesLeft == 0)
            Written(index);
    }

    // Each output writes its stretches in order, so they are written in order.
    void Written(std::int64_t index)
    {
        stretches.erase(index);
        firstUnwritten = index + 1;
        CheckFinished();
    }

    void CheckFinished()
    {
        if (readAll && takenBlocks == readBlocks && stretches.empty()) {
            finished = true;
            WakeAll();
            ended.notify_all();
        }
    }

    const PartMap& parts;
    const PassShape shape;
    BlockWork& work;

    std::mutex mutex;
    std::condition_variable changed; // for the workers
    std::condition_variable ended;   // for the watch
    int sleeping = 0;                // workers waiting for a change
    int woken = 0;                   // of them, woken and not yet up
    std::vector<Slot> slots;
    std::int64_t readBlocks = 0;
    std::int64_t readAt = 0; // frame position of the next block
    std::int64_t takenBlocks = 0;
    std::int64_t takenFrames = 0;
    bool readAll = false;
    bool finished = false;
    bool stopping = false;
    Problem problem;
    std::map<std::int64_t, Stretch> stretches; // read from, not yet written
    std::int64_t firstUnwritten = 0;
    std::vector<std::int64_t> nextStretchOf; // per output
    std::vector<bool> writing;               // per output
};
} // namespace

int DefaultWorkers()
{
    // hardware_concurrency may give 0 when the count is unknown; the clamp makes that 1.
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 4);
}

std::int64_t RingBytes(const PassShape& shape)
{
    // The pass takes one buffer of this size per slot when it is built, so the sample memory needs
    // at least this much room.
    return shape.blocks * SampleMemory::Room(shape.blockFrames * shape.frameBytes);
}

StepEnd RunBlockPass(const PartMap& parts, SampleMemory& memory, const PassShape& shape,
                     BlockWork& work, RunObserver& observer)
{
    Pass pass(parts, memory, shape, work);
    return pass.Run(observer);
}
