#include "ChannelSplitter.h"

#include "Platform.h"
#include "Profile.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <memory>
#include <utility>

namespace {
// Fixed buffer sizes, whatever the length of the recording: the input read
// at a time, the share of it every output takes its channels from while it
// stays in a core's cache, and the output buffers together, each written out
// when full.
constexpr std::int64_t kReadBytes = 1 << 20;
constexpr std::int64_t kTileBytes = 16 << 10;
constexpr std::int64_t kOutputBudget = 4 << 20;

// Longest channel number taken as one; more digits go to SoX as they are.
constexpr size_t kMaxChannelDigits = 6;

bool IsChannelNumber(const wxString& word, int& channel)
{
    if (word.empty() || word.length() > kMaxChannelDigits || (word[0] == '0' && word.length() > 1))
        return false;
    long value = 0;
    for (wxUniChar c : word) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    channel = static_cast<int>(value);
    return true;
}

bool IsRemixOption(const wxString& word)
{
    return word == "-m" || word == "-a" || word == "-p";
}

// Reads the digits at text[pos], if any, and moves pos past them.
long ReadNumber(const wxString& text, size_t& pos)
{
    long value = 0;
    while (pos < text.length() && text[pos] >= '0' && text[pos] <= '9' && value < 100000000)
        value = value * 10 + (text[pos++] - '0');
    return value;
}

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
// lands where the next sample goes, or in the spare bytes every buffer has.
template <int Bytes>
inline void CopySample(unsigned char* to, const unsigned char* from)
{
    std::memcpy(to, from, Bytes == 3 ? 4 : Bytes);
}

template <int Bytes>
void GatherSamples(const unsigned char* block, std::int64_t frames, int frameBytes,
                   const std::vector<int>& offsets, unsigned char silence, unsigned char* out)
{
    if (offsets.size() == 1 && offsets[0] >= 0) {
        const unsigned char* from = block + offsets[0];
        for (std::int64_t f = 0; f < frames; ++f, from += frameBytes, out += Bytes)
            CopySample<Bytes>(out, from);
        return;
    }
    const size_t channels = offsets.size();
    for (std::int64_t f = 0; f < frames; ++f) {
        const unsigned char* frame = block + f * frameBytes;
        for (size_t c = 0; c < channels; ++c, out += Bytes) {
            if (offsets[c] < 0)
                std::memset(out, silence, Bytes);
            else
                CopySample<Bytes>(out, frame + offsets[c]);
        }
    }
}

// Sample storage of a given byte size and a few spare bytes, aligned for any
// sample type. Left uninitialised: every byte is written before it is used.
class SampleBuffer
{
public:
    explicit SampleBuffer(std::int64_t bytes) : words(new double[static_cast<size_t>(bytes / 8 + 2)]) {}
    unsigned char* Bytes() { return reinterpret_cast<unsigned char*>(words.get()); }
    void* Data() { return words.get(); }

private:
    std::unique_ptr<double[]> words;
};

// One output while the pass writes it under a temporary name; the temporary
// file goes with the object unless it was moved into place.
class PendingOutput
{
public:
    PendingOutput(const SplitOutput& output, const PartFormat& input, std::int64_t capacity)
        : finalPath(output.path), input(input), access(AccessFor(input.format)),
          bytesPerSample(BytesPerSample(input.format)),
          filling(capacity * bytesPerSample * static_cast<std::int64_t>(output.channels.size())),
          writing(capacity * bytesPerSample * static_cast<std::int64_t>(output.channels.size()))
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

    // Takes its channels from the frames of the block; the filling buffer
    // has room for them.
    void Add(const unsigned char* block, std::int64_t frames)
    {
        const int inputFrameBytes = bytesPerSample * input.channels;
        unsigned char* to = filling.Bytes() + filled * OutputFrameBytes();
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
        filled += frames;
    }

    // The filled buffer becomes the one to write; the other one fills next.
    void SwapBuffers()
    {
        std::swap(filling, writing);
        toWrite = filled;
        filled = 0;
    }

