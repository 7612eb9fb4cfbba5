#pragma once

#include "core/Plan.h"
#include "platform/Refusal.h"
#include "core/RunObserver.h"
#include "files/PartReading.h"
#include "files/SampleFormat.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

// A channel none of whose samples rises above this level is silent.
constexpr double kSilenceDbfs = -90.0;

// What a read of a channel found, full scale being 1: the most negative
// integer sample, or a float sample of magnitude 1.
struct ChannelLevels
{
    wxString name;   // the recording's track name; empty when it gives none
    double peak = 0; // the largest magnitude
    double rms = 0;
    std::int64_t clipped = 0; // integer samples at the type's limits, float ones from 1 up

    // -infinity for digital silence.
    double PeakDbfs() const;
    double RmsDbfs() const;
    bool Silent() const;
};

struct ChannelReport
{
    PartFormat format;                   // of the first part
    std::int64_t frames = 0;             // of all parts
    std::vector<ChannelLevels> channels; // channel 1 first
};

// The track names the iXML chunk of a sound file gives, by channel; none
// when the file has no such chunk or cannot be read.
std::map<int, wxString> ReadTrackNames(const wxString& path);

// Reads the parts once, in order, and measures every channel; the names come
// from the first part. The observer advances by the bytes of sample data read.
// Parts no plan has probed are checked first (CheckParts).
Checked<ChannelReport> MeasureChannels(const wxArrayString& partPaths, RunObserver& observer);
Checked<ChannelReport> MeasureChannels(const std::vector<CheckedPart>& parts,
                                       RunObserver& observer);

// A profile entry that takes silent channels only.
struct SilentEntry
{
    size_t entry = 0;
    std::vector<int> channels; // those it takes, lowest first; none for silence alone
};

// The channels (from 1) an entry's remix arguments take from a recording of
// this many channels, lowest first, those past its last one included; none
// when they are no remix arguments.
std::optional<std::vector<int>> ChannelsTaken(const wxString& remixSpec, int recordingChannels);

// The entries whose every channel is silent, in profile order. An entry
// that takes a channel the recording lacks is none of them.
std::vector<SilentEntry> FindSilentEntries(const std::vector<ProfileEntry>& entries,
                                           const ChannelReport& report);
