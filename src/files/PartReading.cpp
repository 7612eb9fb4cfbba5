/*
 * Decides whether parts can be read, by holding libsndfile's view of each against a walk of its
 * chunks. CheckParts drives it: header, comparison with the first part, copy check, then
 * ReadPartChunks, which judges the part's health and calls ReadingDifference. The first part that
 * fails ends the run with its reason. A part whose header leaves the size open passes with its
 * format rewritten by RecoveredFormat.
 */
#include "files/PartReading.h"

#include <wx/filename.h>

namespace {
wxString FramesFrom(std::int64_t frames, std::int64_t offset)
{
    wxString text = wxString::Format("%lld frames", static_cast<long long>(frames));
    // A negative offset means the place is not known, and the text leaves it out.
    if (offset >= 0)
        text += wxString::Format(" from byte %lld", static_cast<long long>(offset));
    return text;
}
} // namespace

Problem ReadingDifference(const wxString& name, const WavLayout& layout, const PartFormat& format)
{
    if (!layout.walked)
        return {};
    const wxString library = "libsndfile reads " + FramesFrom(format.frames, format.dataOffset);
    if (!layout.riff)
        return name + ": " + library + ", its chunks hold no data chunk";
    if (layout.fmt.channels != format.channels || layout.fmt.sampleRate != format.sampleRate)
        return wxString::Format("%s: libsndfile reads %d channels at %d Hz, its fmt chunk says %d "
                                "channels at %d Hz",
                                name, format.channels, format.sampleRate, layout.fmt.channels,
                                layout.fmt.sampleRate);
    // Must come after the format check and before the frame count: with the size left open, the
    // declared bytes give no count to compare.
    if (layout.sizeLeftOpen)
        return {};
    // Whole frames only: 6005 declared bytes at 6 bytes a frame make 1000 frames, the last 5 bytes
    // being dropped.
    const std::int64_t frameBytes = BytesPerSample(format.format.type) * format.channels;
    // Samples of no fixed size (ADPCM, say) are counted by libsndfile alone.
    const std::int64_t frames =
        frameBytes > 0 ? layout.declaredDataBytes / frameBytes : format.frames;
    // Offsets are compared only when libsndfile's is known; otherwise the frame count decides
    // alone.
    const bool offsetDiffers = format.dataOffset >= 0 && format.dataOffset != layout.dataOffset;
    if (!offsetDiffers && frames == format.frames)
        return {};
    return name + ": " + library + ", its chunks hold " + FramesFrom(frames, layout.dataOffset);
}

PartChunks ReadPartChunks(const wxString& path, const wxString& name, const PartFormat& format)
{
    PartChunks chunks;
    chunks.layout = ReadWavLayout(path);
    const int frameBytes = BytesPerSample(format.format.type) * format.channels;
    chunks.health = CheckPartHealth(chunks.layout, frameBytes);
    // A cut-short part is reported as such, without comparing the readings, so the user gets the
    // cause rather than a mismatch that may follow from it.
    if (chunks.health.state == PartHealth::State::CutShort)
        chunks.problem = CutShortMessage(name, chunks.health);
    else
        chunks.problem = ReadingDifference(name, chunks.layout, format);
    return chunks;
}

PartFormat RecoveredFormat(PartFormat format, const PartChunks& chunks)
{
    format.frames = chunks.health.heldFrames;
    format.recovered = true;
    format.droppedBytes = chunks.health.trailingBytes;
    format.recoveredUpTo = ChunkAfterSamples(chunks.layout);
    format.dataOffset = chunks.layout.dataOffset;
    return format;
}

Checked<std::vector<CheckedPart>, wxString> CheckParts(const wxArrayString& partPaths)
{
    std::vector<CheckedPart> parts;
    for (const wxString& path : partPaths) {
        const wxString name = wxFileName(path).GetFullName();
        const Checked<PartFormat, wxString> read = ReadPartFormat(path);
        if (!read.Ok())
            return read.Why();
        const PartFormat& format = read.Value();
        // FormatDifference ignores frame counts and offsets, so it does not matter whether the
        // first part was recovered.
        if (!parts.empty()) {
            const wxString difference = FormatDifference(parts[0].format, format);
            if (!difference.empty())
                return name + " has " + difference;
        }
        // Past this check a sample has a fixed size in bytes, which ReadPartChunks needs for its
        // frame size.
        if (const Problem refusal = CopyRefusal(path, format.format))
            return refusal.Text();
        const PartChunks chunks = ReadPartChunks(path, name, format);
        if (chunks.problem)
            return chunks.problem.Text();
        // libsndfile goes by the header, which leaves the size open.
        const bool unfinished = chunks.health.state == PartHealth::State::Unfinished;
        parts.push_back({path, unfinished ? RecoveredFormat(format, chunks) : format});
    }
    return parts;
}
