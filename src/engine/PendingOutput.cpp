#include "engine/PendingOutput.h"

#include "engine/FlacTags.h"
#include "engine/GatherSamples.h"

#include <wx/filename.h>

#include <utility>

PendingOutput::PendingOutput(const SplitOutput& output, const PartFormat& inputFormat,
                             StemFile stemFile, std::int64_t capacity, SampleMemory& memory)
    : format(inputFormat), bytesPerSample(BytesPerSample(inputFormat.format.type)),
      silence(inputFormat.format.type == SampleType::U8 ? 0x80 : 0),
      filling(memory.Take(capacity * FrameBytes(output, inputFormat))),
      writing(memory.Take(capacity * FrameBytes(output, inputFormat))), stem(std::move(stemFile)),
      target(output.path)
{
    inputFrameBytes = bytesPerSample * inputFormat.channels;
    format.channels = output.OutputChannels();
    if (output.mix)
        mixer.emplace(*output.mix, inputFormat.format.type);
    for (int channel : output.channels)
        offsets.push_back(channel == 0 ? -1 : (channel - 1) * bytesPerSample);
}

std::int64_t PendingOutput::FrameBytes(const SplitOutput& output, const PartFormat& inputFormat)
{
    return static_cast<std::int64_t>(output.OutputChannels()) *
           BytesPerSample(inputFormat.format.type);
}

wxString PendingOutput::Open()
{
    const wxString problem = target.Create();
    if (!problem.empty())
        return problem;
    if (!file.Create(target.Descriptor(), format, stem.type))
        return "cannot create a temporary file for " + Name() + ": " + file.Error();
    if (stem.type == OutputType::Flac && !file.SetFlacLevel(stem.flacLevel))
        return "cannot set the FLAC level of " + Name() + ": " + file.Error();
    if (const std::optional<wxString> refused = WriteStemMetadata(file.Handle(), stem))
        return "cannot write the metadata of " + Name() + ": " + *refused;
    return wxString();
}

void PendingOutput::Add(const unsigned char* block, std::int64_t frames, std::int64_t at)
{
    if (mixer) {
        AddMixed(block, frames, at);
        return;
    }
    unsigned char* to = filling + at * bytesPerSample * static_cast<std::int64_t>(offsets.size());
    GatherSamples(bytesPerSample, block, frames, inputFrameBytes, offsets, silence, to);
}

void PendingOutput::AddMixed(const unsigned char* block, std::int64_t frames, std::int64_t at)
{
    unsigned char* to = filling + at * bytesPerSample * static_cast<std::int64_t>(format.channels);
    clipped += mixer->Mix(block, frames, inputFrameBytes, to);
}

void PendingOutput::SwapBuffers(std::int64_t frames)
{
    std::swap(filling, writing);
    toWrite = frames;
}

wxString PendingOutput::WriteOut()
{
    // A part that grew since the pass began could take a WAV-only stem
    // past what its header can count.
    bytesWritten += toWrite * bytesPerSample * static_cast<std::int64_t>(offsets.size());
    if (stem.type == OutputType::Wav && bytesWritten > stem.sampleByteLimit)
        return "cannot write " + Name() + ": it would pass the 4 GiB a WAV file can hold";
    if (file.WriteFrames(writing, toWrite) == toWrite)
        return wxString();
    return "cannot write " + Name() + ": " + file.Error();
}

wxString PendingOutput::Finish()
{
    const wxString error = file.Close();
    if (!error.empty())
        return "cannot finish " + Name() + ": " + error;
    if (stem.flacTags.empty())
        return wxString();
    if (const std::optional<wxString> problem =
            FillTagPlaceholder(target.Descriptor(), stem.flacTags))
        return "cannot finish " + Name() + ": " + *problem;
    return wxString();
}

wxString PendingOutput::Name() const
{
    return wxFileName(target.FinalPath()).GetFullName();
}
