#pragma once

#include "engine/RawFrames.h"
#include "engine/SampleFormat.h"
#include "engine/SoundFile.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstdint>

// Reads the sample data of the parts in order, a block at a time, checking
// each part against the first one as it is opened. A part whose header
// leaves its size open is read up to the last whole frame the file holds.
class PartReader
{
public:
    PartReader(const wxArrayString& partPaths, const PartFormat& firstFormat);

    // Reads up to wanted frames into buffer; frames is 0 once every part is read.
    bool Read(void* buffer, std::int64_t wanted, std::int64_t& frames, wxString& problem);

private:
    bool OpenNext(wxString& problem);
    std::int64_t ReadFromPart(void* buffer, std::int64_t frames);
    wxString ReadError() const;

    const wxArrayString& paths;
    PartFormat first;
    size_t nextPart = 0;
    wxString path;
    SoundFile part;
    RawFrames raw; // open instead of part for an unfinished part
    std::int64_t left = 0;
};
