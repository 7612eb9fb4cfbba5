#include "core/RecorderSets.h"

#include "core/FileListing.h"
#include "files/WavHeader.h"
#include "platform/Platform.h"

#include <wx/dir.h>
#include <wx/filename.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>

namespace {
// A WAV file whose name carries a part number.
struct NumberedFile
{
    wxString name;    // as found in the folder
    wxString setName; // empty for a chunk, whose set is named after its folder
    wxString digits;  // as written, leading zeros kept
    unsigned long long number = 0;
};

// The numbered files of one set, ordered by number.
using Group = std::vector<NumberedFile>;

struct FolderContent
{
    std::vector<wxString> singles;
    std::map<wxString, Group> groups; // by set name, letter case folded
};

bool OnlyDigits(const wxString& text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](wxUniChar c) { return c >= '0' && c <= '9'; });
}

// NAME_N.wav, or N.wav for a chunk; nothing for any other name.
std::optional<NumberedFile> ReadNumber(const wxString& name)
{
    NumberedFile file;
    file.name = name;
    const wxString stem = wxFileName(name).GetName();
    const size_t underscore = stem.rfind('_');
    file.digits = stem;
    if (underscore != wxString::npos) {
        // "_1.wav" names no set.
        if (underscore == 0)
            return std::nullopt;
        file.setName = stem.Left(underscore);
        file.digits = stem.Mid(underscore + 1);
    }
    if (!OnlyDigits(file.digits) || !file.digits.ToULongLong(&file.number, 10))
        return std::nullopt;
    return file;
}

bool IsWav(const wxString& name)
{
    return wxFileName(name).GetExt().Lower() == "wav";
}

wxString Stem(const wxString& name)
{
    return wxFileName(name).GetName();
}

wxString FolderName(const wxString& folder)
{
    const wxArrayString dirs = wxFileName::DirName(folder).GetDirs();
    return dirs.empty() ? wxString() : dirs.Last();
}

FolderContent ReadFolder(const wxString& folder)
{
    FolderContent content;
    for (const wxString& name : ListFiles(folder, "*.wav")) {
        if (const std::optional<NumberedFile> numbered = ReadNumber(name))
            content.groups[numbered->setName.Lower()].push_back(*numbered);
        else
            content.singles.push_back(name);
    }
    for (auto& [key, group] : content.groups) {
        std::sort(group.begin(), group.end(), [](const NumberedFile& a, const NumberedFile& b) {
            return a.number != b.number ? a.number < b.number : a.name < b.name;
        });
    }
    return content;
}

RecordingSet SingleSet(const wxString& folder, const wxString& name, const wxString& setName)
{
    RecordingSet set;
    set.directory = folder;
    set.baseName = setName;
    set.partCount = 1;
    set.namedPath = Platform::JoinPath(folder, name);
    set.partNames = {name};
    return set;
}

// A set of chunks is named after its session folder, even a lone chunk.
wxString SetName(const wxString& folder, const NumberedFile& first)
{
    if (!first.setName.empty())
        return first.setName;
    const wxString name = FolderName(folder);
    return name.empty() ? Stem(first.name) : name;
}

// A lone numbered file is a recording of its own, named as the file is.
wxString LoneName(const wxString& folder, const NumberedFile& file)
{
    return file.setName.empty() ? SetName(folder, file) : Stem(file.name);
}

wxString MissingName(const NumberedFile& before)
{
    const int width = before.digits.StartsWith("0") ? static_cast<int>(before.digits.length()) : 0;
    const wxString digits = wxString::Format("%0*llu", width, before.number + 1);
    const wxString prefix = before.setName.empty() ? wxString() : before.setName + "_";
    return prefix + digits + "." + wxFileName(before.name).GetExt();
}

std::optional<Refusal> CheckNumbering(const wxString& folder, const Group& group)
{
    for (size_t i = 1; i < group.size(); ++i) {
        const NumberedFile& before = group[i - 1];
        const wxString path = Platform::JoinPath(folder, before.name);
        if (group[i].number == before.number)
            return Refusal{Refusal::Kind::NotParts, path,
                           path + " and " + group[i].name + " carry the same part number"};
        if (group[i].number != before.number + 1) {
            const wxString missing = Platform::JoinPath(folder, MissingName(before));
            return Refusal{Refusal::Kind::PartMissing, missing,
                           missing + " is missing: the parts go from " + group.front().name +
                               " to " + group.back().name};
        }
    }
    return std::nullopt;
}

