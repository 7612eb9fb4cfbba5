/*
 * Lists, matches and compares file names for the code that looks for recordings and names outputs.
 * FindFileIgnoringCase goes through ListFiles, so it sees only the files that one lets through.
 */
#include "core/FileListing.h"

#include "platform/Platform.h"

#include <wx/dir.h>
#include <wx/filename.h>

namespace {
bool SameLetter(wxUniChar a, wxUniChar b)
{
    return a == b || wxTolower(a) == wxTolower(b);
}
} // namespace

bool MatchesPattern(const wxString& pattern, const wxString& name)
{
    const std::wstring p = pattern.ToStdWstring();
    const std::wstring n = name.ToStdWstring();
    size_t pi = 0;
    size_t ni = 0;
    // Where the latest "*" stands, and where in the name the text after it was last tried. On a
    // mismatch that star takes one more character: "*_1.wav" against "a_1_1.wav" fails at the
    // second "_", then matches from there.
    size_t starAt = std::wstring::npos;
    size_t resumeAt = 0;
    while (ni < n.size()) {
        if (pi < p.size() && p[pi] == L'*') {
            starAt = pi++;
            resumeAt = ni;
        } else if (pi < p.size() && SameLetter(p[pi], n[ni])) {
            ++pi;
            ++ni;
        } else if (starAt != std::wstring::npos) {
            pi = starAt + 1;
            ni = ++resumeAt;
        } else {
            return false;
        }
    }
    // Stars left over at the end match an empty run.
    while (pi < p.size() && p[pi] == L'*')
        ++pi;
    return pi == p.size();
}

wxArrayString ListFiles(const wxString& folder, const wxString& pattern)
{
    wxArrayString names;
    wxDir dir(folder);
    if (!dir.IsOpened())
        return names;
    wxString name;
    for (bool found = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES); found;
         found = dir.GetNext(&name)) {
        // Only regular files count: not devices, pipes or links to folders.
        if (MatchesPattern(pattern, name) &&
            wxFileName::FileExists(Platform::JoinPath(folder, name)))
            names.Add(name);
    }
    return names;
}

bool SameNameIgnoringCase(const wxString& a, const wxString& b)
{
    return a.CmpNoCase(b) == 0;
}

wxString FindFileIgnoringCase(const wxString& folder, const wxString& name)
{
    // Where names ignore letter case, a file is there under any spelling:
    // the folder's listing tells how it is written.
    if (!Platform::kNamesIgnoreCase && wxFileName::FileExists(Platform::JoinPath(folder, name)))
        return name;
    wxString anyCase;
    for (const wxString& candidate : ListFiles(folder, "*")) {
        if (candidate == name)
            return name;
        // The first other spelling is kept, but the loop goes on: an exact match may still come
        // later.
        if (anyCase.empty() && SameNameIgnoringCase(candidate, name))
            anyCase = candidate;
    }
    return anyCase.empty() ? name : anyCase;
}

std::int64_t BytesOnDisk(const wxArrayString& paths)
{
    std::int64_t bytes = 0;
    for (const wxString& path : paths) {
        const wxULongLong size = wxFileName::GetSize(path);
        // The invalid size marks a file that could not be measured; it is no byte count and would
        // distort the sum.
        if (size != wxInvalidSize)
            bytes += static_cast<std::int64_t>(size.GetValue());
    }
    return bytes;
}

wxString FoldedName(const wxString& name)
{
    return name.Lower();
}

wxString FileNameOf(const wxString& path)
{
    return wxFileName(path).GetFullName();
}
