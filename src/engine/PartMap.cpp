#include "engine/PartMap.h"

#include <wx/filename.h>

#include <algorithm>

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
        // libsndfile goes by the header, which leaves the size open.
        if (checked.format.recovered) {
            part.unfinished = true;
            part.dataOffset = checked.format.dataOffset;
        }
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
    const bool sought = where.unfinished ? raw.SeekFrame(from) : part.SeekFrame(from);
    const std::int64_t read = !sought            ? -1
                              : where.unfinished ? raw.ReadFrames(buffer, count)
                                                 : part.ReadFrames(buffer, count);
    if (read == count)
        return {};
    const wxString name = wxFileName(where.path).GetFullName();
    if (where.unfinished)
        return "cannot read " + name + ": " + raw.Error();
    return "cannot read " + name + ": " +
           (part.HasError() ? part.Error() : wxString("it ends early"));
}

Problem PartCursor::OpenPart(size_t index)
{
    part.Close();
    raw.Close();
    open = static_cast<size_t>(-1);
    const PartMap::Part& where = map.parts[index];
    // The map is shared by every thread of a pass, and the toolkit keeps a
    // string's converted file name inside the string: each cursor opens
    // through a copy of its own, or two threads would write one cache.
    const wxString path(where.path.wc_str());
    const wxString name = wxFileName(path).GetFullName();
    Problem problem;
    if (where.unfinished) {
        problem = raw.Open(path, where.dataOffset, map.frameBytes);
    } else {
        const Checked<PartFormat, wxString> opened = part.OpenToRead(path);
        if (!opened.Ok())
            problem = opened.Why();
    }
    if (problem)
        return "cannot read " + name + ": " + problem.Text();
    open = index;
    return {};
}
