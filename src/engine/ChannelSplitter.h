#pragma once

#include "core/RunMonitor.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstdint>
#include <vector>

// What a WAV file's header says about its samples.
struct PartFormat
{
    int sampleRate = 0;
    int channels = 0;
    int format = 0; // libsndfile's format word: container, sample type, byte order
    std::int64_t frames = 0;
};

// Reads the header of a WAV file; false with the reason when it cannot.
bool ReadPartFormat(const wxString& path, PartFormat& format, wxString& problem);

// How other differs from first in rate, channel count or sample type, for
// instance "44100 Hz instead of 48000 Hz"; empty when they match.
wxString FormatDifference(const PartFormat& first, const PartFormat& other);

// True when the samples can be copied as they are stored: linear integer or
// float samples in little-endian order.
bool CanCopySamples(int format);

// The sample type in words, for instance "24-bit integer".
wxString SampleTypeName(int format);

// Bytes of sample data in a file of this format.
std::int64_t SampleDataBytes(const PartFormat& format);

struct SplitOutput
{
    wxString path;
    std::vector<int> channels; // input channel per output channel, 0 for silence
};

struct SplitOutcome
{
    bool complete = false; // every part read and every output finished
    int failedOutputs = 0;
    bool stopped = false;
    wxString problem; // which file and why, when something failed
};

// Reads the parts once, in order, and writes every output as it goes, each
// under a temporary name in its own folder; renames them into place once
// every part has been read. Samples are copied without conversion. On an
// error or a stop the temporary files are removed and no output is touched.
// The monitor advances by the bytes of sample data read.
SplitOutcome SplitInOnePass(const wxArrayString& partPaths, const std::vector<SplitOutput>& outputs,
                            RunMonitor& monitor);
