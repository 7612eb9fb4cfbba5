#pragma once

#include <cstdint>

// Where a file's writes should end. A write that ends inside a page leaves
// the next one to start there, and a file written so reaches the disk more
// slowly (by about 3 % for a split into 32 stems on ext4). Frames that would
// cross the last page boundary of a write wait for the next one.
class PageEnds
{
public:
    static constexpr std::int64_t kPageBytes = 4096;

    explicit PageEnds(int frameBytes);

    // The most bytes HeldBack gives: room to keep before the next buffer.
    // None when frames of this size would keep more than a few pages back.
    std::int64_t Room() const { return room; }

    // Of bytes about to be written that end the file at offset end, the
    // last whole frames to keep for the next write, so that this one ends
    // on a page boundary; none when no number of frames does.
    std::int64_t HeldBack(std::int64_t end, std::int64_t bytes) const;

private:
    int frameBytes;
    std::int64_t sharedPower = 1; // the largest power of two dividing a frame and a page
    std::int64_t period = 1;      // frames after which the offset in a page repeats
    std::int64_t inverse = 0;     // of frameBytes / sharedPower, modulo period
    std::int64_t room = 0;
};
