#include "core/Profile.h"

#include "platform/Platform.h"
#include "core/ProfileCatalogue.h"
#include "files/RegexHelpers.h"
#include "core/Remix.h"

#include <wx/convauto.h>
#include <wx/filename.h>
#include <wx/textfile.h>
#include <wx/tokenzr.h>

namespace {
// wxConvAuto passes UTF-32 values that are no character (surrogates, or
// past U+10FFFF), on which the regular expressions below fail with an
// error of their own, a message box in the window: such a file is as
// undecodable as one wxTextFile refuses.
bool HoldsOnlyCharacters(const wxTextFile& file)
{
    constexpr wxUint32 kHighFirst = 0xD800, kLowFirst = 0xDC00, kLowLast = 0xDFFF;
    for (size_t index = 0; index < file.GetLineCount(); ++index) {
        // By length: a line may hold NULs, and what follows them counts too.
        const wxString& line = file[index];
        const wchar_t* units = line.wc_str();
        for (size_t at = 0; at < line.length(); ++at) {
            const auto code = static_cast<wxUint32>(units[at]);
            if (code > 0x10FFFF)
                return false;
            if (code < kHighFirst || code > kLowLast)
                continue;
            // Where a wchar_t holds 16 bits (Windows), a character past the
            // first plane is a high surrogate and a low one; anywhere else a
            // surrogate is no character.
            const wxUint32 next = at + 1 < line.length() ? units[at + 1] : 0;
            if (sizeof(wchar_t) > 2 || code >= kLowFirst || next < kLowFirst || next > kLowLast)
                return false;
            ++at;
        }
    }
    return true;
}
} // namespace

std::optional<ProfileEntry> ParseProfileLine(const wxString& line, int number)
{
    if (!RegexMatches(".+,.+", line))
        return std::nullopt;
    return ProfileEntry{RegexCapture("(.*?)\\s*,.*", line),
                        RegexCapture("^.*,\\s*(.+?)\\s*$", line), number};
}

Checked<Profile> ReadProfileEntries(const wxString& path)
{
    wxTextFile file(path);
    if (!file.Open(wxConvAuto()) || !HoldsOnlyCharacters(file))
        return Refusal{Refusal::Kind::ProfileUnreadable, path, "couldn't open profile file"};
    Profile profile;
    profile.fileName = wxFileName(path).GetFullName();
    for (size_t index = 0; index < file.GetLineCount(); ++index) {
        const wxString& line = file[index];
        if (std::optional<ProfileEntry> entry = ParseProfileLine(line, static_cast<int>(index) + 1))
            profile.entries.push_back(*entry);
        else if (!line.Contains(",") && LooksLikeEntry(line))
            profile.lookAlikes.push_back({static_cast<int>(index) + 1, line});
    }
    return profile;
}

namespace {
// Words that make a line a sentence rather than a name, in the notes people
// write above their entries.
bool IsSentenceWord(const wxString& word)
{
    static const char* const kWords[] = {"on",  "in",   "at",    "and",    "or",      "to",
                                         "the", "a",    "an",    "of",     "with",    "from",
                                         "for", "is",   "input", "inputs", "channel", "channels",
                                         "ch",  "take", "set",   "track",  "tracks",  "version"};
    const wxString lower = word.Lower();
    for (const char* sentenceWord : kWords) {
        if (lower == sentenceWord)
            return true;
    }
    return false;
}

// A name of a few words with a letter in it, none of them a sentence's.
bool LooksLikeName(const wxArrayString& words)
{
    constexpr size_t kMostNameWords = 3;
    if (words.empty() || words.size() > kMostNameWords)
        return false;
    bool letter = false;
    for (const wxString& word : words) {
        if (IsSentenceWord(word))
            return false;
        for (const wxUniChar c : word)
            letter = letter || wxIsalpha(c);
    }
    return letter;
}
} // namespace

bool LooksLikeEntry(const wxString& line)
{
    // Marked as a comment: meant as one, as --make-profile writes them.
    if (line.Strip(wxString::leading).StartsWith("#"))
        return false;
    // A semicolon or a tab between a name and remix arguments.
    for (const char* separator : {";", "\t"}) {
        const wxString pattern = wxString("^\\s*([^;\t]*[^;\t\\s])\\s*") + separator + "(.+)$";
        if (!RegexMatches(pattern, line))
            continue;
        const wxString channels =
            RegexCapture(wxString("^[^") + separator + "]*" + separator + "(.+)$", line);
        if (IsRemixSpecification(channels))
            return true;
    }
    // A short name, then blanks, then remix arguments: the longest tail of
    // words that remix takes, after a name it leaves.
    const wxArrayString words = RemixWords(line);
    for (size_t first = 1; first < words.size(); ++first) {
        wxString tail;
        for (size_t i = first; i < words.size(); ++i)
            tail += (tail.empty() ? "" : " ") + words[i];
        if (!IsRemixSpecification(tail))
            continue;
        wxArrayString name;
        for (size_t i = 0; i < first; ++i)
            name.Add(words[i]);
        return LooksLikeName(name);
    }
    return false;
}

wxString LookAlikeWarning(const wxString& profileFileName, const EntryLookAlike& line)
{
    wxString text = line.text;
    text.Trim().Trim(false);
    text.Replace("\t", " ");
    return wxString::Format("%s:%d: looks like an entry, but without a comma it is a note: %s",
                            profileFileName, line.line, text);
}

bool ReadProfile(const wxString& profilesDirectory, const wxString& profileName,
                 wxArrayString& outputNames, wxArrayString& remixSpecs)
{
    const wxString fileName = ProfileFileName(profilesDirectory, profileName);
    const Checked<Profile> profile =
        ReadProfileEntries(Platform::JoinPath(profilesDirectory, fileName));
    if (!profile.Ok())
        return false;
    for (const ProfileEntry& entry : profile.Value().entries) {
        outputNames.Add(entry.outputName);
        remixSpecs.Add(entry.remixSpec);
    }
    return true;
}

wxArrayString RemixWords(const wxString& remixSpec)
{
    return wxStringTokenize(remixSpec, " \t\r\n\v\f", wxTOKEN_STRTOK);
}

bool IsRemixSpecification(const wxString& remixSpec)
{
    return ParseRemix(remixSpec).Ok();
}
