/*
 * Carries a profile between its text and the rows of an editor, checks it and writes it to disk.
 * Text is split into rows with the same line parser that reads profiles for a split, and joined
 * again with the comments in place. One pair of checks works on rows and reports row numbers;
 * another works on a file already on disk and reports its lines. Saving checks the profile's name
 * but not its text, so the rows have to be checked beforehand.
 */
#include "core/ProfileRows.h"

#include "core/FileListing.h"
#include "core/Plan.h"
#include "core/Remix.h"
#include "files/AtomicOutput.h"
#include "platform/Platform.h"

#include <wx/convauto.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/textfile.h>
#include <wx/tokenzr.h>

#include <map>
#include <string>

namespace {
// Taken by value because Trim changes the string in place; the caller's row keeps its white space.
wxString Trimmed(wxString text)
{
    return text.Trim(true).Trim(false);
}

Refusal NotRemix(const wxString& channels)
{
    return Refusal(Refusal::Kind::NotRemix, channels, "not a remix specification: " + channels);
}

Refusal WithLine(Refusal refusal, const wxString& profile, int line)
{
    refusal.profile = profile;
    refusal.line = line;
    return refusal;
}

// Output names compared as cards compare them.
std::wstring Folded(const wxString& name)
{
    return FoldedName(name + ".wav").ToStdWstring();
}
} // namespace

wxString ReadProfileText(const wxString& path)
{
    wxTextFile file(path);
    if (!file.Open(wxConvAuto()))
        return wxString();
    wxString text;
    // Indexing leaves out the line break, so any style of break comes out as "\n", and the last
    // line gains one even if the file had none.
    for (size_t line = 0; line < file.GetLineCount(); ++line)
        text += file[line] + "\n";
    return text;
}

ProfileRows RowsOfProfile(const wxString& text)
{
    ProfileRows profile;
    wxString comments;
    // Empty tokens are kept, so blank lines count as comment lines and survive a save.
    wxStringTokenizer lines(text, "\n", wxTOKEN_RET_EMPTY_ALL);
    int number = 0;
    while (lines.HasMoreTokens()) {
        wxString line = lines.GetNextToken();
        // Entries lose a carriage return to the parser's trimming anyway, but a comment line would
        // carry it into the saved text.
        if (line.EndsWith("\r"))
            line.RemoveLast();
        // The text's own last line break leaves nothing after it.
        if (!lines.HasMoreTokens() && line.empty())
            break;
        const std::optional<ProfileEntry> entry = ParseProfileLine(line, ++number);
        if (!entry) {
            comments += line + "\n";
            continue;
        }
        // "# drums", "Kick, 1", "# end" gives one row, Kick, with "# drums" as its comments; "#
        // end" finds no row after it and becomes the trailing comments.
        profile.rows.push_back({entry->outputName, entry->remixSpec, comments});
        comments.clear();
    }
    profile.trailingComments = comments;
    return profile;
}

bool IsBlankRow(const ProfileRow& row)
{
    return Trimmed(row.name).empty() && Trimmed(row.channels).empty();
}

wxString ProfileTextOf(const ProfileRows& profile)
{
    wxString text;
    for (const ProfileRow& row : profile.rows) {
        // Written before the blank test: a blank row loses its own line, but the comments above it
        // stay in the profile.
        text += row.comments;
        if (!IsBlankRow(row))
            text += Trimmed(row.name) + ", " + Trimmed(row.channels) + "\n";
    }
    return text + profile.trailingComments;
}

std::optional<Refusal> CheckRow(const ProfileRow& row, const wxString& recording,
                                int recordingChannels)
{
    const wxString name = Trimmed(row.name);
    const wxString channels = Trimmed(row.channels);
    // The commas are tested before anything else because the reader would drop text without
    // complaint: "Kick, 1,3" reads back as the name Kick with channel 3 alone.
    if (name.Contains(","))
        return Refusal(Refusal::Kind::NotPlainName, name,
                       "a profile line takes its name up to the first comma: " + name);
    if (channels.Contains(","))
        return Refusal(Refusal::Kind::NotRemix, channels,
                       "a profile line takes its channels after the last comma; use a range "
                       "(3-5): " +
                           channels);
    if (name.empty() || !Platform::IsPlainFileName(name) || name.StartsWith("."))
        return NotPlainName(name);
    if (!IsRemixSpecification(channels))
        return NotRemix(channels);
    // What the profile reader takes back from the line must be the row.
    const std::optional<ProfileEntry> read = ParseProfileLine(name + ", " + channels, 1);
    if (!read || read->outputName != name || read->remixSpec != channels)
        return NotRemix(channels);
    // A channel count of 0 means no recording is known, and the test is skipped. With 8 channels,
    // a row whose highest channel is 9 is refused.
    const int highest = HighestChannelNamed(channels);
    if (recordingChannels > 0 && highest > recordingChannels)
        return Refusal(Refusal::Kind::ChannelMissing, name,
                       wxString::Format("%s has %d channels, but %s (%s) takes channel %d",
                                        recording, recordingChannels, name, channels, highest));
    return std::nullopt;
}

