#pragma once

#include <wx/string.h>

// The file type of the stems the builtin engine writes.
enum class StemFormat { Wav, Flac };

// FLAC's compression levels: the higher, the smaller and slower.
constexpr int kLowestFlacLevel = 0;
constexpr int kHighestFlacLevel = 8;
constexpr int kDefaultFlacLevel = 5;

// The ending of a stem's file name, its dot included.
inline wxString StemExtension(StemFormat format)
{
    return format == StemFormat::Flac ? ".flac" : ".wav";
}