// Samples since midnight at the file's first sample, from its Broadcast WAV
// chunk as the chunks themselves place it (libsndfile passes over a bext
// chunk of a long coding history); 0 when it has none.
std::uint64_t TimeReference(const wxString& path)
{
    // Description, originator, its reference, date and time come first.
    constexpr std::int64_t kAt = 256 + 32 + 32 + 10 + 8;
    const WavLayout layout = ReadWavLayout(path);
    const ChunkPlace* bext = layout.Chunk("bext");
    if (!bext || bext->bytes < kAt + 8)
        return 0;
    ChunkPlace head = *bext;
    head.bytes = kAt + 8;
    const std::string data = ReadChunkData(path, head);
    if (data.size() != static_cast<size_t>(head.bytes))
        return 0;
    std::uint64_t reference = 0;
    for (int byte = 7; byte >= 0; --byte)
        reference = reference << 8 | static_cast<unsigned char>(data[kAt + byte]);
    return reference;
}

// Only equal starts are taken as proof: clocks that wrap at midnight or
// round a file's start would make any stricter test refuse real parts.
std::optional<Refusal> CheckTimeReferences(const RecordingSet& set)
{
    std::map<std::uint64_t, wxString> startedBy;
    for (const wxString& name : set.partNames) {
        const std::uint64_t reference = TimeReference(Platform::JoinPath(set.directory, name));
        if (reference == 0)
            continue;
        const auto [first, added] = startedBy.emplace(reference, name);
        if (added)
            continue;
        const wxString path = Platform::JoinPath(set.directory, first->second);
        return Refusal{Refusal::Kind::NotParts, path,
                       path + " and " + name +
                           wxString::Format(" start at the same moment (time reference %llu): ",
                                            static_cast<unsigned long long>(reference)) +
                           "they are tracks of one take, not parts of one recording"};
    }
    return std::nullopt;
}

Checked<RecordingSet> GroupSet(const wxString& folder, const Group& group)
{
    if (group.size() == 1)
        return SingleSet(folder, group.front().name, LoneName(folder, group.front()));
    if (std::optional<Refusal> refusal = CheckNumbering(folder, group))
        return *refusal;
    RecordingSet set;
    set.directory = folder;
    set.baseName = SetName(folder, group.front());
    set.numbered = true;
    set.partCount = static_cast<int>(group.size());
    set.namedPath = Platform::JoinPath(folder, group.front().name);
    for (const NumberedFile& file : group)
        set.partNames.push_back(file.name);
    if (std::optional<Refusal> refusal = CheckTimeReferences(set))
        return *refusal;
    return set;
}

// A card's file system finds a file under any letter case of its name.
bool Holds(const Group& group, const wxString& name)
{
    return std::any_of(group.begin(), group.end(), [&](const NumberedFile& file) {
        return SameNameIgnoringCase(file.name, name);
    });
}

// The folder made absolute, without a trailing separator unless it is the root.
wxString FolderPath(const wxString& folder)
{
    wxFileName name = wxFileName::DirName(folder);
    name.MakeAbsolute();
    const wxString path = name.GetPath(wxPATH_GET_VOLUME);
    return path.empty() ? Platform::PathSeparator() : path;
}

// A folder of chunks is a session folder: its other WAV files are what
// earlier runs wrote beside the chunks.
const Group* Chunks(const FolderContent& content)
{
    const auto chunks = content.groups.find(wxString());
    return chunks == content.groups.end() ? nullptr : &chunks->second;
}

// The sub-folders that are folders of their own, or those that are links
// to folders.
std::vector<wxString> SubFolders(const wxString& folder, bool links)
{
    std::vector<wxString> names;
    wxDir dir(folder);
    wxString name;
    if (!dir.IsOpened())
        return names;
    for (bool found = dir.GetFirst(&name, wxEmptyString, wxDIR_DIRS); found;
         found = dir.GetNext(&name)) {
        if (Platform::IsLink(Platform::JoinPath(folder, name)) == links)
            names.push_back(name);
    }
    return names;
}

