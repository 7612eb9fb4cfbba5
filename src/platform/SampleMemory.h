#pragma once

#include <cstdint>

// The sample buffers of a pass, taken from one allocation. On Linux it asks
// for huge pages: the buffers are first touched during the pass, and in some
// virtual machines faulting in thousands of small pages costs more than the
// copying itself. Left uninitialised: every byte is written before it is used.
class SampleMemory
{
public:
    // Bytes a buffer of this size takes: a few spare ones after it, and
    // alignment for any sample type.
    static std::int64_t Room(std::int64_t bytes) { return (bytes + 16 + 63) / 64 * 64; }

    // Throws std::bad_alloc when the memory is not there.
    explicit SampleMemory(std::int64_t bytes);
    ~SampleMemory();
    SampleMemory(const SampleMemory&) = delete;
    SampleMemory& operator=(const SampleMemory&) = delete;

    // The next buffer; the Room of all of them was allocated.
    unsigned char* Take(std::int64_t bytes);

private:
    unsigned char* start = nullptr;
    std::int64_t used = 0;
};
