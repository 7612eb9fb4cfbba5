#include "engine/ColumnTranspose.h"

#include <algorithm>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define DRELMARK_COLUMNS 1
#endif

namespace {
// Frames whose 32-byte row, starting offset bytes into the frame, ends
// within the frames.
std::int64_t WholeRows(std::int64_t frames, int frameBytes, int offset)
{
    const std::int64_t room = frames * frameBytes - offset - 32;
    if (room < 0)
        return 0;
    const std::int64_t fitting = std::min(frames, room / frameBytes + 1);
    return fitting / 8 * 8;
}

#ifdef DRELMARK_COLUMNS
// Rows of eight 32-bit lanes become columns.
__attribute__((target("avx2"))) inline void Transpose(__m256i (&r)[8])
{
    __m256i t[8];
    for (int i = 0; i < 8; i += 2) {
        t[i] = _mm256_unpacklo_epi32(r[i], r[i + 1]);
        t[i + 1] = _mm256_unpackhi_epi32(r[i], r[i + 1]);
    }
    __m256i u[8];
    for (int i = 0; i < 8; i += 4) {
        u[i] = _mm256_unpacklo_epi64(t[i], t[i + 2]);
        u[i + 1] = _mm256_unpackhi_epi64(t[i], t[i + 2]);
        u[i + 2] = _mm256_unpacklo_epi64(t[i + 1], t[i + 3]);
        u[i + 3] = _mm256_unpackhi_epi64(t[i + 1], t[i + 3]);
    }
    for (int i = 0; i < 4; ++i) {
        r[i] = _mm256_permute2x128_si256(u[i], u[i + 4], 0x20);
        r[i + 4] = _mm256_permute2x128_si256(u[i], u[i + 4], 0x31);
    }
}

// A stereo output's two columns, frames 0-3 and 4-7, each sample beside
// its partner.
__attribute__((target("avx2"))) inline void Interleave(__m256i left, __m256i right, __m256i& first,
                                                       __m256i& second)
{
    const __m256i low = _mm256_unpacklo_epi32(left, right);
    const __m256i high = _mm256_unpackhi_epi32(left, right);
    first = _mm256_permute2x128_si256(low, high, 0x20);
    second = _mm256_permute2x128_si256(low, high, 0x31);
}

__attribute__((target("avx2"))) inline void StoreFour(unsigned char* to, __m256i samples)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), samples);
}

// Eight 32-bit lanes holding three-byte samples in their low bytes, stored as
// 24 bytes. Two overlapping 16-byte halves reach 4 bytes past them, which the
// next store covers; the last store of a turn is exact.
__attribute__((target("avx2"))) inline void StoreThree(unsigned char* to, __m256i samples,
                                                       bool exact)
{
    const __m256i narrow =
        _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, //
                         0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i packed = _mm256_shuffle_epi8(samples, narrow);
    const __m128i high = _mm256_extracti128_si256(packed, 1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm256_castsi256_si128(packed));
    if (exact) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to + 12), high);
        _mm_storeu_si32(to + 20, _mm_srli_si128(high, 8));
    } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 12), high);
    }
}

template <int Bytes>
__attribute__((target("avx2"))) inline __m256i LoadRow(const unsigned char* row)
{
    if constexpr (Bytes == 4) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row));
    } else {
        // Three-byte samples are widened to 32-bit lanes for the turn.
        const __m256i widen =
            _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, //
                             0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 12));
        return _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1),
                                   widen);
    }
}

template <int Bytes>
__attribute__((target("avx2"))) inline void StoreColumns(unsigned char* to, __m256i samples,
                                                         bool exact)
{
    if constexpr (Bytes == 4)
        StoreFour(to, samples);
    else
        StoreThree(to, samples, exact);
}

template <int Bytes>
__attribute__((target("avx2"))) inline void StorePair(unsigned char* to, __m256i left,
                                                      __m256i right, bool exact)
{
    __m256i first, second;
    Interleave(left, right, first, second);
    StoreColumns<Bytes>(to, first, false);
    StoreColumns<Bytes>(to + 8 * Bytes, second, exact);
}

template <int Bytes>
__attribute__((target("avx2"))) std::int64_t Turn(const unsigned char* block, std::int64_t frames,
                                                  int frameBytes, const ChannelColumns& columns)
{
    const int offset = columns.firstChannel * Bytes;
    const std::int64_t whole = WholeRows(frames, frameBytes, offset);
    const unsigned char* row = block + offset;
    for (std::int64_t f = 0; f < whole; f += 8) {
        __m256i r[8];
        for (int k = 0; k < 8; ++k, row += frameBytes)
            r[k] = LoadRow<Bytes>(row);
        Transpose(r);
        const bool last = f + 8 == whole;
        // Unrolled, the lanes are named by constants and the columns stay in
        // registers.
#pragma GCC unroll 8
        for (int c = 0; c < 8; ++c) {
            if (columns.mono[c])
                StoreColumns<Bytes>(columns.mono[c] + f * Bytes, r[c], last);
            if (c == 7)
                continue;
            if (columns.stereo[c])
                StorePair<Bytes>(columns.stereo[c] + f * 2 * Bytes, r[c], r[c + 1], last);
            if (columns.swapped[c])
                StorePair<Bytes>(columns.swapped[c] + f * 2 * Bytes, r[c + 1], r[c], last);
        }
    }
    return whole;
}
#endif
} // namespace

bool TurnsColumns(int bytesPerSample, VectorWidth width)
{
#ifdef DRELMARK_COLUMNS
    return width >= VectorWidth::Bits256 && (bytesPerSample == 3 || bytesPerSample == 4);
#else
    (void)bytesPerSample;
    (void)width;
    return false;
#endif
}

std::int64_t TurnColumns(const unsigned char* block, std::int64_t frames, int frameBytes,
                         int bytesPerSample, const ChannelColumns& columns, VectorWidth width)
{
    if (!TurnsColumns(bytesPerSample, width))
        return 0;
#ifdef DRELMARK_COLUMNS
    if (bytesPerSample == 3)
        return Turn<3>(block, frames, frameBytes, columns);
    return Turn<4>(block, frames, frameBytes, columns);
#else
    (void)block;
    (void)frames;
    (void)frameBytes;
    return 0;
#endif
}