// A set with the name it is listed by in the folder searched.
struct Listed
{
    wxString entry;
    Checked<RecordingSet> set;
};

// Cards keep their sessions a few folders down (card/X_LIVE/4B2C1A05/...);
// deeper than this is no card's layout, and a search that deep would wander
// through a whole disk named by mistake.
constexpr int kSessionDepth = 4;

struct Session
{
    wxString entry; // its path below the folder searched, which lists it
    wxString path;
    Group chunks;
};

struct SessionsFound
{
    std::vector<Session> sessions;
    std::vector<wxString> linked; // session folders that are links, not followed
};

// The session folders below folder, down to kSessionDepth levels. A link
// is never followed, whatever the level: its outputs would go wherever it
// leads. A session folder's own sub-folders are not searched: what lies
// there is no part of the card's layout.
void FindSessions(const wxString& folder, const wxString& entry, int depth, SessionsFound& found)
{
    if (depth > kSessionDepth)
        return;
    for (const wxString& name : SubFolders(folder, true)) {
        const wxString linkPath = Platform::JoinPath(folder, name);
        if (Chunks(ReadFolder(linkPath)))
            found.linked.push_back(linkPath);
    }
    for (const wxString& name : SubFolders(folder, false)) {
        const wxString path = Platform::JoinPath(folder, name);
        const wxString below = entry.empty() ? name : entry + Platform::PathSeparator() + name;
        const FolderContent content = ReadFolder(path);
        if (const Group* chunks = Chunks(content))
            found.sessions.push_back({below, path, *chunks});
        else
            FindSessions(path, below, depth + 1, found);
    }
}

SessionsFound SessionsBelow(const wxString& folder)
{
    SessionsFound found;
    FindSessions(folder, wxString(), 1, found);
    return found;
}
} // namespace

Checked<RecordingSet> RecogniseRecorderSet(const wxString& filePath)
{
    const wxFileName file(filePath);
    if (!IsWav(file.GetFullName()))
        return Refusal{Refusal::Kind::NotWav, filePath, filePath + ": not a .WAV file"};
    const wxString folder = file.GetPath(wxPATH_GET_VOLUME);
    const wxString name = file.GetFullName();
    if (const std::optional<NumberedFile> numbered = ReadNumber(name)) {
        const FolderContent content = ReadFolder(folder);
        const auto group = content.groups.find(numbered->setName.Lower());
        if (group != content.groups.end() && Holds(group->second, name)) {
            Checked<RecordingSet> set = GroupSet(folder, group->second);
            if (set.Ok())
                set.Value().namedPath = filePath;
            return set;
        }
        // Hidden or not a regular file: no siblings are looked for.
        return SingleSet(folder, name, LoneName(folder, *numbered));
    }
    return SingleSet(folder, name, Stem(name));
}

std::vector<Checked<RecordingSet>> FindRecorderSets(const wxString& folder)
{
    const wxString path = FolderPath(folder);
    std::vector<Listed> listed;
    const FolderContent content = ReadFolder(path);
    if (const Group* chunks = Chunks(content)) {
        listed.push_back({chunks->front().name, GroupSet(path, *chunks)});
    } else {
        for (const wxString& name : content.singles)
            listed.push_back({name, SingleSet(path, name, Stem(name))});
        for (const auto& [key, group] : content.groups)
            listed.push_back({group.front().name, GroupSet(path, group)});
    }
    for (const Session& session : SessionsBelow(path).sessions)
        listed.push_back({session.entry, GroupSet(session.path, session.chunks)});
    std::stable_sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
        const int order = a.entry.CmpNoCase(b.entry);
        return order != 0 ? order < 0 : a.entry < b.entry;
    });
    std::vector<Checked<RecordingSet>> sets;
    for (const Listed& one : listed)
        sets.push_back(one.set);
    return sets;
}

std::vector<wxString> LinkedSessionFolders(const wxString& folder)
{
    return SessionsBelow(FolderPath(folder)).linked;
}

bool IsChunkSession(const RecordingSet& set)
{
    if (set.partNames.empty())
        return false;
    const std::optional<NumberedFile> first = ReadNumber(set.partNames.front());
    return first && first->setName.empty();
}
