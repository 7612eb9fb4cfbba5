#pragma once

#include "engine/SampleFormat.h"

#include <wx/string.h>

#include <sndfile.h>

#include <cstdint>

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

    // Writes a WAV file of the rate, channel count and sample type of format,
    // which turns into RF64 should it pass 4 GiB, to a new file open for
    // writing; the descriptor stays the caller's to close.
    bool Create(int descriptor, const PartFormat& format);

    // Writing files finish their header here; empty unless that failed.
    wxString Close();

    // Why the last call failed; after a failed open, why it failed.
    wxString Error() const;
    bool HasError() const;

    std::int64_t ReadFrames(void* buffer, std::int64_t frames);
    std::int64_t WriteFrames(const void* buffer, std::int64_t frames);

private:
    enum class Access { Raw, Float, Double };

    void Begin(SNDFILE* opened, const PartFormat& format);

    SNDFILE* file = nullptr;
    Access access = Access::Raw;
    int frameBytes = 0;
};
