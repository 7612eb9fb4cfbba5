#pragma once

#include "files/PartReading.h"
#include "files/Problem.h"
#include "files/SampleFormat.h"
#include "files/SoundFile.h"
#include "platform/ReadOnlyFile.h"

#include <wx/string.h>

#include <cstdint>
#include <vector>

// The frames of a recording a run keeps: from first up to end (not
// included), counted from the first frame of its first part; an end of -1
// keeps everything from first on.
struct FrameSpan
{
    std::int64_t first = 0;
    std::int64_t end = -1;

    bool Whole() const { return first == 0 && end < 0; }
};

// Where the frames of each part of a recording lie, from the parts as they
// were checked (CheckedPart): same format, samples that can be copied, and
// where in the file they start. A part recovered from a header that leaves
// its size open is read up to the last whole frame the file holds.
class PartMap
{
public:
    explicit PartMap(const std::vector<CheckedPart>& checkedParts);

    // Once open, keeps only the span: positions then count from its first
    // frame, and its end is the recording's. False when the span does not
    // lie within the recording.
    bool Keep(const FrameSpan& span);

    // Of the span kept.
    std::int64_t Frames() const { return frames; }
    int FrameBytes() const { return frameBytes; }
    // Frames from position at up to the end of its part or of the span.
    std::int64_t FramesInPartFrom(std::int64_t at) const;

private:
    friend class PartCursor;

    struct Part
    {
        wxString path;
        std::int64_t first = 0; // position of its first frame in the recording
        std::int64_t frames = 0;
        // Read from the file at dataOffset as stored; otherwise through
        // libsndfile, which converts what it must.
        bool stored = false;
        std::int64_t dataOffset = 0;
    };

    size_t PartAt(std::int64_t at) const;

    std::vector<Part> parts;
    int frameBytes = 0;
    std::int64_t frames = 0;
    std::int64_t keptFirst = 0; // where position 0 lies in the parts
};

// Reads frames of a map's parts, a part at a time, each read at its place
// in the file without a seek; each thread of a pass has its own, so that
// reads need no lock.
class PartCursor
{
public:
    explicit PartCursor(const PartMap& partMap) : map(partMap) {}

    // Reads frames from position at, all within one part; the problem names
    // the part.
    [[nodiscard]] Problem Read(std::int64_t at, void* buffer, std::int64_t count);

private:
    [[nodiscard]] Problem OpenPart(size_t index);

    const PartMap& map;
    size_t open = static_cast<size_t>(-1);
    Platform::ReadOnlyFile file; // of a part read as stored
    SoundFile converted;         // of any other part
};
