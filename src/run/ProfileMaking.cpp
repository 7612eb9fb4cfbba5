#include "run/ProfileMaking.h"

#include "core/FileListing.h"
#include "core/TrackNames.h"
#include "engine/ChannelReport.h"
#include "platform/Platform.h"

#include <wx/filename.h>

#include <algorithm>

namespace {
// What the names must leave free for the next run to take them: the set's
// own files (an output "Gig_1" would overwrite a part, and so would the part
// file "Gig_1.wav" of "Gig", or "1" behind the prefix "Gig_"), and room in a
// file name for the longest prefix a run of the set gives, a part number and
// ".flac".
NameRoom RoomOfSet(const RecordingSet& set)
{
    NameRoom room;
    for (int part = 1; part <= set.partCount; ++part) {
        const wxString stem = wxFileName(set.PartName(part)).GetName();
        room.taken.push_back(stem);
        const wxString number = stem.AfterLast('_');
        if (stem.Contains("_") && !number.empty() && number.IsNumber()) {
            room.taken.push_back(stem.BeforeLast('_'));
            room.taken.push_back(number);
        }
    }
    const size_t tail = wxString(".flac").length() +
                        (set.numbered ? wxString::Format("_%d", set.partCount).length() : 0);
    const size_t datePrefix = wxString("2024-03-05_").length();
    const size_t prefix = std::max(Platform::NameLength(set.baseName) + 1, datePrefix);
    // A set name too long to leave a name room is not one to prefix with.
    const size_t used =
        tail + prefix + 32 <= Platform::kNameLimit ? tail + prefix : tail + datePrefix;
    room.longest = Platform::kNameLimit - used;
    return room;
}
} // namespace

wxString ProfileText(const std::vector<wxString>& names, const std::vector<bool>& silent)
{
    wxString text;
    for (size_t c = 0; c < names.size(); ++c) {
        const int channel = static_cast<int>(c) + 1;
        text += wxString::Format("# channel %d\n", channel);
        if (c < silent.size() && silent[c])
            text += wxString::Format("# silent: %s = %d\n", names[c], channel);
        else
            text += wxString::Format("%s, %d\n", names[c], channel);
    }
    return text;
}

Checked<wxString> MakeProfile(const RecordingSet& set, bool markSilent, RunObserver& observer)
{
    const Checked<PartFormat, wxString> read = ReadPartFormat(set.PartPath(1));
    if (!read.Ok())
        return Refusal{Refusal::Kind::InputUnreadable, set.PartPath(1), read.Why()};
    const PartFormat& format = read.Value();
    if (markSilent) {
        const Checked<ChannelReport> report = MeasureChannels(set.PartPaths(), observer);
        if (!report.Ok())
            return report.Why();
        return ProfileOfMeasuredSet(set, report.Value());
    }
    return ProfileText(EntryNames(ReadTrackNames(set.PartPath(1)), format.channels, RoomOfSet(set)),
                       {});
}

wxString ProfileOfMeasuredSet(const RecordingSet& set, const ChannelReport& report)
{
    std::vector<bool> silent;
    for (const ChannelLevels& channel : report.channels)
        silent.push_back(channel.Silent());
    return ProfileText(
        EntryNames(ReadTrackNames(set.PartPath(1)), report.format.channels, RoomOfSet(set)),
        silent);
}
