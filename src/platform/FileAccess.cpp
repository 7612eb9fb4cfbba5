#include "platform/FileAccess.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#ifdef __WINDOWS__
#include <io.h>
#include <windows.h>

#include <chrono>
#include <thread>
#endif

namespace Platform {
namespace {
#ifdef __WINDOWS__
constexpr int kWriteBits = _S_IWRITE;
// Handles are inherited by every program started with redirected streams
// unless they say otherwise; SoX holding an output open would keep it from
// being renamed.
constexpr int kCloseOnExec = _O_NOINHERIT;
#else
constexpr int kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr int kCloseOnExec = O_CLOEXEC;
#endif
} // namespace

int OpenForReading(const wxString& path)
{
    return wxOpen(path, O_RDONLY | wxO_BINARY | kCloseOnExec, 0);
}

#ifdef __WINDOWS__
namespace {
// errno for the system's error codes CreateFileW gives.
int ErrnoOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    default:
        return EIO;
    }
}

// Another program has the file open without sharing it for removal: it may
// let go in a moment.
bool HeldByAnother(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_ACCESS_DENIED;
}
} // namespace

int CreateExclusively(const wxString& path)
{
    // CREATE_NEW fails on any name that is taken, a link's too. Shared as
    // the C runtime shares what it opens: SoX writes the file by its name
    // while it is held here.
    const HANDLE file = CreateFileW(path.wc_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        errno = ErrnoOf(GetLastError());
        return -1;
    }
    const int descriptor =
        _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY | _O_NOINHERIT);
    if (descriptor < 0) {
        CloseHandle(file);
        DeleteFileW(path.wc_str());
        errno = EMFILE;
    }
    return descriptor;
}

wxString MoveReplacing(const wxString& from, const wxString& to)
{
    // About five seconds in all: a scanner looks at a new file in less.
    constexpr int kTries = 50;
    DWORD error = 0;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        if (MoveFileExW(from.wc_str(), to.wc_str(), MOVEFILE_REPLACE_EXISTING))
            return wxString();
        error = GetLastError();
        if (!HeldByAnother(error))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (HeldByAnother(error))
        return "another program holds it open (" + wxSysErrorMsgStr(error) + ")";
    return wxSysErrorMsgStr(error);
}
#else
int CreateExclusively(const wxString& path)
{
    return wxOpen(path, O_RDWR | O_CREAT | O_EXCL | wxO_BINARY | kCloseOnExec, wxS_DEFAULT);
}

wxString MoveReplacing(const wxString& from, const wxString& to)
{
    return wxRename(from, to) == 0 ? wxString() : ErrorText(errno);
}
#endif

wxString ErrorText(int errnoValue)
{
    return wxString(std::strerror(errnoValue), wxConvLocal);
}

PathKind KindOf(const wxString& path)
{
    wxStructStat status;
    if (wxStat(path, &status) != 0)
        return PathKind::Missing;
    if ((status.st_mode & S_IFMT) == S_IFDIR)
        return PathKind::Folder;
    if ((status.st_mode & S_IFMT) != S_IFREG)
        return PathKind::Other;
    return PathKind::File;
}

bool IsWriteProtected(const wxString& path)
{
#ifdef __WINDOWS__
    const DWORD attributes = GetFileAttributesW(path.wc_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        return true;
    // Opened for writing, sharing everything: another program holding the
    // file open is no protection of its owner's (the move waits for it),
    // a refusal of access is.
    const HANDLE file = CreateFileW(path.wc_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return false;
    }
    return GetLastError() == ERROR_ACCESS_DENIED;
#endif
    wxStructStat status;
    if (wxStat(path, &status) != 0)
        return false;
    return (status.st_mode & kWriteBits) == 0 || !wxFileName::IsFileWritable(path);
}

} // namespace Platform
