#pragma once

#include <wx/string.h>

#include <cstdint>

namespace Platform {

// A file opened for reading at offsets of the caller's choosing: each read
// says where it starts, so a reader needs no seek and shares no position
// with another. Other programs may read, write, rename or delete the file
// while it is open here, as they may while it is closed. The system is told
// that the file is read from start to end, so that it reads ahead further.
class ReadOnlyFile
{
public:
    ReadOnlyFile() = default;
    ~ReadOnlyFile() { Close(); }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // Empty, or why the file cannot be opened, in words.
    [[nodiscard]] wxString Open(const wxString& path);
    void Close();
    bool IsOpen() const;

    // Reads bytes from offset on into buffer: the bytes read, fewer only
    // where the file ends, or -1 when reading failed (Error says why).
    std::int64_t ReadAt(std::int64_t offset, void* buffer, std::int64_t bytes);
    // Whether the last read had to wait for bytes the system did not hold
    // in memory yet; true where the system cannot tell.
    bool Waited() const { return waited; }
    // Tells the system that these bytes are read next, so that it fetches
    // them from the disk while the caller works; nothing where it cannot.
    void WillRead(std::int64_t offset, std::int64_t bytes);
    // Why the last read failed, in words.
    const wxString& Error() const { return error; }

private:
#ifdef __WINDOWS__
    void* handle = nullptr; // a HANDLE; null when closed
#else
    int descriptor = -1;
    bool asksFirst = true; // whether reads try the system's memory alone first
#endif
    bool waited = true;
    wxString error;
};

} // namespace Platform
