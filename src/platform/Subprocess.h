#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <functional>

struct ProcessResult
{
    bool started = false; // false when the program could not be started at all
    int exitCode = -1;
    wxString lastErrorLine; // the last non-empty line it wrote to standard error
    wxString errorText;     // all it wrote to standard error
    bool stopped = false;   // ended on request

    bool Succeeded() const { return started && exitCode == 0; }
};

// How a wait for a program passes the time: on the calling thread alone, or
// in the toolkit's wait, which keeps a window's events going.
enum class ProcessWait { Polling, Toolkit };

// Runs a program with these arguments (the first names the program) and waits
// for it to end. The arguments reach the program as they are: no shell, no
// re-splitting of quotes or spaces.
//
// Without stopRequested the toolkit waits for it. With it the wait looks at
// stopRequested and ends the program, within a second, once it says so:
// between polls on the calling thread, or from a timer of the toolkit's wait.
ProcessResult RunProcess(const wxArrayString& arguments,
                         const std::function<bool()>& stopRequested = {},
                         ProcessWait wait = ProcessWait::Polling);

// The path as a program that reads its arguments through the system's ANSI
// code page and opens no path longer than MAX_PATH (SoX on Windows) can
// open it: as it is when every character survives that code page and it is
// short enough, otherwise by the short names of its folders and
// file, which are ASCII. A file not there yet keeps its name, an ASCII one
// such as a temporary file's, in its folder's short path. Elsewhere
// arguments are bytes and the path stays as it is.
wxString NarrowProgramPath(const wxString& path);

// Runs a program, waits for it and gives what it wrote to standard output;
// empty when it could not be started. For short answers such as a version.
wxString ProgramOutput(const wxArrayString& arguments);

// The full path of program when it can be started: a path is checked as it
// stands, a bare name is looked up on the PATH. Empty when it cannot be found.
wxString FindProgram(const wxString& program);

// The command as one would type it into this system's command prompt, each
// argument quoted as needed so that the program gets it back whole: as a
// POSIX shell reads words here, as cmd.exe and the C runtime's parser read
// them on Windows.
wxString CommandLineText(const wxArrayString& arguments);

// The two ways of quoting, for both systems' tests.
wxString PosixQuoted(const wxString& argument);
wxString WindowsQuoted(const wxString& argument);
