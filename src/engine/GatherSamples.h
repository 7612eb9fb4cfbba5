#pragma once

#include <cstdint>
#include <vector>

// Takes the samples at offsets (bytes into a frame) from each of the frames
// of block into out, frame after frame; a negative offset stands for a
// sample of silence bytes. Writes frames * offsets.size() samples of
// bytesPerSample (1, 2, 3, 4 or 8) bytes and nothing past them, as the next
// range of out may be another thread's. May read one byte past the block's
// last frame, which needs that room.
void GatherSamples(int bytesPerSample, const unsigned char* block, std::int64_t frames,
                   int frameBytes, const std::vector<int>& offsets, unsigned char silence,
                   unsigned char* out);

// One channel of three-byte samples, starting at from, packed four frames at
// a time. Reads as GatherSamples does.
void GatherThreeByteChannel(const unsigned char* from, std::int64_t frames, int frameBytes,
                            unsigned char* out);
