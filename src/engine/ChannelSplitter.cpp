#include "engine/ChannelSplitter.h"

#include "core/Platform.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <sndfile.h>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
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

int BytesPerSample(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_U8:
        return 1;
    case SF_FORMAT_PCM_16:
        return 2;
    case SF_FORMAT_PCM_24:
        return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 4;
    case SF_FORMAT_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

// Integer samples are copied as the bytes they are stored in. Float samples
// go through libsndfile's float calls, which copy them unchanged as well and
// keep the peak chunk libsndfile writes for float files right.
enum class SampleAccess { Raw, Float, Double };

SampleAccess AccessFor(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_FLOAT:
        return SampleAccess::Float;
    case SF_FORMAT_DOUBLE:
        return SampleAccess::Double;
    default:
        return SampleAccess::Raw;
    }
}

unsigned char SilenceByte(int format)
{
    return (format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_U8 ? 0x80 : 0;
}

wxString NameOf(const wxString& path)
{
    return wxFileName(path).GetFullName();
}

PartFormat FormatOf(const SF_INFO& info)
{
    PartFormat format;
    format.sampleRate = info.samplerate;
    format.channels = info.channels;
    format.format = info.format;
    format.frames = info.frames;
    return format;
}

// A libsndfile handle, closed when it goes.
class SoundFile
{
public:
    SoundFile() = default;
    ~SoundFile() { Close(); }
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    bool Open(const wxString& path, int mode, SF_INFO& info)
    {
        file = sf_open(path.fn_str(), mode, &info);
        return file != nullptr;
    }

    // Gives libsndfile's error code; writing files finish their header here.
    int Close()
    {
        const int error = file ? sf_close(file) : 0;
        file = nullptr;
        return error;
    }

    SNDFILE* Get() const { return file; }
    wxString Error() const { return wxString(sf_strerror(file)); }

private:
    SNDFILE* file = nullptr;
};

// Frames the size of the data chunk promises; -1 when the header leaves the
// length open, as recorders that were cut off do.
std::int64_t PromisedFrames(const SoundFile& file, int frameBytes)
{
    SF_CHUNK_INFO wanted{};
    std::strcpy(wanted.id, "data");
    wanted.id_size = 4;
    SF_CHUNK_ITERATOR* chunk = sf_get_chunk_iterator(file.Get(), &wanted);
    SF_CHUNK_INFO found{};
    if (!chunk || sf_get_chunk_size(chunk, &found) != SF_ERR_NO_ERROR)
        return -1;
    if (found.datalen == 0 || found.datalen == 0xFFFFFFFFu)
        return -1;
    return found.datalen / frameBytes;
}

std::int64_t ReadFrames(const SoundFile& file, SampleAccess access, void* buffer,
                        std::int64_t frames, int frameBytes)
{
    switch (access) {
    case SampleAccess::Float:
        return sf_readf_float(file.Get(), static_cast<float*>(buffer), frames);
    case SampleAccess::Double:
        return sf_readf_double(file.Get(), static_cast<double*>(buffer), frames);
    case SampleAccess::Raw:
        break;
    }
    return sf_read_raw(file.Get(), buffer, frames * frameBytes) / frameBytes;
}

std::int64_t WriteFrames(const SoundFile& file, SampleAccess access, const void* buffer,
                         std::int64_t frames, int frameBytes)
{
    switch (access) {
    case SampleAccess::Float:
        return sf_writef_float(file.Get(), static_cast<const float*>(buffer), frames);
    case SampleAccess::Double:
        return sf_writef_double(file.Get(), static_cast<const double*>(buffer), frames);
    case SampleAccess::Raw:
        break;
    }
    return sf_write_raw(file.Get(), buffer, frames * frameBytes) / frameBytes;
}

// Copies one sample. Three-byte samples move as four bytes: the extra byte
// lands where the next sample of the same range goes.
template <int Bytes>
inline void CopySample(unsigned char* to, const unsigned char* from)
{
    std::memcpy(to, from, Bytes == 3 ? 4 : Bytes);
}

// One channel of three-byte samples, four frames at a time: the four samples
// are packed into twelve bytes and stored as such, which takes far fewer
// stores than one sample at a time.
void GatherThreeByteChannel(const unsigned char* from, std::int64_t frames, int frameBytes,
                            unsigned char* out)
{
    std::int64_t f = 0;
    for (; f + 4 <= frames; f += 4, from += 4 * frameBytes, out += 12) {
        std::uint32_t a, b, c, d;
        std::memcpy(&a, from, 4);
        std::memcpy(&b, from + frameBytes, 4);
        std::memcpy(&c, from + 2 * frameBytes, 4);
        std::memcpy(&d, from + 3 * frameBytes, 4);
        const std::uint64_t low = (a & 0xFFFFFFu) | std::uint64_t(b & 0xFFFFFFu) << 24 |
                                  std::uint64_t(c) << 48;
        const std::uint32_t high = (c >> 16 & 0xFFu) | d << 8;
        std::memcpy(out, &low, 8);
        std::memcpy(out + 8, &high, 4);
    }
    for (; f < frames; ++f, from += frameBytes, out += 3)
        std::memcpy(out, from, 3);
}

// Takes the channels at offsets from each frame. Nothing is written past the
// end of out: the next range may be another thread's.
template <int Bytes>
void GatherSamples(const unsigned char* block, std::int64_t frames, int frameBytes,
                   const std::vector<int>& offsets, unsigned char silence, unsigned char* out)
{
    if (frames == 0)
        return;
    if (offsets.size() == 1 && offsets[0] >= 0) {
        const unsigned char* from = block + offsets[0];
        if constexpr (Bytes == 3) {
            GatherThreeByteChannel(from, frames, frameBytes, out);
            return;
        }
        for (std::int64_t f = 0; f < frames; ++f, from += frameBytes, out += Bytes)
            CopySample<Bytes>(out, from);
        return;
    }
    const size_t channels = offsets.size();
    const auto gatherFrame = [&](const unsigned char* frame, bool last) {
        for (size_t c = 0; c < channels; ++c, out += Bytes) {
            if (offsets[c] < 0)
                std::memset(out, silence, Bytes);
            else if (last)
                std::memcpy(out, frame + offsets[c], Bytes);
            else
                CopySample<Bytes>(out, frame + offsets[c]);
        }
    };
    for (std::int64_t f = 0; f + 1 < frames; ++f)
        gatherFrame(block + f * frameBytes, false);
    gatherFrame(block + (frames - 1) * frameBytes, true);
}

// The sample buffers of a pass, taken from one allocation. On Linux it asks
// for huge pages: the buffers are first touched during the pass, and in some
// virtual machines faulting in thousands of small pages costs more than the
// copying itself. Left uninitialised: every byte is written before it is used.
class SampleMemory
{
public:
    // Bytes a buffer of this size takes: a few spare ones after it, and
    // alignment for any sample type.
    static std::int64_t Room(std::int64_t bytes) { return (bytes + 8 + 63) / 64 * 64; }

    explicit SampleMemory(std::int64_t bytes)
    {
        constexpr std::int64_t hugePage = 2 << 20;
        const size_t size = static_cast<size_t>((bytes + hugePage - 1) / hugePage * hugePage);
#ifdef __linux__
        start = static_cast<unsigned char*>(std::aligned_alloc(hugePage, size));
        if (start)
            madvise(start, size, MADV_HUGEPAGE);
#else
        start = static_cast<unsigned char*>(std::malloc(size));
#endif
        if (!start)
            throw std::bad_alloc();
    }

    ~SampleMemory() { std::free(start); }
    SampleMemory(const SampleMemory&) = delete;
    SampleMemory& operator=(const SampleMemory&) = delete;

    // The next buffer; the Room of all of them was allocated.
    unsigned char* Take(std::int64_t bytes)
    {
        unsigned char* buffer = start + used;
        used += Room(bytes);
        return buffer;
    }

private:
    unsigned char* start = nullptr;
    std::int64_t used = 0;
};

std::int64_t BytesPerFrameOf(const SplitOutput& output, int format)
{
    return static_cast<std::int64_t>(output.channels.size()) * BytesPerSample(format);
}

// One output while the pass writes it under a temporary name; the temporary
// file goes with the object unless it was moved into place.
class PendingOutput
{
public:
    // The two buffers each hold capacity frames: one fills while the other
    // is written out.
    PendingOutput(const SplitOutput& output, const PartFormat& inputFormat, std::int64_t capacity,
                  SampleMemory& memory)
        : finalPath(output.path), input(inputFormat), access(AccessFor(inputFormat.format)),
          bytesPerSample(BytesPerSample(inputFormat.format)),
          filling(memory.Take(capacity * BytesPerFrameOf(output, inputFormat.format))),
          writing(memory.Take(capacity * BytesPerFrameOf(output, inputFormat.format)))
    {
        for (int channel : output.channels)
            offsets.push_back(channel == 0 ? -1 : (channel - 1) * bytesPerSample);
    }

    ~PendingOutput()
    {
        file.Close();
        if (!tempPath.empty())
            wxRemoveFile(tempPath);
    }

    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    bool Open(wxString& problem)
    {
        tempPath = FreeTempPath();
        SF_INFO info{};
        info.samplerate = input.sampleRate;
        info.channels = static_cast<int>(offsets.size());
        // RF64 turns into plain WAV on closing unless the file passed 4 GiB.
        info.format = SF_FORMAT_RF64 | (input.format & SF_FORMAT_SUBMASK);
        if (!file.Open(tempPath, SFM_WRITE, info)) {
            problem = "cannot create a temporary file for " + NameOf(finalPath) + ": " +
                      wxString(sf_strerror(nullptr));
            tempPath.clear();
            return false;
        }
        sf_command(file.Get(), SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
        return true;
    }

    // Takes its channels from the frames and puts them at frame position at
    // of the filling buffer, which has room for them.
    void Add(const unsigned char* block, std::int64_t frames, std::int64_t at)
    {
        const int inputFrameBytes = bytesPerSample * input.channels;
        unsigned char* to = filling + at * OutputFrameBytes();
        const unsigned char silence = SilenceByte(input.format);
        switch (bytesPerSample) {
        case 1:
            GatherSamples<1>(block, frames, inputFrameBytes, offsets, silence, to);
            break;
        case 2:
            GatherSamples<2>(block, frames, inputFrameBytes, offsets, silence, to);
            break;
        case 3:
            GatherSamples<3>(block, frames, inputFrameBytes, offsets, silence, to);
            break;
        case 4:
            GatherSamples<4>(block, frames, inputFrameBytes, offsets, silence, to);
            break;
        default:
            GatherSamples<8>(block, frames, inputFrameBytes, offsets, silence, to);
        }
    }

    // The first frames of the filling buffer are to be written; the other
    // buffer fills next.
    void SwapBuffers(std::int64_t frames)
    {
        std::swap(filling, writing);
        toWrite = frames;
    }

    bool WriteOut(wxString& problem)
    {
        if (WriteFrames(file, access, writing, toWrite, OutputFrameBytes()) == toWrite)
            return true;
        problem = "cannot write " + NameOf(finalPath) + ": " + file.Error();
        return false;
    }

    bool Finish(wxString& problem)
    {
        const int error = file.Close();
        if (error == SF_ERR_NO_ERROR)
            return true;
        problem = "cannot finish " + NameOf(finalPath) + ": " + wxString(sf_error_number(error));
        return false;
    }

    bool MoveIntoPlace(wxString& problem)
    {
        if (!wxRenameFile(tempPath, finalPath, true)) {
            problem = "cannot rename the finished " + NameOf(finalPath) + " into place";
            return false;
        }
        tempPath.clear();
        return true;
    }

private:
    int OutputFrameBytes() const { return bytesPerSample * static_cast<int>(offsets.size()); }

    // A hidden name beside the output that no file has yet; the process
    // number keeps two runs apart.
    wxString FreeTempPath() const
    {
        const wxFileName target(finalPath);
        for (int attempt = 0;; ++attempt) {
            const wxString name = wxString::Format(".%s.%lu-%d.tmp", target.GetFullName(),
                                                   wxGetProcessId(), attempt);
            const wxString path = Platform::JoinPath(target.GetPath(wxPATH_GET_VOLUME), name);
            if (!wxFileName::Exists(path))
                return path;
        }
    }

    wxString finalPath;
    wxString tempPath;
    PartFormat input;
    SampleAccess access;
    int bytesPerSample;
    std::vector<int> offsets; // byte offset in an input frame, -1 for silence
    unsigned char* filling;
    unsigned char* writing;
    std::int64_t toWrite = 0;
    SoundFile file;
};

// Runs a piece of work on this thread and on a helper thread at once.
class TwoWorkers
{
public:
    TwoWorkers() : helper([this] { HelpUntilClosed(); }) {}

    ~TwoWorkers()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            closed = true;
        }
        wake.notify_one();
        helper.join();
    }

    TwoWorkers(const TwoWorkers&) = delete;
    TwoWorkers& operator=(const TwoWorkers&) = delete;

    // Calls work(0) here and work(1) on the helper; returns once both are done.
    void Run(std::function<void(int worker)> work)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            current = std::move(work);
            ++round;
            helperBusy = true;
        }
        wake.notify_one();
        current(0);
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, [this] { return !helperBusy; });
    }

