#pragma once

#include "files/Problem.h"
#include "files/WavHeader.h"
#include "files/SampleFormat.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <vector>

// Holds the audio libsndfile delivers of a part (format, where it finds the
// first frame, how many frames) against what the part's own chunks say.
// Where they differ, one of the two misreads the file and the stems would
// come out short or shifted. None when they agree, or when the file is no
// WAV file to walk; otherwise both readings, naming the part. A part whose
// header leaves its size open is read raw from its chunks, so only its
// format is held against them.
Problem ReadingDifference(const wxString& name, const WavLayout& layout, const PartFormat& format);

// A part's chunks as walked, and what they say of it.
struct PartChunks
{
    WavLayout layout;
    PartHealth health;
    // Why the part cannot be read, naming it: cut short, or read otherwise
    // by libsndfile than its chunks say (ReadingDifference); none when it
    // can.
    Problem problem;
};

// Walks the chunks of the part at path, which libsndfile reads as format.
[[nodiscard]] PartChunks ReadPartChunks(const wxString& path, const wxString& name,
                                        const PartFormat& format);

// The format of a part whose header leaves its size open, as the builtin
// engine reads it: the frames the file holds, from where its chunks put the
// first, without a last partial frame.
[[nodiscard]] PartFormat RecoveredFormat(PartFormat format, const PartChunks& chunks);

// A part whose header and chunks have been read and judged readable: a pass
// reads it as its format says without reading the header again.
struct CheckedPart
{
    wxString path;
    PartFormat format; // recovered, when its header leaves its size open
};

// Reads each part's header and chunks and holds it against the first: same
// format, samples that can be copied, a header that fits the file; a part
// whose header leaves its size open is recovered. The problem names the
// part that does not pass. For reading parts no plan has probed.
[[nodiscard]] Checked<std::vector<CheckedPart>, wxString>
CheckParts(const wxArrayString& partPaths);
