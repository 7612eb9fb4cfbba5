/*
 * Writes an output under a random hidden name in its final folder and gives it the final name only
 * once it is finished. Create opens the temporary file, and MoveIntoPlace closes and renames it.
 * Until that rename succeeds, the destructor removes the temporary file, so a failed write leaves
 * an existing output untouched. RemoveUnfinishedFiles clears temporary files whose destructor
 * never ran, knowing them by the shape of their names.
 */
#include "files/AtomicOutput.h"

#include "platform/FileAccess.h"
#include "platform/Platform.h"
#include "files/RegexHelpers.h"

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <cerrno>
#include <random>

namespace {
wxString NameOf(const wxString& path)
{
    return wxFileName(path).GetFullName();
}

// The suffixes temporary files get: the engine's own, SoX's, which tells
// the type it writes by the name, and that of a folder's probe, which is
// not taken for a run's file.
const char* const kProbeSuffix = ".probe";
// Must keep in step with RandomTempName: .drelmark-a1B2c3.wav matches, while .drelmark-notes.wav,
// with five letters, does not and is left alone.
const char* const kTempPattern = "^\\.drelmark-[A-Za-z0-9]{6}\\.(tmp|wav|probe)$";

// Short, so that a final name near the file system's limit still works;
// random, so that a name planted in advance is hardly ever hit.
wxString RandomTempName(const wxString& suffix)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    // Both bounds are inclusive and sizeof counts the closing null: 62 characters give 63 - 2 =
    // 61, the last index.
    std::uniform_int_distribution<int> pick(0, sizeof(letters) - 2);
    wxString name = ".drelmark-";
    for (int i = 0; i < 6; ++i)
        name += letters[pick(random)];
    return name + suffix;
}
} // namespace

OutputPathProblem CheckOutputPath(const wxString& path)
{
    switch (Platform::KindOf(path)) {
    case Platform::PathKind::Missing:
        return OutputPathProblem::None;
    case Platform::PathKind::Folder:
        return OutputPathProblem::Folder;
    case Platform::PathKind::Other:
        return OutputPathProblem::NotAFile;
    case Platform::PathKind::File:
        break;
    }
    if (Platform::IsWriteProtected(path))
        return OutputPathProblem::WriteProtected;
    return OutputPathProblem::None;
}

wxString OutputPathRefusal(const wxString& path, OutputPathProblem problem)
{
    switch (problem) {
    case OutputPathProblem::None:
        break;
    case OutputPathProblem::WriteProtected:
        return NameOf(path) + " is write-protected; it is not replaced";
    case OutputPathProblem::Folder:
        return NameOf(path) + " is a folder, not a file to write";
    case OutputPathProblem::NotAFile:
        return NameOf(path) + " is a pipe or device, not a file to write";
    }
    return wxString();
}

int TryCreatingFileIn(const wxString& folder)
{
    // Starting from EEXIST lets the loop begin; after that only a name already taken is tried
    // again, and any other error ends it at once.
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        const wxString path = Platform::JoinPath(folder, RandomTempName(kProbeSuffix));
        const int descriptor = Platform::CreateExclusively(path);
        if (descriptor >= 0) {
            wxClose(descriptor);
            wxRemoveFile(path);
            return 0;
        }
        error = errno;
    }
    return error;
}

wxString RemoveUnfinishedFiles(const wxString& folder)
{
    wxLogNull quiet;
    // Names are gathered first and removed afterwards, so the folder does not change while it is
    // being listed.
    wxArrayString names;
    wxDir dir(folder);
    wxString name;
    // The names start with a dot, so hidden files must be asked for; the wildcard is wider than
    // kTempPattern, which decides.
    for (bool found =
             dir.IsOpened() && dir.GetFirst(&name, ".drelmark-*", wxDIR_FILES | wxDIR_HIDDEN);
         found; found = dir.GetNext(&name)) {
        if (RegexMatches(kTempPattern, name))
            names.Add(name);
    }
    int removed = 0;
    for (const wxString& found : names) {
        const wxString path = Platform::JoinPath(folder, found);
        // A link or a folder of that name was planted, not left by a run.
        if (wxFileName::Exists(path, wxFILE_EXISTS_REGULAR | wxFILE_EXISTS_NO_FOLLOW) &&
            wxRemoveFile(path))
            ++removed;
    }
    if (removed == 0)
        return wxString();
    return wxString::Format("removed %d unfinished file(s) a stopped run left in %s", removed,
                            folder);
}

AtomicOutput::~AtomicOutput()
{
    // Closed before it is removed, as some systems refuse to delete an open file. After a
    // successful MoveIntoPlace neither step applies.
    if (descriptor >= 0)
        wxClose(descriptor);
    if (!tempPath.empty())
        wxRemoveFile(tempPath);
}

Problem AtomicOutput::Create()
{
    // The same folder as the final file, so that the rename stays within one file system.
    const wxString folder = wxFileName(finalPath).GetPath(wxPATH_GET_VOLUME);
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        const wxString path = Platform::JoinPath(folder, RandomTempName(tempSuffix));
        descriptor = Platform::CreateExclusively(path);
        if (descriptor >= 0) {
            // Set only once the file exists, so the destructor never removes a file that this
            // object did not create.
            tempPath = path;
            return {};
        }
        error = errno;
    }
    return "cannot create a temporary file for " + NameOf(finalPath) + ": " +
           wxSysErrorMsgStr(error);
}

std::int64_t AtomicOutput::Position() const
{
    if (descriptor < 0)
        return -1;
    const wxFileOffset position = wxTell(descriptor);
    return position == wxInvalidOffset ? -1 : static_cast<std::int64_t>(position);
}

Problem AtomicOutput::MoveIntoPlace()
{
    const int closed = wxClose(descriptor);
    // Read straight after the close, before another call can overwrite it.
    const int error = errno;
    // Cleared even when closing failed, so that the destructor does not close the same number
    // again.
    descriptor = -1;
    if (closed != 0)
        return "cannot finish " + NameOf(finalPath) + ": " + wxSysErrorMsgStr(error);
    // Asked again here because the file at the final path may have changed during writing.
    const OutputPathProblem problem = CheckOutputPath(finalPath);
    if (problem == OutputPathProblem::WriteProtected)
        return OutputPathRefusal(finalPath, problem);
    if (const int renameError = Platform::MoveReplacing(tempPath, finalPath))
        return "cannot rename the finished " + NameOf(finalPath) +
               " into place: " + wxSysErrorMsgStr(renameError);
    // The temporary name is gone now; on the failures above it stays set for the destructor to
    // remove.
    tempPath.clear();
    return {};
}
