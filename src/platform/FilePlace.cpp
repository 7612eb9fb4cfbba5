#include "platform/FilePlace.h"

#include <wx/filefn.h>
#include <wx/filename.h>

namespace {
std::wstring IdentityKey(const Platform::FileIdentity& identity)
{
    return wxString::Format("%llx:%llx", static_cast<unsigned long long>(identity.device),
                            static_cast<unsigned long long>(identity.index))
        .ToStdWstring();
}

// Made absolute by putting the current folder in front, without taking ".."
// away by the letters: after a link, ".." leads above where the link leads.
wxFileName AbsoluteFolder(const wxString& folder)
{
    wxFileName name = wxFileName::DirName(folder.empty() ? wxString(".") : folder);
    if (!name.IsAbsolute())
        name = wxFileName::DirName(Platform::JoinPath(wxGetCwd(), folder));
    return name;
}

wxString PathOf(const wxFileName& folder)
{
    return folder.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR);
}

// The place of a file name in folder.
std::wstring NameKey(const wxString& path)
{
    const wxFileName name(path);
    return FolderKey(name.GetPath(wxPATH_GET_VOLUME)) + L"/" +
           name.GetFullName().Lower().ToStdWstring();
}

// NameKey, remembering the key of each folder met.
std::wstring NameKey(const wxString& path, std::unordered_map<std::wstring, std::wstring>& folders)
{
    const wxFileName name(path);
    const wxString folder = name.GetPath(wxPATH_GET_VOLUME);
    auto found = folders.find(folder.ToStdWstring());
    if (found == folders.end())
        found = folders.emplace(folder.ToStdWstring(), FolderKey(folder)).first;
    return found->second + L"/" + name.GetFullName().Lower().ToStdWstring();
}
} // namespace

FilePlace FilePlace::NamesOnly() const
{
    FilePlace place = *this;
    place.file.reset();
    return place;
}

std::vector<std::wstring> FilePlace::Keys() const
{
    std::vector<std::wstring> keys = names;
    if (file)
        keys.push_back(L"file " + IdentityKey(*file));
    return keys;
}

std::wstring FolderKey(const wxString& folder)
{
    wxFileName existing = AbsoluteFolder(folder);
    std::optional<Platform::FileIdentity> identity;
    wxArrayString below; // not made yet, outermost first
    while (!(identity = Platform::IdentityOf(PathOf(existing))) && existing.GetDirCount() > 0) {
        below.Insert(existing.GetDirs().Last(), 0);
        existing.RemoveLastDir();
    }
    // A folder not made yet is no link, so ".." below it goes back by the
    // letters, as making the folders would; what it leads to may be there.
    wxArrayString kept;
    bool shortened = false;
    for (const wxString& name : below) {
        if (name == "." || name == "..") {
            shortened = true;
            if (name == ".." && !kept.empty())
                kept.RemoveAt(kept.size() - 1);
            continue;
        }
        kept.Add(name);
    }
    if (shortened) {
        for (const wxString& name : kept)
            existing.AppendDir(name);
        return FolderKey(PathOf(existing));
    }
    // No folder of the path is there (a drive unplugged): its letters are all
    // there is to go by.
    std::wstring key =
        identity ? IdentityKey(*identity) : L"?" + PathOf(existing).Lower().ToStdWstring();
    for (const wxString& name : kept)
        key += L"/" + name.Lower().ToStdWstring();
    return key;
}

FilePlace NamePlace(const wxString& path)
{
    FilePlace place;
    place.names.push_back(NameKey(path));
    return place;
}

FilePlace InputPlace(const wxString& path)
{
    FilePlace place = NamePlace(path);
    const wxString real = Platform::RealPath(path);
    if (!real.empty()) {
        const std::wstring leadsTo = NameKey(real);
        if (leadsTo != place.names.front())
            place.names.push_back(leadsTo);
    }
    place.file = Platform::IdentityOf(path);
    return place;
}

FilePlace OutputPlace(const wxString& path)
{
    FilePlace place = NamePlace(path);
    place.file = Platform::EntryIdentityOf(path);
    return place;
}

std::vector<FilePlace> OutputPlaces(const wxArrayString& paths)
{
    std::unordered_map<std::wstring, std::wstring> folders;
    std::vector<FilePlace> places;
    places.reserve(paths.size());
    for (const wxString& path : paths) {
        FilePlace place;
        place.names.push_back(NameKey(path, folders));
        place.file = Platform::EntryIdentityOf(path);
        places.push_back(std::move(place));
    }
    return places;
}