    bool WriteOut(wxString& problem)
    {
        if (WriteFrames(file, access, writing.Data(), toWrite, OutputFrameBytes()) == toWrite)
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
    SampleBuffer filling;
    SampleBuffer writing;
    std::int64_t filled = 0;
    std::int64_t toWrite = 0;
    SoundFile file;
};
} // namespace

bool SelectsChannels(const wxString& remix, std::vector<int>& channels)
{
    channels.clear();
    if (!IsRemixSpecification(remix))
        return false;
    const wxArrayString words = RemixWords(remix);
    // The options only set how mixed channels are weighted; a channel taken
    // alone keeps its samples under each of them.
    const size_t first = IsRemixOption(words[0]) ? 1 : 0;
    for (size_t i = first; i < words.size(); ++i) {
        int channel = 0;
        if (!IsChannelNumber(words[i], channel)) {
            channels.clear();
            return false;
        }
        channels.push_back(channel);
    }
    return !channels.empty();
}

int HighestChannelNamed(const wxString& remix)
{
    long highest = 0;
    const wxArrayString words = RemixWords(remix);
    for (size_t i = 0; i < words.size(); ++i) {
        if (i == 0 && IsRemixOption(words[i]))
            continue;
        // Each input is a channel, a range "a-b", "a-" or "-b", then maybe a volume.
        for (const wxString& input : wxSplit(words[i], ',', '\0')) {
            size_t pos = 0;
            highest = std::max(highest, ReadNumber(input, pos));
            if (pos < input.length() && input[pos] == '-') {
                ++pos;
                highest = std::max(highest, ReadNumber(input, pos));
            }
        }
    }
    return static_cast<int>(highest);
}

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
        outputSampleBytes += static_cast<std::int64_t>(output.channels.size()) * bytesPerSample;
    const std::int64_t blockFrames = std::max<std::int64_t>(1, kReadBytes / frameBytes);
    const std::int64_t tileFrames = std::max<std::int64_t>(1, kTileBytes / frameBytes);
    const std::int64_t capacity = std::max(tileFrames, kOutputBudget / outputSampleBytes);

    std::vector<std::unique_ptr<PendingOutput>> pending;
    for (const SplitOutput& output : outputs) {
        pending.push_back(std::make_unique<PendingOutput>(output, first, capacity));
        if (!pending.back()->Open(problem))
            return fail(problem);
    }

    // While the outputs' buffers fill, the full ones before them are written
    // out by a second thread.
    std::int64_t filled = 0;
    std::future<wxString> writing;
    const auto handOver = [&]() -> wxString {
        const wxString written = writing.valid() ? writing.get() : wxString();
        if (!written.empty() || filled == 0)
            return written;
        for (auto& output : pending)
            output->SwapBuffers();
        filled = 0;
        writing = std::async([&pending] {
            wxString trouble;
            for (auto& output : pending) {
                if (!output->WriteOut(trouble))
                    return trouble;
            }
            return wxString();
        });
        return wxString();
    };

    SampleBuffer block(blockFrames * frameBytes);
    const SampleAccess access = AccessFor(first.format);
    for (const wxString& path : partPaths) {
        SF_INFO info{};
        SoundFile part;
        if (!part.Open(path, SFM_READ, info))
            return fail("cannot read " + NameOf(path) + ": " + wxString(sf_strerror(nullptr)));
        const wxString difference = FormatDifference(first, FormatOf(info));
        if (!difference.empty())
            return fail(NameOf(path) + " has " + difference);
        const std::int64_t promised = PromisedFrames(part, frameBytes);
        if (promised > info.frames)
            return fail(wxString::Format("%s is cut short: its header promises %lld frames, "
                                         "the file holds %lld",
                                         NameOf(path), static_cast<long long>(promised),
                                         static_cast<long long>(info.frames)));

        for (std::int64_t done = 0; done < info.frames;) {
            if (monitor.StopRequested())
                return stop();
            const std::int64_t wanted = std::min(blockFrames, info.frames - done);
            if (ReadFrames(part, access, block.Data(), wanted, frameBytes) != wanted) {
                return fail("cannot read " + NameOf(path) + ": " +
                            (sf_error(part.Get()) ? part.Error() : wxString("it ends early")));
            }
            // Tile by tile, so that the input stays in the cache while every
            // output takes its channels from it.
            for (std::int64_t tile = 0; tile < wanted; tile += tileFrames) {
                const std::int64_t count = std::min(tileFrames, wanted - tile);
                if (filled + count > capacity) {
                    problem = handOver();
                    if (!problem.empty())
                        return fail(problem);
                }
                for (auto& output : pending)
                    output->Add(block.Bytes() + tile * frameBytes, count);
                filled += count;
            }
            done += wanted;
            monitor.Advance(wanted * frameBytes);
        }
    }
    if (monitor.StopRequested())
        return stop();

    problem = handOver();
    if (problem.empty() && writing.valid())
        problem = writing.get();
    if (!problem.empty())
        return fail(problem);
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
