#pragma once

#include <wx/string.h>

// An output written under a hidden name beside its final one and renamed
// into place once complete, so that no reader ever finds it half-written.
// The temporary file goes with the object unless it was moved into place.
class AtomicOutput
{
public:
    explicit AtomicOutput(const wxString& path) : finalPath(path) {}
    ~AtomicOutput();
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    const wxString& FinalPath() const { return finalPath; }

    // A name beside the final one that no file has yet; the file made under
    // it is this object's.
    const wxString& TakeTempPath();
    // No file was made under the temporary name.
    void DropTempPath() { tempPath.clear(); }

    // Empty unless the rename failed.
    wxString MoveIntoPlace();

private:
    wxString finalPath;
    wxString tempPath;
};
