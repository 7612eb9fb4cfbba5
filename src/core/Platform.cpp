#include "core/Platform.h"

#include <wx/filename.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#ifdef __WINDOWS__
#include <io.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Platform {

wxString PathSeparator()
{
#ifdef __WINDOWS__
    return "\\";
#else
    return "/";
#endif
}

wxString SoxExecutableName()
{
#ifdef __WINDOWS__
    return "sox.exe";
#else
    return "sox";
#endif
}

wxString JoinPath(const wxString& folder, const wxString& name)
{
    if (folder.EndsWith(PathSeparator()))
        return folder + name;
    return folder + PathSeparator() + name;
}

bool IsPlainFileName(const wxString& name)
{
#ifdef __WINDOWS__
    static const wxString refused = "\\/:*?\"<>|";
#else
    static const wxString refused = "/";
#endif
    for (wxUniChar c : name) {
        // A NUL would end the name where the file system reads it.
        if (c < 32 || c == 127 || refused.Find(c) != wxNOT_FOUND)
            return false;
    }
    return true;
}

bool FitsNameLimit(const wxString& name)
{
    constexpr size_t limit = 255;
#ifdef __WINDOWS__
    return name.length() <= limit;
#else
    return std::strlen(name.utf8_str()) <= limit;
#endif
}

#ifndef __WINDOWS__
wxString CreateTempFile(const wxString& folder, const wxString& suffix, wxString& why)
{
    wxCharBuffer pattern = JoinPath(folder, ".drelmark-XXXXXX" + suffix).fn_str();
    const int handle = mkstemps(pattern.data(), static_cast<int>(std::strlen(suffix.fn_str())));
    if (handle < 0) {
        why = wxString(std::strerror(errno));
        return wxString();
    }
    close(handle);
    return wxString(pattern.data(), *wxConvFileName);
}

wxString WhyNotReplaceable(const wxString& path)
{
    struct stat status;
    if (lstat(path.fn_str(), &status) != 0 || S_ISLNK(status.st_mode))
        return wxString();
    if (S_ISDIR(status.st_mode))
        return "is a folder";
    if (!S_ISREG(status.st_mode))
        return "is not a regular file";
    // The mode bits too: the administrator may write anything, yet a file
    // its owner made read-only is meant to stay as it is.
    if ((status.st_mode & S_IWUSR) == 0 || access(path.fn_str(), W_OK) != 0)
        return "is write-protected";
    return wxString();
}

FolderLock::~FolderLock()
{
    if (handle >= 0)
        close(handle);
}

FolderLock::FolderLock(FolderLock&& other) noexcept : handle(other.handle)
{
    other.handle = -1;
}

bool FolderLock::Acquire(const wxString& folder)
{
    handle = open(folder.fn_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle >= 0 && flock(handle, LOCK_EX | LOCK_NB) == 0)
        return true;
    if (handle >= 0)
        close(handle);
    handle = -1;
    return false;
}
#else
wxString CreateTempFile(const wxString& folder, const wxString& suffix, wxString& why)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const wxString path =
            JoinPath(folder, wxString::Format(".drelmark-%06d", std::rand() % 1000000) + suffix);
        const int handle = _wopen(path.wc_str(), _O_CREAT | _O_EXCL | _O_WRONLY, 0600);
        if (handle >= 0) {
            _close(handle);
            return path;
        }
    }
    why = "no free temporary name";
    return wxString();
}

wxString WhyNotReplaceable(const wxString& path)
{
    if (wxFileName::DirExists(path))
        return "is a folder";
    if (wxFileName::FileExists(path) && !wxFileName::IsFileWritable(path))
        return "is write-protected";
    return wxString();
}

FolderLock::~FolderLock() = default;
FolderLock::FolderLock(FolderLock&& other) noexcept : handle(other.handle) { other.handle = -1; }
bool FolderLock::Acquire(const wxString&) { return true; }
#endif

bool StandardErrorIsTerminal()
{
#ifdef __WINDOWS__
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

} // namespace Platform
