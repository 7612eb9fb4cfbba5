#pragma once

#include "platform/Platform.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// Where a path leads on disk, so that two paths are compared as places and
// not as text: a link to a folder, "..", a bind mount, another letter case
// on a card or a second name of a file leads to the same place as the path
// it stands for.
struct FilePlace
{
    // The folder by its identity, then the name with its letter case folded,
    // as the file systems the recordings come on compare names. A path
    // whose own name is a link (an input named through it) also has the
    // place the link leads to.
    std::vector<std::wstring> names;
    // The file standing there now, if any.
    std::optional<Platform::FileIdentity> file;

    // The same place, known by its names only: two names of one file
    // written over are two outputs, not one.
    FilePlace NamesOnly() const;
    // Every key the place answers to.
    std::vector<std::wstring> Keys() const;
};

// A name in its folder, whatever stands there.
FilePlace NamePlace(const wxString& path);

// A file that is read: a link there is followed to the file that reading
// it reads.
FilePlace InputPlace(const wxString& path);

// A file that is written: what stands at its name now is taken as it is,
// since the finished file is renamed over that name.
FilePlace OutputPlace(const wxString& path);

// OutputPlace of each path, each folder looked up once: a plan's outputs
// are many names in one folder.
std::vector<FilePlace> OutputPlaces(const wxArrayString& paths);

// A folder by its identity. One that is not made yet is known by the
// nearest folder above it that is there and the names below that, as
// making it would make them.
std::wstring FolderKey(const wxString& folder);

// Places remembered, each with a value; a place meets a remembered one
// when they share a name or a file.
template <typename Value> class PlaceMap
{
public:
    // Remembers the place with value; where it meets a remembered place,
    // the earlier value stays.
    void Add(const FilePlace& place, const Value& value)
    {
        for (const std::wstring& key : place.Keys())
            values.emplace(key, value);
    }

    // The value of a remembered place that place meets; nullptr for none.
    const Value* Find(const FilePlace& place) const
    {
        for (const std::wstring& key : place.Keys()) {
            const auto found = values.find(key);
            if (found != values.end())
                return &found->second;
        }
        return nullptr;
    }

private:
    std::unordered_map<std::wstring, Value> values;
};
