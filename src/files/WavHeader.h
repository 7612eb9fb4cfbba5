#pragma once

#include <wx/string.h>

#include <cstdint>
#include <string>
#include <vector>

// What the first fmt chunk says of the samples.
struct WavFmt
{
    int formatTag = 0; // 1 PCM, 3 float, 0xFFFE extensible...
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0; // of the word each sample is stored in
    int validBits = -1;    // of an extensible fmt chunk; -1 for other chunks
};

// A chunk of the file: its id and where its data lies.
struct ChunkPlace
{
    std::string id; // four characters
    std::int64_t offset = 0;
    std::int64_t bytes = 0;
};

// Where a WAV file's sample data lies and what its header says of it,
// read from the chunks themselves: recorders that lose power leave headers
// that libsndfile and SoX take at their word.
struct WavLayout
{
    bool walked = false; // a RIFF, RF64 or Wave64 file, whose chunks were walked
    bool riff = false;   // and a data chunk was found
    bool rf64 = false;
    bool w64 = false;
    std::int64_t fileBytes = 0;
    std::int64_t dataOffset = 0;
    std::int64_t declaredDataBytes = 0; // from ds64 in an RF64 file
    bool sizeLeftOpen = false;          // the data size is 0 or 0xFFFFFFFF
    // Where the samples end when the size is left open: at the first chunk
    // after them, or at the file's end.
    std::int64_t samplesEnd = 0;
    WavFmt fmt;
    // Every whole chunk of a RIFF or RF64 file but the data chunk, in order,
    // those after the samples included.
    std::vector<ChunkPlace> chunks;

    // Bytes of sample data the file really holds after the data chunk's start.
    std::int64_t HeldDataBytes() const { return samplesEnd - dataOffset; }
    // The first chunk of this id; null when there is none.
    const ChunkPlace* Chunk(const std::string& id) const;
};

WavLayout ReadWavLayout(const wxString& path);

// The data of a chunk; empty when it cannot be read whole.
std::string ReadChunkData(const wxString& path, const ChunkPlace& chunk);

// How a part's header stands against the file's length.
struct PartHealth
{
    // Unfinished: the header leaves the data size open and the file holds
    // sample data. CutShort: the file holds less than a finite size promises.
    enum class State { Sound, Unfinished, CutShort };
    State state = State::Sound;
    std::int64_t promisedFrames = 0;
    std::int64_t heldFrames = 0;    // whole frames the file holds
    std::int64_t trailingBytes = 0; // held after the last whole frame
};

// frameBytes is 0 when the samples have no fixed size; no frames are counted then.
PartHealth CheckPartHealth(const WavLayout& layout, int frameBytes);

// Names the part and says how many frames are missing.
wxString CutShortMessage(const wxString& name, const PartHealth& health);

// The chunk that follows the samples of a part whose data size is left
// open, which the samples are read up to; empty when they run to the
// file's end.
std::string ChunkAfterSamples(const WavLayout& layout);
