/*
 * Lists the text files of one or two folders as profile names, and turns a chosen name back into a
 * path. Both directions go through the same file pattern, so a listed name leads back to a file.
 * Names are compared with their letter case, the extension without it.
 */
#include "core/ProfileCatalogue.h"

#include "core/FileListing.h"
#include "platform/Platform.h"

#include <algorithm>
#include <string>

namespace {
const wxString kProfilePattern = "*.txt";

std::u16string ToUtf16(const wxString& text)
{
    std::u16string units;
    for (wxUniChar c : text) {
        const char32_t code = c.GetValue();
        if (code >= 0x10000) {
            // Above U+FFFF a character becomes a surrogate pair: U+1F600 less 0x10000 is 0xF600,
            // which gives 0xD83D and 0xDE00. It therefore sorts before U+FF01, unlike in code
            // point order.
            units.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(code));
        }
    }
    return units;
}

wxString ProfileName(const wxString& fileName)
{
    // Needs a name the pattern matched: with fewer than four characters the unsigned length would
    // wrap round.
    return fileName.Left(fileName.length() - 4);
}
} // namespace

int CompareUtf16(const wxString& a, const wxString& b)
{
    return ToUtf16(a).compare(ToUtf16(b));
}

wxArrayString ScanProfiles(const wxString& folder)
{
    wxArrayString names;
    for (const wxString& fileName : ListFiles(folder, kProfilePattern))
        names.Add(ProfileName(fileName));
    std::sort(names.begin(), names.end(),
              [](const wxString& a, const wxString& b) { return CompareUtf16(a, b) < 0; });
    return names;
}

wxString ProfileFileName(const wxString& folder, const wxString& name)
{
    const wxString exact = name + ".txt";
    const wxArrayString files = ListFiles(folder, kProfilePattern);
    // Where letter case counts, Band.txt and Band.TXT can stand side by side; the exact spelling
    // wins, then the first one listed.
    if (files.Index(exact, true) != wxNOT_FOUND)
        return exact;
    for (const wxString& fileName : files) {
        if (ProfileName(fileName) == name)
            return fileName;
    }
    return exact;
}

wxArrayString ScanProfiles(const wxString& programFolder, const wxString& userFolder)
{
    wxArrayString names = ScanProfiles(programFolder);
    const wxArrayString shipped = names;
    for (const wxString& name : ScanProfiles(userFolder)) {
        if (shipped.Index(name, true) == wxNOT_FOUND)
            names.Add(name);
    }
    return names;
}

wxString ProfilePath(const wxString& programFolder, const wxString& userFolder,
                     const wxString& name)
{
    const bool own =
        !userFolder.empty() && ScanProfiles(userFolder).Index(name, true) != wxNOT_FOUND;
    // A name found in neither folder gives a path in the program's folder, which need not exist.
    const wxString& folder = own ? userFolder : programFolder;
    return Platform::JoinPath(folder, ProfileFileName(folder, name));
}