std::optional<Refusal> CheckRows(const std::vector<ProfileRow>& rows)
{
    std::map<std::wstring, size_t> writers;
    bool any = false;
    for (size_t index = 0; index < rows.size(); ++index) {
        const ProfileRow& row = rows[index];
        if (IsBlankRow(row))
            continue;
        any = true;
        // Blank rows are skipped but still counted, so the number matches the row's place in the
        // editor: Kick, a blank row and kick are reported as rows 1 and 3.
        const int number = static_cast<int>(index) + 1;
        // Called without a recording, so channels beyond what a recording holds are not noticed
        // here.
        if (std::optional<Refusal> refusal = CheckRow(row))
            return WithLine(*refusal, wxString(), number);
        const wxString name = Trimmed(row.name);
        // When the key is already there, emplace changes nothing and found points to the earlier
        // row, which the message names first.
        const auto [found, added] = writers.emplace(Folded(name), index);
        if (!added)
            return WithLine(Refusal(Refusal::Kind::SameOutput, name,
                                    wxString::Format("rows %zu and %d both write %s.wav",
                                                     found->second + 1, number, name)),
                            wxString(), number);
    }
    if (!any)
        return Refusal(Refusal::Kind::NoEntries, wxString(),
                       "no entries: no row holds a name and channels");
    return std::nullopt;
}

std::optional<Refusal> CheckProfileFile(const wxString& path)
{
    const Checked<Profile> read = ReadProfileEntries(path);
    if (!read.Ok())
        return Refusal(Refusal::Kind::ProfileUnreadable, path,
                       "cannot read the profile file " + path);
    const Profile& profile = read.Value();
    const wxString& file = profile.fileName;
    if (profile.entries.empty()) {
        Refusal refusal(Refusal::Kind::NoEntries, file,
                        file + ": no entries: no line holds a name, a comma and remix arguments");
        refusal.profile = file;
        return refusal;
    }
    // The pointers lead into the entries held by read, which must outlive this map and stay
    // unchanged while it is in use.
    std::map<std::wstring, const ProfileEntry*> writers;
    for (const ProfileEntry& entry : profile.entries) {
        // As the command line reads it: white space before the name dropped.
        wxString name = entry.outputName;
        // White space after the name is already gone, since the line parser leaves it out of its
        // capture.
        name.Trim(false);
        if (!Platform::IsPlainFileName(name) || name.empty() || name.StartsWith("."))
            return WithLine(NotPlainName(name), file, entry.line);
        if (!IsRemixSpecification(entry.remixSpec))
            return WithLine(NotRemix(entry.remixSpec), file, entry.line);
        const auto [found, added] = writers.emplace(Folded(name), &entry);
        if (!added) {
            // Two lines are at fault and the text names both, so the refusal's single line field
            // is left alone.
            Refusal refusal(Refusal::Kind::SameOutput, name,
                            wxString::Format("%s:%d and %s:%d both write %s.wav", file,
                                             found->second->line, file, entry.line, name));
            refusal.profile = file;
            return refusal;
        }
    }
    return std::nullopt;
}

std::optional<Refusal> CheckProfileName(const wxString& name)
{
    // Outer white space is refused rather than trimmed, so the name passed in is exactly the one
    // the file gets. The extension is added before the plain name test because the whole file name
    // has to pass it.
    if (Trimmed(name) != name || name.empty() || name.StartsWith(".") ||
        !Platform::IsPlainFileName(name + ".txt"))
        return Refusal(Refusal::Kind::NotPlainName, name,
                       "not a plain file name for a profile: " + name);
    return std::nullopt;
}

std::optional<Refusal> SaveProfile(const wxString& folder, const wxString& name,
                                   const wxString& text)
{
    if (std::optional<Refusal> refusal = CheckProfileName(name))
        return refusal;
    // The full flag makes missing parent folders as well.
    if (!wxFileName::DirExists(folder) &&
        !wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL))
        return Refusal(Refusal::Kind::OutputUnwritable, folder, "cannot make the folder " + folder);
    const wxString path = Platform::JoinPath(folder, name + ".txt");
    const auto failed = [&](const wxString& why) {
        return Refusal(Refusal::Kind::OutputUnwritable, path,
                       "cannot save the profile " + path + ": " + why);
    };
    AtomicOutput output(path);
    if (const Problem created = output.Create())
        return failed(created.Text());
    // Encoded once into a buffer that outlives the write; its length counts bytes, which for text
    // beyond ASCII is more than the number of characters.
    const wxScopedCharBuffer bytes = text.utf8_str();
    {
        wxFile file(output.Descriptor());
        const bool written = file.Write(bytes.data(), bytes.length()) == bytes.length();
        // The descriptor belongs to output. Without detaching, wxFile would close it at the end of
        // this block, before the move. It comes ahead of the early return so that a failed write
        // leaves the descriptor with output too.
        file.Detach();
        if (!written)
            return failed("the disk took only part of it");
    }
    // Reached after a complete write alone; a short one has returned above, so a partial text
    // never takes the place of an earlier profile.
    if (const Problem moved = output.MoveIntoPlace())
        return failed(moved.Text());
    return std::nullopt;
}
