/*
 * Turns blocks of input frames into the file of one output. After Open, Add fills one of two
 * buffers while WriteOut writes the other, and the bytes WriteOut holds back move in front of the
 * buffer that is written next. Finish writes what is still held and completes the file, which
 * CheckWritten then reads back under its temporary name, so before MoveIntoPlace. Samples the
 * format cannot store do not stop the pass: the reason stays in unfit, WriteOut and Finish report
 * nothing, and CheckWritten gives it.
 */
#include "engine/PendingOutput.h"

#include "engine/FlacTags.h"
#include "engine/GatherSamples.h"
#include "files/PartReading.h"

#include <wx/filename.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {
// One buffer, with the room for frames held back before it.
std::int64_t BufferBytes(const PageEnds& pageEnds, int frameBytes, std::int64_t capacity)
{
    return pageEnds.Room() + capacity * frameBytes;
}

std::variant<SampleGather, MixKernel> SamplesOf(const SplitOutput& output, SampleType type,
                                                VectorWidth vectors)
{
    if (output.mix)
        return MixKernel(*output.mix, type, vectors);
    const int bytesPerSample = BytesPerSample(type);
    std::vector<int> offsets;
    // Channels count from 1 and 0 stands for silence, which becomes the offset -1: with 4-byte
    // samples, channel 3 lies 8 bytes into the frame.
    for (int channel : output.channels)
        offsets.push_back(channel == 0 ? -1 : (channel - 1) * bytesPerSample);
    // Unsigned 8-bit samples have their silence at mid-scale, 0x80; the other types have it at
    // zero.
    return SampleGather(bytesPerSample, offsets, type == SampleType::U8 ? 0x80 : 0);
}
} // namespace

PendingOutput::PendingOutput(const SplitOutput& output, const PartFormat& inputFormat,
                             StemFile stemFile, std::int64_t capacity, SampleMemory& memory,
                             VectorWidth vectors)
    : format(inputFormat), frameBytes(static_cast<int>(FrameBytes(output, inputFormat))),
      pageEnds(frameBytes), stem(std::move(stemFile)),
      samples(SamplesOf(output, inputFormat.format.type, vectors)), target(output.path)
{
    // Each pointer is set past the room, so held bytes can lie directly before frame 0 and go out
    // with it in one write.
    for (unsigned char*& buffer : buffers)
        buffer = memory.Take(BufferBytes(pageEnds, frameBytes, capacity)) + pageEnds.Room();
    const int bytesPerSample = BytesPerSample(inputFormat.format.type);
    inputFrameBytes = bytesPerSample * inputFormat.channels;
    format.channels = output.OutputChannels();
    narrowsTo24Bits = stem.type == OutputType::Flac && format.format.type == SampleType::Int32;
    if (output.mix)
        return;
    for (int channel : output.channels)
        wholeChannels.push_back(channel - 1);
    // One silent channel empties the whole list, since its entry of -1 is no input channel:
    // channels 1 and 0 would give 0 and -1.
    if (std::count(output.channels.begin(), output.channels.end(), 0) > 0)
        wholeChannels.clear();
}

std::int64_t PendingOutput::FrameBytes(const SplitOutput& output, const PartFormat& inputFormat)
{
    return static_cast<std::int64_t>(output.OutputChannels()) *
           BytesPerSample(inputFormat.format.type);
}

// Has to ask for the same sizes as the constructor takes, two buffers with their room, or the
// memory set aside would not match what is used.
std::int64_t PendingOutput::MemoryBytes(const SplitOutput& output, const PartFormat& inputFormat,
                                        std::int64_t capacity)
{
    const int frameBytes = static_cast<int>(FrameBytes(output, inputFormat));
    return 2 * SampleMemory::Room(BufferBytes(PageEnds(frameBytes), frameBytes, capacity));
}

Problem PendingOutput::Open()
{
    if (Problem problem = target.Create())
        return problem;
    if (!file.Create(target.Descriptor(), format, stem.type))
        return "cannot create a temporary file for " + Name() + ": " + file.Error();
    // The level and the metadata are set before any frame is written, because the first write puts
    // out the header.
    if (stem.type == OutputType::Flac && !file.SetFlacLevel(stem.flacLevel))
        return "cannot set the FLAC level of " + Name() + ": " + file.Error();
    if (const Problem refused = WriteStemMetadata(file.Handle(), stem))
        return "cannot write the metadata of " + Name() + ": " + refused.Text();
    return {};
}

// Calls may fill separate stretches of one buffer at the same time: each writes from its own
// position, and the count of clipped samples is atomic.
void PendingOutput::Add(int buffer, const unsigned char* block, std::int64_t frames,
                        std::int64_t at)
{
    unsigned char* to = Place(buffer, at);
    if (const MixKernel* mixer = std::get_if<MixKernel>(&samples))
        clipped += mixer->Mix(block, frames, inputFrameBytes, to);
    else
        std::get<SampleGather>(samples).Gather(block, frames, inputFrameBytes, to);
}