private:
    void HelpUntilClosed()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (long seen = 0;;) {
            wake.wait(lock, [&] { return closed || round != seen; });
            if (closed)
                return;
            seen = round;
            lock.unlock();
            current(1);
            lock.lock();
            helperBusy = false;
            done.notify_one();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::function<void(int)> current;
    long round = 0;
    bool helperBusy = false;
    bool closed = false;
    std::thread helper; // last, so that it starts once the rest is ready
};

// The first problem either worker ran into.
class FirstProblem
{
public:
    void Note(const wxString& problem)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (text.empty())
            text = problem;
    }

    wxString Text()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return text;
    }

private:
    std::mutex mutex;
    wxString text;
};

// Reads the sample data of the parts in order, a block at a time, checking
// each part against the first one as it is opened.
class PartReader
{
public:
    PartReader(const wxArrayString& partPaths, const PartFormat& firstFormat)
        : paths(partPaths), first(firstFormat), access(AccessFor(firstFormat.format)),
          frameBytes(BytesPerSample(firstFormat.format) * firstFormat.channels)
    {
    }

    // Reads up to wanted frames into buffer; frames is 0 once every part is read.
    bool Read(void* buffer, std::int64_t wanted, std::int64_t& frames, wxString& problem)
    {
        frames = 0;
        while (left == 0) {
            if (nextPart == paths.size())
                return true;
            if (!OpenNext(problem))
                return false;
        }
        const std::int64_t count = std::min(wanted, left);
        if (ReadFrames(part, access, buffer, count, frameBytes) != count) {
            problem = "cannot read " + NameOf(path) + ": " +
                      (sf_error(part.Get()) ? part.Error() : wxString("it ends early"));
            return false;
        }
        left -= count;
        frames = count;
        return true;
    }

private:
    bool OpenNext(wxString& problem)
    {
        part.Close();
        path = paths[nextPart++];
        SF_INFO info{};
        if (!part.Open(path, SFM_READ, info)) {
            problem = "cannot read " + NameOf(path) + ": " + wxString(sf_strerror(nullptr));
            return false;
        }
        const wxString difference = FormatDifference(first, FormatOf(info));
        if (!difference.empty()) {
            problem = NameOf(path) + " has " + difference;
            return false;
        }
        const std::int64_t promised = PromisedFrames(part, frameBytes);
        if (promised > info.frames) {
            problem = wxString::Format("%s is cut short: its header promises %lld frames, "
                                       "the file holds %lld",
                                       NameOf(path), static_cast<long long>(promised),
                                       static_cast<long long>(info.frames));
            return false;
        }
        left = info.frames;
        return true;
    }

