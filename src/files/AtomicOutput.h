#pragma once

#include "files/Problem.h"

#include <wx/string.h>

#include <cstdint>

// What keeps an output from being written under its final name.
enum class OutputPathProblem {
    None,           // nothing there yet, or a file that may be replaced
    WriteProtected, // a file its owner keeps from being written
    Folder,
    NotAFile, // a pipe, a device or the like
};

// Looks at what the final name of an output stands for now, following links.
OutputPathProblem CheckOutputPath(const wxString& path);

// The refusal in words, naming the file; empty for None.
wxString OutputPathRefusal(const wxString& path, OutputPathProblem problem);

// Creates a file under a temporary name in folder, as a run would, and
// removes it again: 0 when that worked, the reason (an errno value) when not.
// Mode bits alone would not tell: the superuser writes where they forbid it,
// and nobody writes on a file system mounted read-only.
[[nodiscard]] int TryCreatingFileIn(const wxString& folder);

// Removes what a run that was killed left in folder: the regular files
// under the temporary names AtomicOutput makes there, nothing else. Only
// for a run that holds the folder, so that no other run is writing them.
// Gives the log line saying so; empty when there was none.
wxString RemoveUnfinishedFiles(const wxString& folder);

// An output written under a short hidden name of its own beside its final
// one and renamed into place once complete, so that no reader ever finds it
// half-written. The temporary file goes with the object unless it was moved
// into place.
class AtomicOutput
{
public:
    // The temporary name ends in suffix: SoX tells the type it writes by it.
    explicit AtomicOutput(const wxString& path, const wxString& suffix = ".tmp")
        : finalPath(path), tempSuffix(suffix)
    {
    }
    ~AtomicOutput();
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    const wxString& FinalPath() const { return finalPath; }
    const wxString& TempPath() const { return tempPath; }

    // Creates the temporary file under a name no file or link had.
    Problem Create();
    // The temporary file's descriptor, open for writing and reading until
    // MoveIntoPlace.
    int Descriptor() const { return descriptor; }
    // Where the next write to the temporary file goes; -1 when it cannot be
    // told.
    std::int64_t Position() const;

    // Closes the temporary file and renames it over the final name, unless
    // that name became write-protected meanwhile.
    Problem MoveIntoPlace();

private:
    wxString finalPath;
    wxString tempSuffix;
    wxString tempPath;
    int descriptor = -1;
};
