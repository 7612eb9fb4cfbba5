/*
 * Hands out consecutive slices of one block by advancing an offset; slices are not given back
 * singly but end with the object.
 */
#include "platform/SampleMemory.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

#include <cstdlib>
#include <new>

SampleMemory::SampleMemory(std::int64_t bytes)
{
    constexpr std::int64_t hugePage = 2 << 20;
    // Whole 2 MiB pages, as aligned_alloc wants a multiple of its alignment: 3,000,000 bytes
    // become 4,194,304.
    const size_t size = static_cast<size_t>((bytes + hugePage - 1) / hugePage * hugePage);
#ifdef __linux__
    start = static_cast<unsigned char*>(std::aligned_alloc(hugePage, size));
    if (start)
        madvise(start, size, MADV_HUGEPAGE);
#else
    start = static_cast<unsigned char*>(std::malloc(size));
#endif
    if (!start)
        throw std::bad_alloc();
}

SampleMemory::~SampleMemory()
{
    std::free(start);
}

unsigned char* SampleMemory::Take(std::int64_t bytes)
{
    unsigned char* buffer = start + used;
    // Steps by the padded size, so offsets stay multiples of 64: 100 bytes advance it by 128.
    used += Room(bytes);
    return buffer;
}