    const wxArrayString& paths;
    PartFormat first;
    SampleAccess access;
    int frameBytes;
    size_t nextPart = 0;
    wxString path;
    SoundFile part;
    std::int64_t left = 0;
};

// The blocks of the recording that fill one stretch of the output buffers,
// taken by the workers in turn: each reads its block itself, so that the
// block is in its own core's cache when it gathers from it.
class BlockRound
{
public:
    BlockRound(PartReader& partReader, std::int64_t framesPerBlock)
        : reader(partReader), blockFrames(framesPerBlock)
    {
    }

    // The round fills frames from to end of the output buffers.
    void Begin(std::int64_t from, std::int64_t until)
    {
        next = from;
        end = until;
    }

    // Reads the next block into buffer and says where in the output buffers
    // it goes; false once the round is full, every part read, or on a problem.
    bool Take(void* buffer, std::int64_t& at, std::int64_t& frames)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (next == end || finished || !problem.empty())
            return false;
        if (!reader.Read(buffer, std::min(blockFrames, end - next), frames, problem))
            return false;
        finished = frames == 0;
        at = next;
        next += frames;
        return !finished;
    }

    // Where the round stopped filling the output buffers.
    std::int64_t Reached() const { return next; }
    // Every part is read.
    bool Finished() const { return finished; }
    wxString Problem() const { return problem; }

