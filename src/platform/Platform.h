#pragma once

#include <wx/string.h>

#include <cstdint>
#include <optional>

// The one place that knows how this platform names paths and the SoX tool.
namespace Platform {

// "/" on Unix-like systems, "\" on Windows.
wxString PathSeparator();

// "sox" on Unix-like systems, "sox.exe" on Windows.
wxString SoxExecutableName();

// Folder and name joined by one separator; folders carry no trailing separator,
// except a root folder, which already ends in one.
wxString JoinPath(const wxString& folder, const wxString& name);

// True when the character may stand in a file name: no separator, no
// control character (C0, DEL or C1), no bidirectional override or isolate
// (which would show the name in another order than it has) and, on
// Windows, none of the characters the file system refuses.
bool IsFileNameCharacter(wxUniChar c);

// True when the text can stand as one file name in a folder, or begin one:
// file name characters only, and not a name of dots and spaces alone ("."
// and ".." name folders) nor one that ends in a dot, which Windows drops.
// An empty text passes: a prefix or a name may be empty.
bool IsPlainFileName(const wxString& name);

// Why Windows cannot hold a file under this name, in words: a device's
// name ("CON", "nul", "COM1", "AUX.wav"), a character it refuses
// (<>:"/\|?* and controls) or a trailing dot or space, which it drops;
// empty when it can. The same answer on every system, for tests.
wxString WindowsNameProblem(const wxString& name);

// True where outputs are written to Windows' file systems, so that only
// names WindowsNameProblem passes can be written. Elsewhere those names are
// ordinary files and profiles may rely on them.
#ifdef __WINDOWS__
constexpr bool kWindowsNames = true;
#else
constexpr bool kWindowsNames = false;
#endif

// True where the file system finds a file under any letter case of its
// name, as Windows' do; a folder then holds no two names that differ in
// case alone.
constexpr bool kNamesIgnoreCase = kWindowsNames;

// The most a file name may take, in NameLength's units.
constexpr size_t kNameLimit = 255;

// What a name takes against the file system's limit: its bytes here, its
// UTF-16 units on Windows.
size_t NameLength(const wxString& name);

// True when the file system takes a name this long.
bool FitsNameLimit(const wxString& name);

// Which file or folder a path leads to, however it is spelled: the device
// and the file's number on it (the volume's serial number and the file
// index on Windows). Two paths lead to the same file exactly when their
// identities are equal: through links, "..", bind mounts, letter case on a
// card, or as two names (hard links) of one file.
struct FileIdentity
{
    std::uint64_t device = 0;
    std::uint64_t index = 0;

    bool operator==(const FileIdentity& other) const
    {
        return device == other.device && index == other.index;
    }
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

// The identity of what path leads to, links followed; nothing when nothing
// is there.
std::optional<FileIdentity> IdentityOf(const wxString& path);

// The identity of the entry path names itself: a link there is taken as
// the link, not followed, as a rename over that name would replace it.
std::optional<FileIdentity> EntryIdentityOf(const wxString& path);

// The absolute path the system resolves path to, every link and ".."
// followed; empty when nothing is there.
wxString RealPath(const wxString& path);

// True when path names a symbolic link (a junction too, on Windows).
bool IsLink(const wxString& path);

// Bytes free in folder, or -1 when it cannot be told.
std::int64_t FreeBytes(const wxString& folder);

// The vector instructions this processor has and the system lets programs
// use (it saves their registers); none where the compiler cannot ask.
struct VectorInstructions
{
    bool sse2 = false;
    bool avx2 = false;
    bool avx512f = false;
    bool avx512bw = false;
    bool avx512vbmi = false;
};

VectorInstructions ProcessorVectorInstructions();

// Held while a run writes into a folder, so two runs never write into the
// same folder at once. Leaves no file behind: the folder itself is locked.
class FolderLock
{
public:
    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    FolderLock(FolderLock&& other) noexcept;

    // False when another run holds the folder (or it cannot be opened).
    bool Acquire(const wxString& folder);

private:
    // A descriptor here, a HANDLE on Windows; -1 for none either way.
    std::intptr_t handle = -1;
};

// True when standard error is shown on a terminal rather than sent to a
// file or pipe.
bool StandardErrorIsTerminal();

} // namespace Platform
