#include "engine/PendingOutput.h"

#include "engine/GatherSamples.h"

#include <wx/filename.h>

#include <utility>

PendingOutput::PendingOutput(const SplitOutput& output, const PartFormat& inputFormat,
                             std::int64_t capacity, SampleMemory& memory)
    : format(inputFormat), bytesPerSample(BytesPerSample(inputFormat.format.type)),
      silence(inputFormat.format.type == SampleType::U8 ? 0x80 : 0),
      filling(memory.Take(capacity * FrameBytes(output, inputFormat))),
      writing(memory.Take(capacity * FrameBytes(output, inputFormat))), target(output.path)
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
    if (file.Create(target.Descriptor(), format))
        return wxString();
    return "cannot create a temporary file for " + Name() + ": " + file.Error();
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
    if (file.WriteFrames(writing, toWrite) == toWrite)
        return wxString();
    return "cannot write " + Name() + ": " + file.Error();
}

wxString PendingOutput::Finish()
{
    const wxString error = file.Close();
    if (error.empty())
        return wxString();
    return "cannot finish " + Name() + ": " + error;
}

wxString PendingOutput::Name() const
{
    return wxFileName(target.FinalPath()).GetFullName();
}
