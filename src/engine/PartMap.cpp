#include "engine/PartMap.h"

#include <wx/filename.h>

#include <algorithm>

namespace {
// Blocks the system is asked to read ahead of each read.
constexpr std::int64_t kReadAheadBlocks = 2;
} // namespace

PartMap::PartMap(const std::vector<CheckedPart>& checkedParts)
{
    if (!checkedParts.empty())
        frameBytes =
            BytesPerSample(checkedParts[0].format.format.type) * checkedParts[0].format.channels;
    for (const CheckedPart& checked : checkedParts) {
        Part part;
        part.path = checked.path;
        part.first = frames;
        part.frames = checked.format.frames;
        // A recovered part is always read as stored: libsndfile goes by its
        // header, which leaves the size open.
        part.dataOffset = checked.format.dataOffset;
        part.stored = checked.format.recovered ||
                      (CanCopySamples(checked.format.format) && part.dataOffset >= 0);
        frames += part.frames;
        parts.push_back(part);
    }
}

bool PartMap::Keep(const FrameSpan& span)
{
    const std::int64_t all = keptFirst + frames;
    const std::int64_t end = span.end < 0 ? all : span.end;
    if (span.first < 0 || span.first > end || end > all)
        return false;
    keptFirst = span.first;
    frames = end - span.first;
    return true;
}

size_t PartMap::PartAt(std::int64_t at) const
{
    at += keptFirst;
    const auto after = std::upper_bound(parts.begin(), parts.end(), at,
                                        [](std::int64_t position, const Part& part) {
                                            return position < part.first + part.frames;
                                        });
    return static_cast<size_t>(after - parts.begin());
}

std::int64_t PartMap::FramesInPartFrom(std::int64_t at) const
{
    const size_t index = PartAt(at);
    if (index == parts.size() || at >= frames)
        return 0;
    return std::min(parts[index].first + parts[index].frames - keptFirst, frames) - at;
}

Problem PartCursor::Read(std::int64_t at, void* buffer, std::int64_t count)
{
    const size_t index = map.PartAt(at);
    if (index == map.parts.size() || at + count > map.frames)
        return "no frame at position " + wxString::Format("%lld", static_cast<long long>(at));
    if (index != open) {
        if (Problem problem = OpenPart(index))
            return problem;
    }
    const PartMap::Part& where = map.parts[index];
    const std::int64_t from = at + map.keptFirst - where.first;
    if (where.stored) {
        const std::int64_t bytes = count * map.frameBytes;
        const std::int64_t offset = where.dataOffset + from * map.frameBytes;
        // Copied, not mapped: on Linux mapping the part cost more processor
        // time, each page as much to map and unmap as to copy, and the take
        // then read the samples from memory instead of from the cache the
        // copy had just filled.
        const std::int64_t read = file.ReadAt(offset, buffer, bytes);
        if (read == bytes) {
            // The pass's readers take the blocks after this one in turn:
            // from a disk, they arrive sooner when asked for now. Blocks
            // already in memory gain nothing from it, and the system still
            // looks up every page of them.
            if (file.Waited())
                file.WillRead(offset + bytes, kReadAheadBlocks * bytes);
            return {};
        }
        return "cannot read " + wxFileName(where.path).GetFullName() + ": " +
               (read < 0 ? file.Error() : wxString("it ends early"));
    }
    if (converted.SeekFrame(from) && converted.ReadFrames(buffer, count) == count)
        return {};
    return "cannot read " + wxFileName(where.path).GetFullName() + ": " +
           (converted.HasError() ? converted.Error() : wxString("it ends early"));
}

Problem PartCursor::OpenPart(size_t index)
{
    file.Close();
    converted.Close();
    open = static_cast<size_t>(-1);
    const PartMap::Part& where = map.parts[index];
    // The map is shared by every thread of a pass, and the toolkit keeps a
    // string's converted file name inside the string: each cursor opens
    // through a copy of its own, or two threads would write one cache.
    const wxString path(where.path.wc_str());
    wxString why;
    if (where.stored) {
        why = file.Open(path);
    } else {
        const Checked<PartFormat, wxString> opened = converted.OpenToRead(path);
        if (!opened.Ok())
            why = opened.Why();
    }
    if (!why.empty())
        return "cannot read " + wxFileName(path).GetFullName() + ": " + why;
    open = index;
    return {};
}
