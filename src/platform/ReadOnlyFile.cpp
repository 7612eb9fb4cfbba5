#include "platform/ReadOnlyFile.h"

#include "platform/FileAccess.h"

#include <wx/log.h>

#include <algorithm>
#include <cerrno>
#ifdef __WINDOWS__
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>
#endif

namespace Platform {

#ifdef __WINDOWS__
namespace {
HANDLE Handle(void* handle)
{
    return static_cast<HANDLE>(handle);
}
} // namespace

wxString ReadOnlyFile::Open(const wxString& path)
{
    Close();
    // Sharing everything: a part being read locks no other program out, a
    // recorder still writing it or a player reading it. The handle is not
    // inherited by the programs a run starts.
    const HANDLE file = CreateFileW(path.wc_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return wxSysErrorMsgStr(GetLastError());
    handle = file;
    return wxString();
}

void ReadOnlyFile::WillRead(std::int64_t, std::int64_t)
{
    // The sequential scan asked for at opening reads ahead already.
}

void ReadOnlyFile::Close()
{
    if (handle)
        CloseHandle(Handle(handle));
    handle = nullptr;
}

bool ReadOnlyFile::IsOpen() const
{
    return handle != nullptr;
}

std::int64_t ReadOnlyFile::ReadAt(std::int64_t offset, void* buffer, std::int64_t bytes)
{
    // ReadFile counts in 32 bits.
    constexpr std::int64_t kMostAtOnce = std::int64_t{1} << 30;
    auto* into = static_cast<char*>(buffer);
    std::int64_t done = 0;
    while (done < bytes) {
        OVERLAPPED at{};
        const auto from = static_cast<std::uint64_t>(offset + done);
        at.Offset = static_cast<DWORD>(from & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(from >> 32);
        DWORD read = 0;
        const auto wanted = static_cast<DWORD>(std::min(bytes - done, kMostAtOnce));
        if (!ReadFile(Handle(handle), into + done, wanted, &read, &at)) {
            const DWORD failure = GetLastError();
            if (failure == ERROR_HANDLE_EOF)
                break;
            error = wxSysErrorMsgStr(failure);
            return -1;
        }
        if (read == 0)
            break;
        done += read;
    }
    return done;
}
#else
wxString ReadOnlyFile::Open(const wxString& path)
{
    Close();
    const int opened = OpenForReading(path);
    if (opened < 0)
        return ErrorText(errno);
    descriptor = opened;
    asksFirst = true;
    // Doubles the system's read-ahead for this file.
    ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
    return wxString();
}

void ReadOnlyFile::WillRead(std::int64_t offset, std::int64_t bytes)
{
    // Only a hint: a file that ends sooner is no failure.
    ::posix_fadvise(descriptor, static_cast<off_t>(offset), static_cast<off_t>(bytes),
                    POSIX_FADV_WILLNEED);
}

void ReadOnlyFile::Close()
{
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
}

bool ReadOnlyFile::IsOpen() const
{
    return descriptor >= 0;
}

std::int64_t ReadOnlyFile::ReadAt(std::int64_t offset, void* buffer, std::int64_t bytes)
{
    auto* into = static_cast<char*>(buffer);
    std::int64_t done = 0;
    waited = true;
#ifdef RWF_NOWAIT
    // First what the page cache holds, without waiting: a read that finds
    // every byte there tells the caller that hints to read ahead would
    // only cost time.
    if (asksFirst && bytes > 0) {
        iovec span{into, static_cast<size_t>(bytes)};
        const ssize_t read =
            ::preadv2(descriptor, &span, 1, static_cast<off_t>(offset), RWF_NOWAIT);
        if (read == bytes) {
            waited = false;
            return bytes;
        }
        if (read > 0)
            done = read;
        else if (read < 0 && (errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS))
            // A file system that cannot tell, or an older system: plain
            // reads, and the hints every time.
            asksFirst = false;
    }
#endif
    while (done < bytes) {
        const ssize_t read = ::pread(descriptor, into + done, static_cast<size_t>(bytes - done),
                                     static_cast<off_t>(offset + done));
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0) {
            error = ErrorText(errno);
            return -1;
        }
        if (read == 0)
            break;
        done += read;
    }
    return done;
}
#endif

} // namespace Platform
