#pragma once

#include <wx/string.h>

// Opening, creating, replacing and asking about the files a run reads and
// writes: the calls whose flags differ between systems.
namespace Platform {

// The file at path opened for reading, not handed on to programs started
// meanwhile: its descriptor, or -1 with errno set. Large files are read
// whole on every system (the offsets are 64 bits).
int OpenForReading(const wxString& path);

// A new file at path, opened for reading and writing, made only when
// nothing stands under that name yet, not even a link: its descriptor, or
// -1 with errno set.
int CreateExclusively(const wxString& path);

// Moves the file at from to the name to in one step, replacing the file
// that stands there, never writing through it. Empty, or why it failed in
// words. On Windows a file another program holds open (a virus scanner,
// a player) is tried again for a few seconds before that counts as failure.
wxString MoveReplacing(const wxString& from, const wxString& to);

// The reason an errno value stands for, in words. (wxSysErrorMsgStr reads
// its number as a system error code, which on Windows is another number.)
wxString ErrorText(int errnoValue);

// What a path leads to, links followed.
enum class PathKind { Missing, File, Folder, Other };
PathKind KindOf(const wxString& path);

// True when the file at path has none of its write permissions set
// (read-only, on Windows), or this program may not write it. The write bits
// count as well because the superuser may write any file, yet a file its
// owner protected is not to be replaced.
bool IsWriteProtected(const wxString& path);

} // namespace Platform
