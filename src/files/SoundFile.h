#pragma once

#include "files/SampleFormat.h"
#include "platform/Refusal.h"

#include <wx/string.h>

#include <sndfile.h>

#include <cstdint>
#include <vector>

// The file Create writes: WAV that turns into RF64 should it pass 4 GiB,
// WAV that stays below it, which libsndfile also gives cue points, or FLAC.
enum class OutputType { WavOrRf64, Wav, Flac };

// A libsndfile handle, closed when it goes. Integer samples move as the
// bytes they are stored in; float samples go through libsndfile's float
// calls, which move them unchanged as well and keep the peak chunk
// libsndfile writes for float files right. FLAC takes integer samples
// through libsndfile's int calls only: they are widened to 32 bits on the
// way, which libsndfile narrows again exactly.
class SoundFile
{
public:
    SoundFile() = default;
    ~SoundFile() { Close(); }
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    // What the header says, or why the file cannot be opened.
    [[nodiscard]] Checked<PartFormat, wxString> OpenToRead(const wxString& path);

    // Writes a file of the type, rate, channel count and sample type of
    // format to a new file open for writing; the descriptor stays the
    // caller's to close.
    bool Create(int descriptor, const PartFormat& format,
                OutputType output = OutputType::WavOrRf64);

    // Writing files finish their header here; empty unless that failed.
    wxString Close();

    // Why the last call on the open file failed.
    wxString Error() const;
    bool HasError() const;

    // FLAC's compression level, before the first write.
    bool SetFlacLevel(int level);

    // For libsndfile's commands on the open file.
    SNDFILE* Handle() const { return file; }

    std::int64_t ReadFrames(void* buffer, std::int64_t frames);
    // Where the next read starts, in frames from the first.
    bool SeekFrame(std::int64_t frame);
    std::int64_t WriteFrames(const void* buffer, std::int64_t frames);

private:
    enum class Access { Raw, Float, Double, Int };

    void Begin(SNDFILE* opened, const PartFormat& format);
    std::int64_t WriteInts(const unsigned char* samples, std::int64_t frames);

    SNDFILE* file = nullptr;
    Access access = Access::Raw;
    SampleType type = SampleType::Other;
    int channels = 0;
    int frameBytes = 0;
    std::vector<std::int32_t> ints; // a stretch of samples on their way to FLAC
    int readDescriptor = -1;        // of a file open for reading, closed with it
};