private:
    std::mutex mutex;
    PartReader& reader;
    std::int64_t blockFrames;
    std::int64_t next = 0;
    std::int64_t end = 0;
    bool finished = false;
    wxString problem;
};
} // namespace

bool ReadPartFormat(const wxString& path, PartFormat& format, wxString& problem)
{
    SF_INFO info{};
    SoundFile file;
    if (!file.Open(path, SFM_READ, info)) {
        problem = "cannot read " + NameOf(path) + ": " + wxString(sf_strerror(nullptr));
        return false;
    }
    format = FormatOf(info);
    return true;
}

wxString FormatDifference(const PartFormat& first, const PartFormat& other)
{
    if (other.sampleRate != first.sampleRate)
        return wxString::Format("%d Hz instead of %d Hz", other.sampleRate, first.sampleRate);
    if (other.channels != first.channels)
        return wxString::Format("%d channels instead of %d", other.channels, first.channels);
    const int typeMask = SF_FORMAT_SUBMASK | SF_FORMAT_ENDMASK;
    if ((other.format & typeMask) != (first.format & typeMask))
        return SampleTypeName(other.format) + " samples instead of " + SampleTypeName(first.format);
    return wxString();
}

bool CanCopySamples(int format)
{
    return BytesPerSample(format) != 0 && (format & SF_FORMAT_ENDMASK) != SF_ENDIAN_BIG;
}

