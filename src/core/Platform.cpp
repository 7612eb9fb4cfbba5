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

bool IsFileNameCharacter(wxUniChar c)
{
#ifdef __WINDOWS__
    static const wxString refused = "\\/:*?\"<>|";
#else
    static const wxString refused = "/";
#endif
    const wxUint32 code = c.GetValue();
    // A NUL would end the name where the file system reads it.
    const bool control = code < 0x20 || (code >= 0x7F && code <= 0x9F);
    const bool reordering =
        (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
    return !control && !reordering && refused.Find(c) == wxNOT_FOUND;
}

bool IsPlainFileName(const wxString& name)
{
    for (wxUniChar c : name) {
        if (!IsFileNameCharacter(c))
            return false;
    }
    if (name.empty())
        return true;
    const bool dotsAndSpaces = name.find_first_not_of(". ") == wxString::npos;
    return !dotsAndSpaces && !name.EndsWith(".");
}

size_t NameLength(const wxString& name)
{
#ifdef __WINDOWS__
    return name.length();
#else
    // The bytes the name takes on disk, a name that is not UTF-8 too.
    return std::strlen(name.fn_str());
#endif
}

bool FitsNameLimit(const wxString& name)
{
    return NameLength(name) <= kNameLimit;
}

#ifndef __WINDOWS__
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
FolderLock::~FolderLock() = default;
FolderLock::FolderLock(FolderLock&& other) noexcept : handle(other.handle)
{
    other.handle = -1;
}
bool FolderLock::Acquire(const wxString&)
{
    return true;
}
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
