#pragma once

#include <wx/string.h>

#include <cstdint>

// Where a WAV file's sample data lies and what its header says of it,
// read from the chunks themselves: recorders that lose power leave headers
// that libsndfile and SoX take at their word.
struct WavLayout
{
    bool riff = false; // a RIFF or RF64 file with a data chunk
    bool rf64 = false;
    std::int64_t fileBytes = 0;
    std::int64_t dataOffset = 0;
    std::int64_t declaredDataBytes = 0; // from ds64 in an RF64 file
    bool sizeLeftOpen = false;          // the data size is 0 or 0xFFFFFFFF

    // Bytes of sample data the file really holds after the data chunk's start.
    std::int64_t HeldDataBytes() const { return fileBytes - dataOffset; }
};

WavLayout ReadWavLayout(const wxString& path);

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
