#include "platform/FileAccess.h"

#include <wx/filefn.h>
#include <wx/filename.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#ifdef __WINDOWS__
#include <io.h>
#include <windows.h>
#endif

namespace Platform {
namespace {
#ifdef __WINDOWS__
constexpr int kWriteBits = _S_IWRITE;
constexpr int kCloseOnExec = 0;
#else
constexpr int kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr int kCloseOnExec = O_CLOEXEC;
#endif
} // namespace

int OpenForReading(const wxString& path)
{
    return wxOpen(path, O_RDONLY | wxO_BINARY | kCloseOnExec, 0);
}

int CreateExclusively(const wxString& path)
{
    return wxOpen(path, O_RDWR | O_CREAT | O_EXCL | wxO_BINARY | kCloseOnExec, wxS_DEFAULT);
}

int MoveReplacing(const wxString& from, const wxString& to)
{
#ifdef __WINDOWS__
    if (MoveFileExW(from.wc_str(), to.wc_str(), MOVEFILE_REPLACE_EXISTING))
        return 0;
    return static_cast<int>(GetLastError());
#else
    return wxRename(from, to) == 0 ? 0 : errno;
#endif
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
    wxStructStat status;
    if (wxStat(path, &status) != 0)
        return false;
    return (status.st_mode & kWriteBits) == 0 || !wxFileName::IsFileWritable(path);
}

} // namespace Platform
