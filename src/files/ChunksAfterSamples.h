#pragma once

#include "files/Problem.h"

#include <wx/string.h>

#include <optional>
#include <string>
#include <vector>

// A chunk of a WAV file: its id of four characters and its data.
struct RiffChunk
{
    std::string id;
    std::string data;
};

// The chunks as a WAV file holds them: id, size, data and a pad byte after
// data of odd size.
std::string RiffChunkBytes(const std::vector<RiffChunk>& chunks);

// Appends the chunks after everything in the closed WAV or RF64 file open
// for reading and writing at descriptor, and sets the file's RIFF size (an
// RF64 file's in its ds64 chunk) to take them in: libsndfile writes no
// chunk larger than its header's buffer. The reason when it cannot; the
// file then holds a part of them and is not to be kept.
Problem AppendChunks(int descriptor, const std::vector<RiffChunk>& chunks);
