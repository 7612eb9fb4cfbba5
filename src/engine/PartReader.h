#pragma once

#include "engine/RawFrames.h"
#include "engine/SampleFormat.h"
#include "engine/SoundFile.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstdint>
#include <mutex>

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

// The blocks of the recording that fill one stretch of the output buffers,
// taken by the workers in turn: each reads its block itself, so that the
// block is in its own core's cache when it gathers from it.
class BlockRound
{
public:
    BlockRound(PartReader& partReader, std::int64_t framesPerBlock);

    // The round fills frames from to until of the output buffers.
    void Begin(std::int64_t from, std::int64_t until);

    // Reads the next block into buffer and says where in the output buffers
    // it goes; false once the round is full, every part read, or on a problem.
    bool Take(void* buffer, std::int64_t& at, std::int64_t& frames);

    // Where the round stopped filling the output buffers.
    std::int64_t Reached() const { return next; }
    // Every part is read.
    bool Finished() const { return finished; }
    wxString Problem() const { return problem; }

private:
    std::mutex mutex;
    PartReader& reader;
    std::int64_t blockFrames;
    std::int64_t next = 0;
    std::int64_t end = 0;
    bool finished = false;
    wxString problem;
};
