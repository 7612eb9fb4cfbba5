#pragma once

#include <wx/string.h>

#include <cstdint>
#include <string>
#include <vector>

// A marker the desk set while it recorded a session.
struct DeskMarker
{
    std::int64_t frame = 0; // from the session's first frame
    wxString name;          // "Marker N": the file keeps no names, the desk numbers them
};

// The desk's marker file beside a session's chunks and what it holds.
struct DeskMarkers
{
    wxString path; // empty when the session has none
    std::vector<DeskMarker> markers;
    // Why the file gives no markers, naming it; empty when it is sound.
    wxString problem;
};

// The name desks give the file.
constexpr const char* kDeskMarkerFile = "SE_LOG.BIN";

// The marker file of the set whose parts these are: SE_LOG.BIN, in any
// letter case, beside chunks named by digits only (00000001.WAV); none for
// other sets. Its markers are checked against the session as the chunks
// hold it, its frames and its rate: a file that is damaged or belongs to
// another session gives no markers but its problem.
DeskMarkers ReadDeskMarkers(const std::vector<wxString>& partPaths, std::int64_t sessionFrames,
                            int sampleRate);

// The same from a file's bytes, for a file at path.
DeskMarkers ReadDeskMarkerBytes(const wxString& path, const std::string& bytes,
                                std::int64_t sessionFrames, int sampleRate);
