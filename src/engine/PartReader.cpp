#include "engine/PartReader.h"

#include "core/WavHeader.h"

#include <wx/filename.h>

#include <algorithm>

PartReader::PartReader(const wxArrayString& partPaths, const PartFormat& firstFormat)
    : paths(partPaths), first(firstFormat)
{
}

bool PartReader::Read(void* buffer, std::int64_t wanted, std::int64_t& frames, wxString& problem)
{
    frames = 0;
    while (left == 0) {
        if (nextPart == paths.size())
            return true;
        if (!OpenNext(problem))
            return false;
    }
    const std::int64_t count = std::min(wanted, left);
    if (part.ReadFrames(buffer, count) != count) {
        problem = "cannot read " + wxFileName(path).GetFullName() + ": " +
                  (part.HasError() ? part.Error() : wxString("it ends early"));
        return false;
    }
    left -= count;
    frames = count;
    return true;
}

bool PartReader::OpenNext(wxString& problem)
{
    part.Close();
    path = paths[nextPart++];
    const wxString name = wxFileName(path).GetFullName();
    PartFormat format;
    if (!part.OpenToRead(path, format)) {
        problem = "cannot read " + name + ": " + part.Error();
        return false;
    }
    const wxString difference = FormatDifference(first, format);
    if (!difference.empty()) {
        problem = name + " has " + difference;
        return false;
    }
    problem = CopyRefusal(path, format.format);
    if (!problem.empty())
        return false;
    const int frameBytes = BytesPerSample(format.format.type) * format.channels;
    const PartHealth health = CheckPartHealth(ReadWavLayout(path), frameBytes);
    if (health.state == PartHealth::State::CutShort) {
        problem = wxString::Format("%s is cut short: its header promises %lld frames, "
                                   "the file holds %lld",
                                   name, static_cast<long long>(health.promisedFrames),
                                   static_cast<long long>(health.heldFrames));
        return false;
    }
    left = format.frames;
    return true;
}

BlockRound::BlockRound(PartReader& partReader, std::int64_t framesPerBlock)
    : reader(partReader), blockFrames(framesPerBlock)
{
}

void BlockRound::Begin(std::int64_t from, std::int64_t until)
{
    next = from;
    end = until;
}

bool BlockRound::Take(void* buffer, std::int64_t& at, std::int64_t& frames)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (next == end || finished || !problem.empty())
        return false;
    if (!reader.Read(buffer, std::min(blockFrames, end - next), frames, problem))
        return false;
    finished = frames == 0;
    at = next;
    next += frames;
    return !finished;
}
