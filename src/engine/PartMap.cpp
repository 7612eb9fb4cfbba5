#include "engine/PartMap.h"

#include "files/WavHeader.h"
#include "files/PartReading.h"

#include <wx/filename.h>

#include <algorithm>

bool PartMap::Open(const wxArrayString& partPaths, const PartFormat& firstFormat, wxString& problem)
{
    format = firstFormat;
    frameBytes = BytesPerSample(firstFormat.format.type) * firstFormat.channels;
    for (const wxString& path : partPaths) {
        const wxString name = wxFileName(path).GetFullName();
        const Checked<PartFormat, wxString> read = ReadPartFormat(path);
        if (!read.Ok()) {
            problem = read.Why();
            return false;
        }
        const PartFormat& partFormat = read.Value();
        const wxString difference = FormatDifference(format, partFormat);
        if (!difference.empty()) {
            problem = name + " has " + difference;
            return false;
        }
        problem = CopyRefusal(path, partFormat.format);
        if (!problem.empty())
            return false;
        Part part;
        part.path = path;
        part.first = frames;
        part.frames = partFormat.frames;
        const PartChunks chunks = ReadPartChunks(path, name, partFormat);
        const PartHealth& health = chunks.health;
        problem = chunks.problem;
        if (!problem.empty())
            return false;
        // libsndfile goes by the header, which leaves the size open.
        if (health.state == PartHealth::State::Unfinished) {
            part.unfinished = true;
            part.dataOffset = chunks.layout.dataOffset;
            part.frames = health.heldFrames;
        }
        frames += part.frames;
        parts.push_back(part);
    }
    return true;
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

bool PartCursor::Read(std::int64_t at, void* buffer, std::int64_t count, wxString& problem)
{
    const size_t index = map.PartAt(at);
    if (index == map.parts.size() || at + count > map.frames) {
        problem = "no frame at position " + wxString::Format("%lld", static_cast<long long>(at));
        return false;
    }
    if (index != open && !OpenPart(index, problem))
        return false;
    const PartMap::Part& where = map.parts[index];
    const std::int64_t from = at + map.keptFirst - where.first;
    const bool sought = where.unfinished ? raw.SeekFrame(from) : part.SeekFrame(from);
    const std::int64_t read = !sought            ? -1
                              : where.unfinished ? raw.ReadFrames(buffer, count)
                                                 : part.ReadFrames(buffer, count);
    if (read == count)
        return true;
    const wxString name = wxFileName(where.path).GetFullName();
    if (where.unfinished)
        problem = "cannot read " + name + ": " + raw.Error();
    else
        problem = "cannot read " + name + ": " +
                  (part.HasError() ? part.Error() : wxString("it ends early"));
    return false;
}

bool PartCursor::OpenPart(size_t index, wxString& problem)
{
    part.Close();
    raw.Close();
    open = static_cast<size_t>(-1);
    const PartMap::Part& where = map.parts[index];
    const wxString name = wxFileName(where.path).GetFullName();
    bool opened = false;
    if (where.unfinished) {
        opened = raw.Open(where.path, where.dataOffset, map.frameBytes);
        if (!opened)
            problem = "cannot read " + name + ": " + raw.Error();
    } else {
        PartFormat format;
        opened = part.OpenToRead(where.path, format);
        if (!opened)
            problem = "cannot read " + name + ": " + part.Error();
    }
    if (opened)
        open = index;
    return opened;
}
