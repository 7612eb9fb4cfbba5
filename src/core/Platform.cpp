/*
 * Gives the rest of the program one set of file, link, lock and processor queries over the POSIX
 * and Windows calls. Failures come back as values: no identity, an empty path, false or an error
 * code. Handles and buffers taken from the system are released within the call that took them,
 * except a FolderLock's, which lives as long as the lock object.
 */
#include "core/Platform.h"

#include <wx/filename.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#ifdef __WINDOWS__
#include <io.h>
#include <windows.h>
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
    // Unicode's bidirectional controls change the order in which text is shown, so a name holding
    // one could look like another.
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
    // An empty name passes; whether one is allowed is for the caller to decide.
    if (name.empty())
        return true;
    // "." and ".." lead to folders, and a name of dots and spaces alone is refused with them.
    // "Take." fails on its last character, while "Take.1" passes.
    const bool dotsAndSpaces = name.find_first_not_of(". ") == wxString::npos;
    return !dotsAndSpaces && !name.EndsWith(".");
}

size_t NameLength(const wxString& name)
{
#ifdef __WINDOWS__
    // Windows counts a name in UTF-16 units, as length() does there; elsewhere the limit is in
    // bytes, so "é" in UTF-8 counts 2.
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
namespace {
// status is passed by reference because the callers fill it in the other argument, and arguments
// have no fixed order of evaluation. It holds nothing usable when result is not 0, so result is
// tested first.
std::optional<FileIdentity> IdentityIn(int result, const struct stat& status)
{
    if (result != 0)
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino)};
}
} // namespace

std::optional<FileIdentity> IdentityOf(const wxString& path)
{
    struct stat status;
    return IdentityIn(stat(path.fn_str(), &status), status);
}

// lstat describes a link itself, where stat describes its target. A link whose target is gone
// therefore has an entry identity but no identity from IdentityOf.
std::optional<FileIdentity> EntryIdentityOf(const wxString& path)
{
    struct stat status;
    return IdentityIn(lstat(path.fn_str(), &status), status);
}

bool IsLink(const wxString& path)
{
    struct stat status;
    return lstat(path.fn_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

wxString RealPath(const wxString& path)
{
    // Given a null buffer, realpath allocates the result, which must be freed once it is copied.
    // It fails when the path does not exist.
    char* resolved = realpath(path.fn_str(), nullptr);
    if (!resolved)
        return wxString();
    const wxString real(resolved, wxConvFile);
    std::free(resolved);
    return real;
}
#else
namespace {
// Opened for nothing but asking about it; a folder needs the backup flag.
HANDLE OpenToIdentify(const wxString& path, bool followLinks)
{
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
    if (!followLinks)
        flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    // Asking for no access and sharing everything lets the open succeed while another program has
    // the file in use. The caller closes the handle.
    return CreateFileW(path.wc_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, flags, nullptr);
}

std::optional<FileIdentity> Identify(const wxString& path, bool followLinks)
{
    const HANDLE file = OpenToIdentify(path, followLinks);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION information;
    const BOOL known = GetFileInformationByHandle(file, &information);
    CloseHandle(file);
    if (!known)
        return std::nullopt;
    // The index comes in two 32-bit halves; the high one is widened before the shift, or its bits
    // would be lost. High 1 and low 2 give 4294967298.
    return FileIdentity{information.dwVolumeSerialNumber,
                        static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 |
                            information.nFileIndexLow};
}
} // namespace

std::optional<FileIdentity> IdentityOf(const wxString& path)
{
    return Identify(path, true);
}

std::optional<FileIdentity> EntryIdentityOf(const wxString& path)
{
    return Identify(path, false);
}

bool IsLink(const wxString& path)
{
    const DWORD attributes = GetFileAttributesW(path.wc_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

wxString RealPath(const wxString& path)
{
    const HANDLE file = OpenToIdentify(path, true);
    if (file == INVALID_HANDLE_VALUE)
        return wxString();
    std::wstring resolved(MAX_PATH, L'\0');
    DWORD length =
        GetFinalPathNameByHandleW(file, &resolved[0], static_cast<DWORD>(resolved.size()), 0);
    // On success the length leaves out the closing NUL; when the buffer is too small it is the
    // size needed, NUL included. A path of 300 characters first gives 301, and the second call
    // then gives 300, which is below the new size.
    if (length >= resolved.size()) {
        resolved.resize(length);
        length =
            GetFinalPathNameByHandleW(file, &resolved[0], static_cast<DWORD>(resolved.size()), 0);
    }
    CloseHandle(file);
    if (length == 0 || length >= resolved.size())
        return wxString();
    resolved.resize(length);
    // "\\?\C:\..." for a drive, "\\?\UNC\server\..." for a share.
    if (resolved.rfind(L"\\\\?\\UNC\\", 0) == 0)
        return "\\\\" + wxString(resolved.substr(8));
    // This prefix also begins the share form, so the longer test has to come first. "\\?\C:\Takes"
    // becomes "C:\Takes".
    if (resolved.rfind(L"\\\\?\\", 0) == 0)
        return wxString(resolved.substr(4));
    return wxString(resolved);
}
#endif

VectorInstructions ProcessorVectorInstructions()
{
    // On other processors or compilers nothing is asked, and the value is returned as its type
    // initializes it.
    VectorInstructions has;
#if defined(__x86_64__) && defined(__GNUC__)
    // The compiler's query also checks that the system saves the AVX and
    // AVX-512 registers, on Windows as elsewhere.
    has.sse2 = __builtin_cpu_supports("sse2");
    has.avx2 = __builtin_cpu_supports("avx2");
    has.avx512f = __builtin_cpu_supports("avx512f");
    has.avx512bw = __builtin_cpu_supports("avx512bw");
    has.avx512vbmi = __builtin_cpu_supports("avx512vbmi");
#endif
    return has;
}

#ifndef __WINDOWS__
FolderLock::~FolderLock()
{
    if (handle >= 0)
        close(handle);
}

FolderLock::FolderLock(FolderLock&& other) noexcept : handle(other.handle)
{
    // The lock now belongs to the new object; -1 keeps the destructor of the old one from closing
    // the descriptor and so ending the lock.
    other.handle = -1;
}

bool FolderLock::Acquire(const wxString& folder)
{
    // The lock lasts as long as this open descriptor. O_CLOEXEC keeps programs started meanwhile
    // from inheriting it, which would hold the folder after this object is gone. LOCK_NB makes a
    // folder already locked fail at once instead of waiting.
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

// Gives 0 or the system's own error code: errno, or GetLastError on Windows. Neither call copies,
// so a move to another volume fails.
int MoveReplacing(const wxString& from, const wxString& to)
{
#ifdef __WINDOWS__
    if (MoveFileExW(from.wc_str(), to.wc_str(), MOVEFILE_REPLACE_EXISTING))
        return 0;
    return static_cast<int>(GetLastError());
#else
    return std::rename(from.fn_str(), to.fn_str()) == 0 ? 0 : errno;
#endif
}

bool StandardErrorIsTerminal()
{
#ifdef __WINDOWS__
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

} // namespace Platform