namespace {
// The first sample of 32-bit samples whose lowest byte is not zero, as an
// index from the first; -1 when every one has it zero. Such samples carry
// more than the 24 bits a FLAC stem stores.
std::int64_t FirstBeyond24Bits(const unsigned char* samples, std::int64_t count)
{
    // Samples are stored lowest byte first, so the byte at i * 4 is the one 24 bits leave out:
    // 0x12345600 lies as 00 56 34 12 and passes.
    for (std::int64_t i = 0; i < count; ++i) {
        if (samples[i * 4] != 0)
            return i;
    }
    return -1;
}
} // namespace

Problem PendingOutput::WriteOut(int buffer, std::int64_t frames)
{
    // The rest of a stem that cannot be stored is not written: it fails
    // alone once the pass is done, and the other stems go on.
    if (!unfit.empty())
        return wxString();
    if (narrowsTo24Bits) {
        // The index counts samples across channels, so dividing by the channels gives the frame:
        // in stereo, sample 5 is in frame 2, and after 1000 checked frames it is reported as 1002.
        // This needs the buffers to be written in the order of the recording.
        const std::int64_t beyond = FirstBeyond24Bits(buffers[buffer], frames * format.channels);
        if (beyond >= 0) {
            const long long frame = framesChecked + beyond / format.channels;
            unfit = wxString::Format("cannot write %s: its 32-bit samples carry more than 24 bits "
                                     "(from frame %lld on), which FLAC cannot store; write the "
                                     "stems as WAV",
                                     Name(), frame);
            return wxString();
        }
        framesChecked += frames;
    }
    // A part that grew since the pass began could take a WAV-only stem
    // past what its header can count.
    bytesWritten += frames * frameBytes;
    // Tested before the write, on a total that counts this buffer whole, held frames included.
    if (stem.type == OutputType::Wav && bytesWritten > stem.sampleByteLimit)
        return "cannot write " + Name() + ": it would pass the 4 GiB a WAV file can hold";
    // The held bytes lie before the buffer they were moved to, so the buffers must be written in
    // turn; writing the same one twice would pick up the wrong bytes.
    const unsigned char* from = buffers[buffer] - held;
    const std::int64_t bytes = held + frames * frameBytes;
    // Nothing is held back from the first write, as the place where the samples start is known
    // only once the header is out. Later, with 8-byte frames, 16 bytes held and 1000 new frames
    // make 8016 bytes; keeping 24 of them writes 999 frames.
    const std::int64_t keep = end < 0 ? 0 : pageEnds.HeldBack(end + bytes, bytes);
    const std::int64_t now = (bytes - keep) / frameBytes;
    if (now > 0 && file.WriteFrames(from, now) != now)
        return "cannot write " + Name() + ": " + file.Error();
    // The first write puts the header before the samples; after it, the
    // file's end follows from what is written.
    end = end < 0 ? target.Position() : end + now * frameBytes;
    heldBefore = 1 - buffer;
    held = keep;
    // Copied now, before this buffer is filled again. The bytes land in the room before the other
    // buffer, so frames already added there stay as they are.
    std::memcpy(buffers[heldBefore] - held, from + now * frameBytes, static_cast<size_t>(held));
    return {};
}

Problem PendingOutput::Finish()
{
    // The file is closed without being completed, and no problem is returned here, as CheckWritten
    // reports the reason.
    if (!unfit.empty()) {
        (void)file.Close();
        return wxString();
    }
    const std::int64_t frames = held / frameBytes;
    if (frames > 0 && file.WriteFrames(buffers[heldBefore] - held, frames) != frames)
        return "cannot write " + Name() + ": " + file.Error();
    held = 0;
    // Closing finishes the header, so the chunks and tags below come after it; the descriptor
    // belongs to target and is still open for them.
    const wxString error = file.Close();
    if (!error.empty())
        return "cannot finish " + Name() + ": " + error;
    if (const Problem problem = AppendStemChunks(target.Descriptor(), stem))
        return "cannot finish " + Name() + ": " + problem.Text();
    if (stem.flacTags.empty())
        return {};
    // Replaces the placeholder that WriteStemMetadata put in when the file was opened.
    if (const Problem problem = FillTagPlaceholder(target.Descriptor(), stem.flacTags))
        return "cannot finish " + Name() + ": " + problem.Text();
    return {};
}

Problem PendingOutput::CheckWritten(std::int64_t frames) const
{
    if (!unfit.empty())
        return unfit;
    SoundFile written;
    const Checked<PartFormat, wxString> opened = written.OpenToRead(target.TempPath());
    if (!opened.Ok())
        return "cannot finish " + Name() + ": it cannot be read back: " + opened.Why();
    const PartFormat& read = opened.Value();
    // Compares with the number of frames the caller expects, so a file that opens but lost frames
    // on the way is still refused.
    if (read.channels != format.channels || read.frames != frames)
        return wxString::Format("cannot finish %s: it reads back as %lld frames of %d channels "
                                "instead of %lld of %d",
                                Name(), static_cast<long long>(read.frames), read.channels,
                                static_cast<long long>(frames), format.channels);
    if (const Problem difference =
            ReadingDifference(Name(), ReadWavLayout(target.TempPath()), read))
        return "cannot finish " + difference.Text();
    return {};
}

wxString PendingOutput::Name() const
{
    // Messages name the file by its final path, not by the temporary one it is written under.
    return wxFileName(target.FinalPath()).GetFullName();
}
