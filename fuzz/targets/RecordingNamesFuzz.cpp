// The names of a card's files: each recognised as a set (numbered parts, a
// session folder of chunks, a single file) or refused by name with its
// reason; a set's parts are files of its folder, the file asked about among
// them, and each file is in one set at most.
//
// Input: one file per line, "NAME" or "FOLDER/NAME" (a session folder one
// level down), a tab and a number after it giving the file a broadcast
// chunk with that time reference.
#include "FuzzSupport.h"

#include "core/RecorderSets.h"
#include "core/RecordingSet.h"
#include "platform/Platform.h"

#include <wx/filename.h>
#include <wx/tokenzr.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace {
void Append(std::string& bytes, std::uint64_t number, int size)
{
    for (int i = 0; i < size; ++i)
        bytes += static_cast<char>(number >> (8 * i) & 0xFF);
}

// A WAV file of one 16-bit frame, with a broadcast chunk when the time
// reference is not 0.
std::string Wav(std::uint64_t timeReference)
{
    std::string body = "WAVEfmt ";
    Append(body, 16, 4);
    Append(body, 1, 2);
    Append(body, 1, 2);
    Append(body, 48000, 4);
    Append(body, 96000, 4);
    Append(body, 2, 2);
    Append(body, 16, 2);
    if (timeReference != 0) {
        std::string bext(602, '\0');
        for (int i = 0; i < 8; ++i)
            bext[338 + i] = static_cast<char>(timeReference >> (8 * i) & 0xFF);
        body += "bext";
        Append(body, bext.size(), 4);
        body += bext;
    }
    body += "data";
    Append(body, 2, 4);
    Append(body, 0x1234, 2);
    std::string file = "RIFF";
    Append(file, body.size(), 4);
    return file + body;
}

bool PlainName(const std::string& name)
{
    return !name.empty() && name.size() <= 100 && name != "." && name != ".." &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos &&
           !wxString::FromUTF8(name).empty();
}

bool IsWavName(const wxString& name)
{
    return wxFileName(name).GetExt().Lower() == "wav";
}

void RequireSet(const RecordingSet& set, const wxString& folder, const std::set<wxString>& names)
{
    FUZZ_REQUIRE(set.directory == folder);
    FUZZ_REQUIRE(set.partCount >= 1 && static_cast<size_t>(set.partCount) == set.partNames.size());
    for (const wxString& part : set.partNames)
        FUZZ_REQUIRE(names.count(part) == 1);
}

void RequireRefusal(const Refusal& refusal)
{
    FUZZ_REQUIRE(refusal.kind == Refusal::Kind::NotParts ||
                 refusal.kind == Refusal::Kind::PartMissing);
    FUZZ_REQUIRE(!refusal.subject.empty() && refusal.message.Contains(refusal.subject));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const wxString root = FuzzFolder();
    // The files of each folder made, by the folder's path.
    std::map<wxString, std::set<wxString>> folders;
    folders[root];
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t files = 0;
    for (size_t start = 0; start < input.size() && files < 64;) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = input.size();
        std::string line = input.substr(start, end - start);
        start = end + 1;
        std::uint64_t reference = 0;
        const size_t tab = line.find('\t');
        if (tab != std::string::npos) {
            reference = std::strtoull(line.c_str() + tab + 1, nullptr, 10);
            line.erase(tab);
        }
        std::string folder;
        const size_t slash = line.find('/');
        if (slash != std::string::npos) {
            folder = line.substr(0, slash);
            line.erase(0, slash + 1);
            if (!PlainName(folder))
                continue;
        }
        if (!PlainName(line))
            continue;
        const wxString folderPath =
            folder.empty() ? root : Platform::JoinPath(root, wxString::FromUTF8(folder));
        std::error_code error;
        std::filesystem::create_directory(std::string(folderPath.utf8_str()), error);
        if (!std::filesystem::is_directory(std::string(folderPath.utf8_str())))
            continue;
        const wxString name = wxString::FromUTF8(line);
        // A name that is a folder already writes no file.
        FuzzFile(wxString::FromUTF8(folder.empty() ? line : folder + "/" + line), Wav(reference));
        if (std::filesystem::is_regular_file(
                std::string(Platform::JoinPath(folderPath, name).utf8_str())))
            folders[folderPath].insert(name);
        ++files;
    }

    for (const auto& [folder, names] : folders) {
        for (const wxString& name : names) {
            const wxString path = Platform::JoinPath(folder, name);
            const Checked<RecordingSet> set = RecogniseRecorderSet(path);
            if (!IsWavName(name)) {
                FUZZ_REQUIRE(!set.Ok() && set.Why().kind == Refusal::Kind::NotWav);
                continue;
            }
            if (!set.Ok()) {
                RequireRefusal(set.Why());
                continue;
            }
            RequireSet(set.Value(), folder, names);
            FUZZ_REQUIRE(set.Value().namedPath == path);
            bool named = false;
            for (const wxString& part : set.Value().partNames)
                named = named || part == name;
            FUZZ_REQUIRE(named || name.StartsWith("."));

            const Checked<RecordingSet> dropped = RecogniseSet(path);
            FUZZ_REQUIRE(dropped.Ok());
            FUZZ_REQUIRE(dropped.Value().partNames.size() ==
                         static_cast<size_t>(dropped.Value().partCount));
        }
    }

    // Every set of the card, each file in one of them at most, each set the
    // one its files are recognised in.
    std::set<wxString> taken;
    for (const Checked<RecordingSet>& set : FindRecorderSets(root)) {
        if (!set.Ok()) {
            RequireRefusal(set.Why());
            continue;
        }
        const RecordingSet& found = set.Value();
        FUZZ_REQUIRE(folders.count(found.directory) == 1);
        RequireSet(found, found.directory, folders[found.directory]);
        for (const wxString& part : found.partNames) {
            FUZZ_REQUIRE(taken.insert(Platform::JoinPath(found.directory, part)).second);
            const Checked<RecordingSet> alone =
                RecogniseRecorderSet(Platform::JoinPath(found.directory, part));
            FUZZ_REQUIRE(alone.Ok() && alone.Value().partNames == found.partNames);
        }
    }
    return 0;
}
