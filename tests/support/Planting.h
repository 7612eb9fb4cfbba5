#pragma once

#include <wx/string.h>

#include <cstdint>

// What the tests plant in folders to try a run against: links, second names,
// mounts, pipes and write-protected files, each made the way this system
// makes it. Those that return bool answer false where this system cannot
// make the thing; the test then skips the case and says why.

// A symbolic link at at leading to target (relative to at's folder or
// absolute). Wine answers that it made one and makes nothing: the link is
// looked for afterwards.
bool MakeSymbolicLink(const wxString& target, const wxString& at);
// Why MakeSymbolicLink fails here; empty where it works.
const char* NoSymbolicLinks();

// A second name (hard link) at at of the file existing.
bool MakeSecondName(const wxString& existing, const wxString& at);

// Takes every write permission away from the file (read-only, on Windows),
// or gives the owner's back.
bool SetWriteProtected(const wxString& path, bool protect);

// The folder mounted a second time at where (an empty folder); false where
// the tests may not mount, and always on Windows.
bool BindMount(const wxString& folder, const wxString& where);
// A small tmpfs of kilobytes mounted at where, read-only when asked.
bool MountSmallDisk(const wxString& where, int kilobytes, bool readOnly = false);
// Remounts the file system at where read-only.
bool RemountReadOnly(const wxString& where);
void Unmount(const wxString& where);
// Why nothing can be mounted on this system; empty where a test may try.
const char* NoMounts();

// A named pipe (FIFO) at path; false on Windows, which has none in folders.
bool MakeNamedPipe(const wxString& path);

// The file number of what path leads to; 0 when nothing is there.
std::uint64_t FileNumber(const wxString& path);

// The file held open as a player or a virus scanner holds it, sharing
// reading only: on Windows nothing can then replace or remove it until the
// object goes. Elsewhere an open file is no hindrance, and Holds() is false.
class HeldOpen
{
public:
    explicit HeldOpen(const wxString& path);
    ~HeldOpen();
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;
    bool Holds() const { return handle != nullptr; }

private:
    void* handle = nullptr;
};

// The 8.3 short name Windows gives the path (Wine makes one up for every
// long name); empty elsewhere, or when the path has none.
wxString ShortName(const wxString& path);

// Keeps the files this process writes below a size, a write past it failing
// instead of ending the process, for as long as the object lives. Windows
// has no such limit: Limits() is false there.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(long long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    static bool Limits();

private:
    long long savedLimit = -1;
    void (*savedHandler)(int) = nullptr;
};
