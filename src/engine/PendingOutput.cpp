#include "engine/PendingOutput.h"

#include "engine/FlacTags.h"
#include "engine/GatherSamples.h"

#include <wx/filename.h>

#include <algorithm>
#include <utility>

PendingOutput::PendingOutput(const SplitOutput& output, const PartFormat& inputFormat,
                             StemFile stemFile, std::int64_t capacity, SampleMemory& memory)
    : format(inputFormat), frameBytes(static_cast<int>(FrameBytes(output, inputFormat))),
      buffers{memory.Take(capacity * frameBytes), memory.Take(capacity * frameBytes)},
      stem(std::move(stemFile)), target(output.path)
{
    const int bytesPerSample = BytesPerSample(inputFormat.format.type);
    inputFrameBytes = bytesPerSample * inputFormat.channels;
    format.channels = output.OutputChannels();
    if (output.mix) {
        mixer.emplace(*output.mix, inputFormat.format.type);
        return;
    }
    std::vector<int> offsets;
    for (int channel : output.channels) {
        offsets.push_back(channel == 0 ? -1 : (channel - 1) * bytesPerSample);
        wholeChannels.push_back(channel - 1);
    }
    if (std::count(output.channels.begin(), output.channels.end(), 0) > 0)
        wholeChannels.clear();
    gather.emplace(bytesPerSample, offsets, inputFormat.format.type == SampleType::U8 ? 0x80 : 0);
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

void PendingOutput::Add(int buffer, const unsigned char* block, std::int64_t frames,
                        std::int64_t at)
{
    unsigned char* to = Place(buffer, at);
    if (mixer)
        clipped += mixer->Mix(block, frames, inputFrameBytes, to);
    else
        gather->Gather(block, frames, inputFrameBytes, to);
}

wxString PendingOutput::WriteOut(int buffer, std::int64_t frames)
{
    // A part that grew since the pass began could take a WAV-only stem
    // past what its header can count.
    bytesWritten += frames * frameBytes;
    if (stem.type == OutputType::Wav && bytesWritten > stem.sampleByteLimit)
        return "cannot write " + Name() + ": it would pass the 4 GiB a WAV file can hold";
    if (file.WriteFrames(buffers[buffer], frames) == frames)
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
