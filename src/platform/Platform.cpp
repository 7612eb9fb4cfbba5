#include "platform/Platform.h"

#include <wx/filename.h>
#include <wx/longlong.h>
#include <wx/utils.h>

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

wxString WindowsNameProblem(const wxString& name)
{
    static const wxString refused = "<>:\"/\\|?*";
    for (wxUniChar c : name) {
        if (c.GetValue() < 0x20 || refused.Find(c) != wxNOT_FOUND)
            return wxString::Format("Windows does not take %s in a file name",
                                    c.GetValue() < 0x20 ? wxString("a control character")
                                                        : "\"" + wxString(c) + "\"");
    }
    if (name.EndsWith(".") || name.EndsWith(" "))
        return "Windows drops a dot or space at the end of a file name";
    // The device names stand for the device whatever follows the first dot
    // and whatever blanks end them, in any letter case.
    wxString stem = name.BeforeFirst('.');
    stem.Trim(true);
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL"};
    bool device = false;
    for (const char* reserved : kDevices)
        device = device || stem.CmpNoCase(reserved) == 0;
    // COM1 to COM9 and LPT1 to LPT9, the superscript digits too.
    static const wxString kDigits = wxString::FromUTF8("123456789\xC2\xB9\xC2\xB2\xC2\xB3");
    if (stem.length() == 4 &&
        (stem.Left(3).CmpNoCase("COM") == 0 || stem.Left(3).CmpNoCase("LPT") == 0))
        device = device || kDigits.Find(stem[3]) != wxNOT_FOUND;
    if (device)
        return stem.Upper() + " names a device on Windows";
    return wxString();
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
namespace {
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
    if (resolved.rfind(L"\\\\?\\", 0) == 0)
        return wxString(resolved.substr(4));
    return wxString(resolved);
}
#endif

VectorInstructions ProcessorVectorInstructions()
{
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
        close(static_cast<int>(handle));
}

FolderLock::FolderLock(FolderLock&& other) noexcept : handle(other.handle)
{
    other.handle = -1;
}

bool FolderLock::Acquire(const wxString& folder)
{
    const int opened = open(folder.fn_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened >= 0 && flock(opened, LOCK_EX | LOCK_NB) == 0) {
        handle = opened;
        return true;
    }
    if (opened >= 0)
        close(opened);
    return false;
}
#else
FolderLock::~FolderLock()
{
    if (handle != -1)
        CloseHandle(reinterpret_cast<HANDLE>(handle));
}

FolderLock::FolderLock(FolderLock&& other) noexcept : handle(other.handle)
{
    other.handle = -1;
}

bool FolderLock::Acquire(const wxString& folder)
{
    // The folder opened for adding files, shared with every reader and
    // remover but with no other writer: a second run asking the same is
    // refused with a sharing violation, while listing the folder and
    // writing the files in it go on. The system closes the handle when the
    // process ends however it ends, so no lock outlives its run.
    const HANDLE opened =
        CreateFileW(folder.wc_str(), FILE_ADD_FILE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE)
        return false;
    handle = reinterpret_cast<std::intptr_t>(opened);
    return true;
}
#endif

// The toolkit asks the system (statvfs, GetDiskFreeSpaceEx) for us.
std::int64_t FreeBytes(const wxString& folder)
{
    wxLongLong free;
    if (!wxGetDiskSpace(folder, nullptr, &free))
        return -1;
    return free.GetValue();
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
