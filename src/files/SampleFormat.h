#pragma once

#include "files/Problem.h"
#include "files/StemFormat.h"
#include "platform/Refusal.h"

#include <wx/string.h>

#include <cstdint>
#include <string>

// How one sample is stored.
enum class SampleType { U8, Int16, Int24, Int32, Float, Double, Other };

// The kind of file around the samples.
enum class Container { Wav, WavExtensible, Rf64, W64, Aiff, Au, Caf, Other };

enum class ByteOrder { Little, Big };

struct SampleFormat
{
    SampleType type = SampleType::Other;
    ByteOrder order = ByteOrder::Little;
    Container container = Container::Other;
    wxString otherTypeName; // the reader's name for a type of Other
};

// What a sound file's header says about its samples.
struct PartFormat
{
    int sampleRate = 0;
    int channels = 0;
    SampleFormat format;
    std::int64_t frames = 0;
    // The header leaves the data size open, so frames are those the file
    // holds, without a last partial frame of droppedBytes.
    bool recovered = false;
    std::int64_t droppedBytes = 0;
    std::string recoveredUpTo; // the id of the chunk after them; empty: the file's end
    // Where libsndfile reads the first frame, in bytes from the file's
    // start; -1 when it cannot be told.
    std::int64_t dataOffset = -1;
};

// Bytes one sample takes; 0 for Other.
constexpr int BytesPerSample(SampleType type)
{
    switch (type) {
    case SampleType::U8:
        return 1;
    case SampleType::Int16:
        return 2;
    case SampleType::Int24:
        return 3;
    case SampleType::Int32:
    case SampleType::Float:
        return 4;
    case SampleType::Double:
        return 8;
    case SampleType::Other:
        break;
    }
    return 0;
}

// Reads the header of a sound file, or why it cannot, naming the file.
[[nodiscard]] Checked<PartFormat, wxString> ReadPartFormat(const wxString& path);

// How other differs from first in rate, channel count or sample type, for
// instance "44100 Hz instead of 48000 Hz"; empty when they match.
[[nodiscard]] wxString FormatDifference(const PartFormat& first, const PartFormat& other);

// True when the samples can be copied as they are stored: linear integer or
// float samples in little-endian order, in a container of the WAV family
// (WAV, extensible WAV, RF64, W64), which stores them as the outputs do.
bool CanCopySamples(const SampleFormat& format);

// Why the samples of the file at path cannot be copied as they are stored,
// naming the file; none when they can.
Problem CopyRefusal(const wxString& path, const SampleFormat& format);

// Why samples of this format cannot be written as stems of stemFormat,
// naming the file at path; none when they can. FLAC stores integer samples
// of up to 24 bits; 32-bit ones are taken, to be stored as 24-bit ones as
// long as their lowest byte is zero.
Problem StemFormatRefusal(const wxString& path, const SampleFormat& format, StemFormat stemFormat);

// The sample type in words, for instance "24-bit integer".
wxString SampleTypeName(const SampleFormat& format);

// Bytes of sample data in a file of this format.
std::int64_t SampleDataBytes(const PartFormat& format);
