/*
 * Reads stored frames straight from a file by byte arithmetic: Open sets the first frame's offset
 * and the frame size, which SeekFrame and ReadFrames rely on, so it must come first. Each call
 * clears errno beforehand, so that SystemError can tell a system failure from a file that merely
 * ends.
 */
#include "files/RawFrames.h"

#include <wx/log.h>

#include <cerrno>
#include <cstring>

namespace {
wxString SystemError()
{
    return errno != 0 ? wxString(std::strerror(errno)) : wxString("it ends early");
}
} // namespace

Problem RawFrames::Open(const wxString& path, std::int64_t offset, int bytesPerFrame)
{
    Close();
    frameBytes = bytesPerFrame;
    start = offset;
    // Reasons are given back, not to the toolkit's log, here and below.
    wxLogNull quiet;
    errno = 0;
    if (!file.Open(path, "rb") || !file.Seek(offset)) {
        // The reason is taken before Close, which could change errno.
        const wxString why = SystemError();
        Close();
        return why;
    }
    return {};
}

void RawFrames::Close()
{
    if (file.IsOpened())
        file.Close();
}

bool RawFrames::SeekFrame(std::int64_t frame)
{
    wxLogNull quiet;
    errno = 0;
    if (file.Seek(start + frame * frameBytes))
        return true;
    error = SystemError();
    return false;
}

std::int64_t RawFrames::ReadFrames(void* buffer, std::int64_t frames)
{
    wxLogNull quiet;
    errno = 0;
    const size_t wanted = static_cast<size_t>(frames) * frameBytes;
    const size_t read = file.Read(buffer, wanted);
    if (read != wanted)
        error = SystemError();
    // A partial frame is not counted: 45 bytes at 6 a frame give 7 frames.
    return static_cast<std::int64_t>(read / frameBytes);
}
