/*
 * Hands out the frames of a list of sound files as one stream. Read opens the next part through
 * OpenNext whenever the current one has no frames left, and a block ends where its part ends.
 * OpenNext decides whether libsndfile or a raw reader supplies the part and sets left, which Read
 * counts down to know when to move on.
 */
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
    // A loop rather than a test, so that parts without frames are passed over: a count of 0 with
    // true means the end to the caller.
    while (left == 0) {
        if (nextPart == paths.size())
            return true;
        if (!OpenNext(problem))
            return false;
    }
    const std::int64_t count = std::min(wanted, left);
    if (ReadFromPart(buffer, count) != count) {
        problem = "cannot read " + wxFileName(path).GetFullName() + ": " + ReadError();
        return false;
    }
    left -= count;
    frames = count;
    return true;
}

bool PartReader::OpenNext(wxString& problem)
{
    // ReadFromPart and ReadError go by whether raw is open; left open from an unfinished part, it
    // would be read in place of this one.
    part.Close();
    raw.Close();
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
    const WavLayout layout = ReadWavLayout(path);
    const PartHealth health = CheckPartHealth(layout, frameBytes);
    switch (health.state) {
    case PartHealth::State::Sound:
        left = format.frames;
        return true;
    case PartHealth::State::CutShort:
        problem = CutShortMessage(name, health);
        return false;
    case PartHealth::State::Unfinished:
        break;
    }
    // libsndfile goes by the header, which leaves the size open.
    part.Close();
    if (!raw.Open(path, layout.dataOffset, frameBytes)) {
        problem = "cannot read " + name + ": " + raw.Error();
        return false;
    }
    left = health.heldFrames;
    return true;
}

std::int64_t PartReader::ReadFromPart(void* buffer, std::int64_t frames)
{
    return raw.IsOpen() ? raw.ReadFrames(buffer, frames) : part.ReadFrames(buffer, frames);
}

wxString PartReader::ReadError() const
{
    if (raw.IsOpen())
        return raw.Error();
    // A short read without an error means the part holds fewer frames than its header gave.
    return part.HasError() ? part.Error() : wxString("it ends early");
}
