#include "core/RecordingDate.h"

#include "files/WavHeader.h"

#include <wx/datetime.h>
#include <wx/filename.h>

#include <string>

namespace {
// The origination date lies after the description (256 bytes), the
// originator (32) and its reference (32): ten characters, yyyy-mm-dd, whose
// separators writers vary (yyyy:mm:dd, yyyy/mm/dd).
constexpr size_t kDateAt = 256 + 32 + 32;
constexpr size_t kDateBytes = 10;

bool Digits(const std::string& text, size_t from, size_t count)
{
    for (size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return true;
}

wxString BroadcastDate(const wxString& path)
{
    const WavLayout layout = ReadWavLayout(path);
    const ChunkPlace* bext = layout.Chunk("bext");
    if (!bext || bext->bytes < static_cast<std::int64_t>(kDateAt + kDateBytes))
        return wxString();
    ChunkPlace head = *bext;
    head.bytes = kDateAt + kDateBytes;
    const std::string data = ReadChunkData(path, head);
    if (data.size() != kDateAt + kDateBytes)
        return wxString();
    const std::string date = data.substr(kDateAt, kDateBytes);
    if (!Digits(date, 0, 4) || !Digits(date, 5, 2) || !Digits(date, 8, 2))
        return wxString();
    const int year = std::stoi(date.substr(0, 4));
    const int month = std::stoi(date.substr(5, 2));
    const int day = std::stoi(date.substr(8, 2));
    // An unset clock writes zeros; a day the calendar lacks is no date.
    if (year == 0 || month < 1 || month > 12 || day < 1 ||
        day > wxDateTime::GetNumberOfDays(static_cast<wxDateTime::Month>(month - 1), year))
        return wxString();
    return wxString::Format("%04d-%02d-%02d", year, month, day);
}
} // namespace

wxString RecordingDate(const wxString& firstPartPath)
{
    const wxString date = BroadcastDate(firstPartPath);
    if (!date.empty())
        return date;
    const wxDateTime modified = wxFileName(firstPartPath).GetModificationTime();
    return modified.IsValid() ? modified.Format("%Y-%m-%d") : wxString();
}
