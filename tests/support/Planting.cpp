/*
 * Makes the links, second names, mounts, pipes and limits that tests set up around a run, once
 * with Windows calls and once with POSIX calls behind the same signatures. Where a system lacks
 * the thing, the call does nothing or answers false, zero or an empty value. NoSymbolicLinks and
 * NoMounts put the reason in words. HeldOpen and FileSizeLimit take effect in their constructors
 * and undo it in their destructors, so the scope of the object is the span of the effect.
 */
#include "Planting.h"

#include "platform/Platform.h"

#include <wx/filefn.h>
#include <wx/filename.h>

#ifdef __WINDOWS__
#include <windows.h>
#else
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef __WINDOWS__
bool MakeSymbolicLink(const wxString& target, const wxString& at)
{
    wxString native = target;
    native.Replace("/", "\\");
    // Windows keeps links to files and links to folders apart, so the kind must be known before
    // the link is made. A relative target is looked up from the link's own folder: for a link at
    // C:\t\link and the target sub, C:\t\sub is tested. A target that does not exist gets a file
    // link.
    const bool folder =
        wxDirExists(wxIsAbsolutePath(native) ? native : wxPathOnly(at) + "\\" + native);
    const DWORD flags =
        (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    return CreateSymbolicLinkW(at.wc_str(), native.wc_str(), flags) && Platform::IsLink(at);
}

const char* NoSymbolicLinks()
{
    // The probe runs once per process and later calls reuse its answer. The process number in the
    // name keeps test programs that run side by side apart. RemoveDirectoryW takes away the link
    // and leaves the folder it leads to.
    static const bool works = [] {
        const wxString folder = wxFileName::GetTempDir();
        const wxString probe =
            folder + wxString::Format("\\drelmark-link-probe-%lu", GetCurrentProcessId());
        const bool made = MakeSymbolicLink(folder, probe);
        RemoveDirectoryW(probe.wc_str());
        return made;
    }();
    return works ? ""
                 : "this system makes no symbolic links (Wine says it made one and makes none)";
}

bool MakeSecondName(const wxString& existing, const wxString& at)
{
    return CreateHardLinkW(at.wc_str(), existing.wc_str(), nullptr);
}

bool SetWriteProtected(const wxString& path, bool protect)
{
    // The present attributes are read first so that only the read-only bit changes.
    const DWORD attributes = GetFileAttributesW(path.wc_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    return SetFileAttributesW(path.wc_str(), protect ? attributes | FILE_ATTRIBUTE_READONLY
                                                     : attributes & ~FILE_ATTRIBUTE_READONLY);
}

bool BindMount(const wxString&, const wxString&)
{
    return false;
}

bool MountSmallDisk(const wxString&, int, bool)
{
    return false;
}

bool RemountReadOnly(const wxString&)
{
    return false;
}

void Unmount(const wxString&) {}

const char* NoMounts()
{
    return "Windows mounts no folder at another and no small disk for a test";
}

bool MakeNamedPipe(const wxString&)
{
    return false;
}

HeldOpen::HeldOpen(const wxString& path)
{
    const HANDLE file = CreateFileW(path.wc_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // INVALID_HANDLE_VALUE is not null: stored, it would make Holds() true and the destructor
    // would close it.
    if (file != INVALID_HANDLE_VALUE)
        handle = file;
}

HeldOpen::~HeldOpen()
{
    if (handle)
        CloseHandle(handle);
}

wxString ShortName(const wxString& path)
{
    wchar_t name[MAX_PATH];
    const DWORD length = GetShortPathNameW(path.wc_str(), name, MAX_PATH);
    // On success the length leaves out the closing zero; when the buffer is too small it is the
    // size needed instead, hence the upper bound.
    if (length == 0 || length >= MAX_PATH)
        return wxString();
    const wxString shortName(name, length);
    return shortName.CmpNoCase(path) == 0 ? wxString() : shortName;
}

FileSizeLimit::FileSizeLimit(long long) {}

FileSizeLimit::~FileSizeLimit() = default;

bool FileSizeLimit::Limits()
{
    return false;
}

std::uint64_t FileNumber(const wxString& path)
{
    const auto identity = Platform::IdentityOf(path);
    return identity ? identity->index : 0;
}
#else
bool MakeSymbolicLink(const wxString& target, const wxString& at)
{
    return symlink(target.fn_str(), at.fn_str()) == 0;
}

const char* NoSymbolicLinks()
{
    return "";
}

bool MakeSecondName(const wxString& existing, const wxString& at)
{
    return link(existing.fn_str(), at.fn_str()) == 0;
}

bool SetWriteProtected(const wxString& path, bool protect)
{
    // The whole mode is set, not just the write bits, so a file that was executable is no longer
    // so afterwards.
    return chmod(path.fn_str(), protect ? 0444 : 0644) == 0;
}

bool BindMount(const wxString& folder, const wxString& where)
{
    return mount(folder.fn_str(), where.fn_str(), nullptr, MS_BIND, nullptr) == 0;
}

bool MountSmallDisk(const wxString& where, int kilobytes, bool readOnly)
{
    const std::string size = "size=" + std::to_string(kilobytes) + "k";
    return mount("tmpfs", where.fn_str(), "tmpfs", readOnly ? MS_RDONLY : 0, size.c_str()) == 0;
}

bool RemountReadOnly(const wxString& where)
{
    // The remount changes the flags in place and keeps the files, so a test can fill the disk
    // first and then protect it.
    return mount("tmpfs", where.fn_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

void Unmount(const wxString& where)
{
    umount(where.fn_str());
}

const char* NoMounts()
{
    return "";
}

bool MakeNamedPipe(const wxString& path)
{
    return mkfifo(path.fn_str(), 0600) == 0;
}

HeldOpen::HeldOpen(const wxString&) {}

HeldOpen::~HeldOpen() = default;

wxString ShortName(const wxString&)
{
    return wxString();
}

FileSizeLimit::FileSizeLimit(long long bytes)
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    savedLimit = static_cast<long long>(limit.rlim_cur);
    // A write past the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored the write fails with an error instead, so this comes before the limit is lowered.
    savedHandler = signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit moves. The hard limit stays, which lets the destructor raise the soft
    // one again without privileges.
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(savedLimit);
    // The limit goes back before the handler, so the signal's default action never meets the
    // lowered limit.
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, savedHandler);
}

bool FileSizeLimit::Limits()
{
    return true;
}

std::uint64_t FileNumber(const wxString& path)
{
    struct stat status;
    // stat follows links, so a link answers with its target's number, and two hard links to one
    // file answer alike.
    return stat(path.fn_str(), &status) == 0 ? static_cast<std::uint64_t>(status.st_ino) : 0;
}
#endif
