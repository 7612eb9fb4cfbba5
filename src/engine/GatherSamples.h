#pragma once

#include <cstdint>
#include <vector>

// Takes an output's samples out of input frames. Channels that lie side by
// side in the input and in the output are copied as one run of bytes, and
// silence is copied from a frame of silence, so that nothing is tested per
// sample.
class SampleGather
{
public:
    // offsets: bytes into an input frame of each output channel, negative
    // for silence; samples of bytesPerSample (1, 2, 3, 4 or 8) bytes.
    SampleGather(int bytesPerSample, const std::vector<int>& offsets, unsigned char silence);

    // Writes frames * offsets.size() samples to out and nothing past them,
    // as the next range of out may be another thread's. May read up to 16
    // bytes past the block's last frame, which needs that room.
    void Gather(const unsigned char* block, std::int64_t frames, int frameBytes,
                unsigned char* out) const;

    // Runs of bytes copied per frame.
    int Runs() const { return static_cast<int>(runs.size()); }

private:
    struct Run
    {
        int offset = 0; // into the input frame, or into the silence frame
        int bytes = 0;
        bool silent = false;
    };

    void GatherRuns(const unsigned char* block, std::int64_t frames, int frameBytes,
                    unsigned char* out) const;

    std::vector<Run> runs;
    std::vector<unsigned char> silenceFrame;
    int outputFrameBytes = 0;
};

// One channel of three-byte samples, starting at from, packed four frames at
// a time. May read one byte past the last frame.
void GatherThreeByteChannel(const unsigned char* from, std::int64_t frames, int frameBytes,
                            unsigned char* out);
