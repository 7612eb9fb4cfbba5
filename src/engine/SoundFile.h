#pragma once

#include "engine/SampleFormat.h"

#include <wx/string.h>

#include <sndfile.h>

#include <cstdint>

// The file Create writes: WAV that turns into RF64 should it pass 4 GiB, or
// WAV that stays below it, which libsndfile also gives cue points.
enum class OutputType { WavOrRf64, Wav };

// A libsndfile handle, closed when it goes. Integer samples move as the
// bytes they are stored in; float samples go through libsndfile's float
// calls, which move them unchanged as well and keep the peak chunk
// libsndfile writes for float files right.
class SoundFile
{
public:
    SoundFile() = default;
    ~SoundFile() { Close(); }
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    // format gets what the header says.
    bool OpenToRead(const wxString& path, PartFormat& format);

    // Writes a file of the type, rate, channel count and sample type of
    // format to a new file open for writing; the descriptor stays the
    // caller's to close.
    bool Create(int descriptor, const PartFormat& format,
                OutputType type = OutputType::WavOrRf64);

    // Writing files finish their header here; empty unless that failed.
    wxString Close();

    // Why the last call failed; after a failed open, why it failed.
    wxString Error() const;
    bool HasError() const;

    // For libsndfile's commands on the open file.
    SNDFILE* Handle() const { return file; }

    std::int64_t ReadFrames(void* buffer, std::int64_t frames);
    std::int64_t WriteFrames(const void* buffer, std::int64_t frames);

private:
    enum class Access { Raw, Float, Double };

    void Begin(SNDFILE* opened, const PartFormat& format);

    SNDFILE* file = nullptr;
    Access access = Access::Raw;
    int frameBytes = 0;
};