wxString SampleTypeName(int format)
{
    wxString name;
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_FLOAT:
        name = "32-bit float";
        break;
    case SF_FORMAT_DOUBLE:
        name = "64-bit float";
        break;
    default:
        if (BytesPerSample(format) != 0) {
            name = wxString::Format("%d-bit integer", BytesPerSample(format) * 8);
        } else {
            SF_FORMAT_INFO info{};
            info.format = format & SF_FORMAT_SUBMASK;
            name = sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof(info)) == 0
                       ? wxString(info.name)
                       : wxString::Format("format 0x%04x", format & SF_FORMAT_SUBMASK);
        }
    }
    if ((format & SF_FORMAT_ENDMASK) == SF_ENDIAN_BIG)
        name += " big-endian";
    return name;
}

std::int64_t SampleDataBytes(const PartFormat& format)
{
    return format.frames * format.channels * BytesPerSample(format.format);
}

SplitOutcome SplitInOnePass(const wxArrayString& partPaths, const std::vector<SplitOutput>& outputs,
                            RunMonitor& monitor)
{
    SplitOutcome outcome;
    outcome.complete = partPaths.empty() || outputs.empty();
    if (outcome.complete)
        return outcome;
    const auto fail = [&](const wxString& problem) {
        outcome.failedOutputs = static_cast<int>(outputs.size());
        outcome.problem = problem;
        return outcome;
    };
    const auto stop = [&] {
        outcome.failedOutputs = static_cast<int>(outputs.size());
        outcome.stopped = true;
        return outcome;
    };

    PartFormat first;
    wxString problem;
    if (!ReadPartFormat(partPaths[0], first, problem))
        return fail(problem);
    const int bytesPerSample = BytesPerSample(first.format);
    if (!CanCopySamples(first.format))
        return fail(NameOf(partPaths[0]) + ": cannot copy " + SampleTypeName(first.format) + " samples");
    const int frameBytes = bytesPerSample * first.channels;
    std::int64_t outputSampleBytes = 0;
    for (const SplitOutput& output : outputs)
        outputSampleBytes += BytesPerFrameOf(output, first.format);
    const std::int64_t tileFrames = std::max<std::int64_t>(1, kTileBytes / frameBytes);
    const std::int64_t capacity = std::max(tileFrames, kOutputBudget / outputSampleBytes);
    const std::int64_t blockFrames = std::max<std::int64_t>(1, kReadBytes / frameBytes);

    std::int64_t memoryBytes = 2 * SampleMemory::Room(blockFrames * frameBytes);
    for (const SplitOutput& output : outputs)
        memoryBytes += 2 * SampleMemory::Room(capacity * BytesPerFrameOf(output, first.format));
    SampleMemory memory(memoryBytes);
    unsigned char* const blocks[2] = {memory.Take(blockFrames * frameBytes),
                                      memory.Take(blockFrames * frameBytes)};
    std::vector<std::unique_ptr<PendingOutput>> pending;
    for (const SplitOutput& output : outputs) {
        pending.push_back(std::make_unique<PendingOutput>(output, first, capacity, memory));
        if (!pending.back()->Open(problem))
            return fail(problem);
    }

    // Both cores read blocks and gather them into the outputs' buffers, in
    // rounds of at most a few of them so that progress and stops are seen
    // soon. Full buffers are written out by both at the start of the next
    // round, while the other buffers fill.
    TwoWorkers workers;
    FirstProblem writeProblem;
    PartReader reader(partPaths, first);
    BlockRound round(reader, blockFrames);
    std::int64_t filled = 0;
    int writes = 0;
    std::atomic<int> nextWrite{0};
    const auto work = [&](int worker) {
        for (int index = nextWrite++; index < writes; index = nextWrite++) {
            wxString trouble;
            if (!pending[index]->WriteOut(trouble))
                writeProblem.Note(trouble);
        }
        const unsigned char* block = blocks[worker];
        std::int64_t at = 0;
        std::int64_t frames = 0;
        while (round.Take(blocks[worker], at, frames)) {
            // Tile by tile, so that the input stays in the cache while every
            // output takes its channels from it.
            for (std::int64_t tile = 0; tile < frames; tile += tileFrames) {
                const std::int64_t count = std::min(tileFrames, frames - tile);
                for (auto& output : pending)
                    output->Add(block + tile * frameBytes, count, at + tile);
            }
        }
    };
    const auto handOver = [&] {
        for (auto& output : pending)
            output->SwapBuffers(filled);
        filled = 0;
        writes = static_cast<int>(pending.size());
        nextWrite = 0;
    };

    const std::int64_t roundFrames = std::max(blockFrames, kRoundBytes / frameBytes);
    while (!round.Finished()) {
        if (monitor.StopRequested())
            return stop();
        writes = 0;
        if (filled == capacity)
            handOver();
        round.Begin(filled, std::min(capacity, filled + roundFrames));
        workers.Run(work);
        problem = round.Problem();
        if (problem.empty())
            problem = writeProblem.Text();
        if (!problem.empty())
            return fail(problem);
        monitor.Advance((round.Reached() - filled) * frameBytes);
        filled = round.Reached();
    }
    if (monitor.StopRequested())
        return stop();

    if (filled > 0) {
        handOver();
        workers.Run(work);
        problem = writeProblem.Text();
        if (!problem.empty())
            return fail(problem);
    }
    for (auto& output : pending) {
        if (!output->Finish(problem))
            return fail(problem);
    }
    outcome.complete = true;
    for (auto& output : pending) {
        if (!output->MoveIntoPlace(problem)) {
            ++outcome.failedOutputs;
            outcome.problem += (outcome.problem.empty() ? "" : "\n") + problem;
        }
    }
    return outcome;
}
