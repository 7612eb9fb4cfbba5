#pragma once

#include "files/Problem.h"

#include <wx/ffile.h>
#include <wx/string.h>

#include <cstdint>

// Frames stored one after the other from an offset in a file, read as they
// are stored: the samples of a part whose header cannot say how many there
// are, so libsndfile would not read them all. Float samples come out in the
// file's byte order, which is the machine's on little-endian machines.
class RawFrames
{
public:
    // Why the file cannot be opened or the offset reached; none when it can.
    [[nodiscard]] Problem Open(const wxString& path, std::int64_t offset, int bytesPerFrame);
    void Close();

    std::int64_t ReadFrames(void* buffer, std::int64_t frames);
    // Where the next read starts, in frames from the first.
    bool SeekFrame(std::int64_t frame);
    // Why the last call failed.
    wxString Error() const { return error; }

private:
    wxFFile file;
    int frameBytes = 0;
    std::int64_t start = 0; // of the first frame
    wxString error;
};
