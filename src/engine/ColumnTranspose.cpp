/*
 * Turns interleaved samples of adjacent channels into separate columns with vector instructions,
 * several frames and channels at a time. ColumnTurn.h is included once for each of three
 * instruction sets, each time in its own namespace after a Vectors type that supplies the loads,
 * interleaves and extractions for that width. A caller picks a width with ColumnVectors, learns
 * from ColumnLanes how many channels a group may span, and passes the same width to TurnColumns,
 * which gives the number of frames turned from the start of the block. The caller has to take the
 * frames after those itself.
 */
#include "engine/ColumnTranspose.h"

#include <algorithm>
#include <utility>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// Clang defines __GNUC__ too, so both compilers get the vector code. Elsewhere ColumnLanes gives 0
// and TurnColumns turns nothing, which leaves the outputs to their plain path.
#define DRELMARK_COLUMNS 1
#endif

namespace {
// Frames, a multiple of step, whose row of rowBytes bytes, starting offset
// bytes into the frame, ends within the frames.
std::int64_t WholeRows(std::int64_t frames, int frameBytes, int offset, int rowBytes, int step)
{
    // Keeps a row's read from running past the end of the block. For 10 frames of 12 bytes, offset
    // 0, rows of 28 bytes and step 4, the room is 120 - 28 = 92 bytes; the last row may start at
    // frame 92 / 12 = 7, so 8 frames fit, already a multiple of 4.
    const std::int64_t room = frames * frameBytes - offset - rowBytes;
    if (room < 0)
        return 0;
    const std::int64_t fitting = std::min(frames, room / frameBytes + 1);
    return fitting / step * step;
}
} // namespace

#ifdef DRELMARK_COLUMNS
namespace {
// Two 128-bit pieces' first or last halves, interleaved by units of Unit
// bytes; every x86-64 processor has these.
template <int Unit> inline __m128i PieceLow(__m128i a, __m128i b)
{
    // With units of four bytes, a0 a1 a2 a3 and b0 b1 b2 b3 give a0 b0 a1 b1 here and a2 b2 a3 b3
    // in PieceHigh.
    if constexpr (Unit == 1)
        return _mm_unpacklo_epi8(a, b);
    else if constexpr (Unit == 2)
        return _mm_unpacklo_epi16(a, b);
    else if constexpr (Unit == 4)
        return _mm_unpacklo_epi32(a, b);
    else
        return _mm_unpacklo_epi64(a, b);
}

template <int Unit> inline __m128i PieceHigh(__m128i a, __m128i b)
{
    if constexpr (Unit == 1)
        return _mm_unpackhi_epi8(a, b);
    else if constexpr (Unit == 2)
        return _mm_unpackhi_epi16(a, b);
    else if constexpr (Unit == 4)
        return _mm_unpackhi_epi32(a, b);
    else
        return _mm_unpackhi_epi64(a, b);
}
} // namespace

// Each width's turn is compiled for its own instructions and used only
// where the processor has them (clang takes the target as an attribute of
// every function in the region).
#ifdef __clang__
#pragma clang attribute push(__attribute__((target("sse2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("sse2")
#endif
namespace sse2 {
// The three Vectors types offer the same members, since one header is compiled against each of
// them; a member that header comes to need has to be added to all three. ReadBytes tells how many
// bytes Load touches, which for three-byte samples is not the size of the vector.
struct Vectors
{
    using Row = __m128i;
    static constexpr int kBytes = 16;

    static int ReadBytes(int) { return kBytes; }

    template <int Bytes> static Row Load(const unsigned char* row)
    {
        // The byte shuffle came after SSE2. ColumnLanes gives 0 for three-byte samples at this
        // width and TurnColumns has no case for them, so this is not reached.
        static_assert(Bytes != 3, "three-byte rows need byte shuffles");
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
    }
    template <int Unit> static Row Low(Row a, Row b) { return PieceLow<Unit>(a, b); }
    template <int Unit> static Row High(Row a, Row b) { return PieceHigh<Unit>(a, b); }
    template <int> static __m128i Piece(Row row) { return row; }
    static Row Narrow(Row row) { return row; } // three-byte rows are not turned
};
#include "engine/ColumnTurn.h"
} // namespace sse2
#ifdef __clang__
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#ifdef __clang__
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {
struct Vectors
{
    using Row = __m256i;
    static constexpr int kBytes = 32;

    // A row of eight three-byte samples is read as two overlapping halves.
    static int ReadBytes(int bytes) { return bytes == 3 ? 28 : kBytes; }

    template <int Bytes> static Row Load(const unsigned char* row)
    {
        if constexpr (Bytes == 3) {
            const __m256i widen =
                _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, //
                                 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
            // The shuffle moves bytes only within each 128-bit half, so the upper half has to
            // begin with the fifth sample, at byte 12. This load ends at byte 12 + 16 = 28, four
            // past the row's 24 bytes of samples, which is why ReadBytes gives 28; the shuffle
            // drops those four.
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 12));
            return _mm256_shuffle_epi8(
                _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1), widen);
        } else {
            return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row));
        }
    }
    // Works within each 128-bit half on its own: with units of four bytes, a0 to a7 and b0 to b7
    // give a0 b0 a1 b1, then a4 b4 a5 b5. The halves therefore stay apart until Piece takes them
    // out.
    template <int Unit> static Row Low(Row a, Row b)
    {
        if constexpr (Unit == 1)
            return _mm256_unpacklo_epi8(a, b);
        else if constexpr (Unit == 2)
            return _mm256_unpacklo_epi16(a, b);
        else if constexpr (Unit == 4)
            return _mm256_unpacklo_epi32(a, b);
        else
            return _mm256_unpacklo_epi64(a, b);
    }
    template <int Unit> static Row High(Row a, Row b)
    {
        if constexpr (Unit == 1)
            return _mm256_unpackhi_epi8(a, b);
        else if constexpr (Unit == 2)
            return _mm256_unpackhi_epi16(a, b);
        else if constexpr (Unit == 4)
            return _mm256_unpackhi_epi32(a, b);
        else
            return _mm256_unpackhi_epi64(a, b);
    }
    // Each 128-bit piece's four samples of four bytes packed into its first
    // 12 bytes.
    static Row Narrow(Row row)
    {
        // Reverses the widening in Load by leaving out each fourth byte; the last four bytes of
        // each half become zero.
        const __m256i narrow =
            _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, //
                             0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
        return _mm256_shuffle_epi8(row, narrow);
    }
    template <int Number> static __m128i Piece(Row row)
    {
        if constexpr (Number == 0)
            return _mm256_castsi256_si128(row);
        else
            return _mm256_extracti128_si256(row, 1);
    }
};
#include "engine/ColumnTurn.h"
} // namespace avx2
#ifdef __clang__
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#ifdef __clang__
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512vbmi"))),               \
                             apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vbmi")
#endif
// GCC 12's 512-bit unpacks pass an undefined vector as the lanes they
// leave, which it then warns of.
#pragma GCC diagnostic push
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wuninitialized"
namespace avx512 {
struct Vectors
{
    using Row = __m512i;
    static constexpr int kBytes = 64;

    static int ReadBytes(int bytes) { return bytes == 3 ? 48 : kBytes; }

    template <int Bytes> static Row Load(const unsigned char* row)
    {
        if constexpr (Bytes == 3) {
            // Sixteen three-byte samples, read exactly, spread to four bytes
            // each; the fourth byte is never stored.
            static constexpr unsigned char kSpread[64] = {
                0,  1,  2,  2,  3,  4,  5,  5,  6,  7,  8,  8,  9,  10, 11, 11,
                12, 13, 14, 14, 15, 16, 17, 17, 18, 19, 20, 20, 21, 22, 23, 23,
                24, 25, 26, 26, 27, 28, 29, 29, 30, 31, 32, 32, 33, 34, 35, 35,
                36, 37, 38, 38, 39, 40, 41, 41, 42, 43, 44, 44, 45, 46, 47, 47};
            const __m512i spread = _mm512_loadu_si512(kSpread);
            // The mask lets through the first 48 bytes and the others are not read, so a row at
            // the very end of the block is no risk. Unlike the AVX2 shuffle, this permutation
            // crosses the 128-bit pieces, so one load is enough.
            return _mm512_permutexvar_epi8(spread,
                                           _mm512_maskz_loadu_epi8((__mmask64(1) << 48) - 1, row));
        } else {
            return _mm512_loadu_si512(row);
        }
    }
    template <int Unit> static Row Low(Row a, Row b)
    {
        if constexpr (Unit == 1)
            return _mm512_unpacklo_epi8(a, b);
        else if constexpr (Unit == 2)
            return _mm512_unpacklo_epi16(a, b);
        else if constexpr (Unit == 4)
            return _mm512_unpacklo_epi32(a, b);
        else
            return _mm512_unpacklo_epi64(a, b);
    }
    template <int Unit> static Row High(Row a, Row b)
    {
        if constexpr (Unit == 1)
            return _mm512_unpackhi_epi8(a, b);
        else if constexpr (Unit == 2)
            return _mm512_unpackhi_epi16(a, b);
        else if constexpr (Unit == 4)
            return _mm512_unpackhi_epi32(a, b);
        else
            return _mm512_unpackhi_epi64(a, b);
    }
    static Row Narrow(Row row)
    {
        const __m512i narrow = _mm512_broadcast_i32x4(
            _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
        return _mm512_shuffle_epi8(row, narrow);
    }
    // Number runs from 0 to 3. The row counts as eight 64-bit elements, so piece 2 is elements 4
    // and 5.
    template <int Number> static __m128i Piece(Row row)
    {
        // As a shuffle: GCC 12's extract intrinsics warn of an undefined
        // operand.
        return __builtin_shufflevector(row, row, 2 * Number, 2 * Number + 1);
    }
};
#include "engine/ColumnTurn.h"
} // namespace avx512
#pragma GCC diagnostic pop
#ifdef __clang__
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif

bool TurnsColumns(int bytesPerSample, VectorWidth width)
{
    return ColumnLanes(bytesPerSample, width) > 0;
}

int ColumnLanes(int bytesPerSample, VectorWidth width)
{
#ifdef DRELMARK_COLUMNS
    switch (bytesPerSample) {
    case 3:
        // Three-byte samples are widened to 32 bits in the vector, so 256 bits hold 8 lanes and
        // not 10. The other sizes fill it as they are: 128 bits hold 128 / 8 / 2 = 8 two-byte
        // samples.
        return width >= VectorWidth::Bits256 ? static_cast<int>(width) / 32 : 0;
    case 1:
    case 2:
    case 4:
    case 8:
        return width >= VectorWidth::Bits128 ? static_cast<int>(width) / 8 / bytesPerSample : 0;
    default:
        return 0;
    }
#else
    (void)bytesPerSample;
    (void)width;
    return 0;
#endif
}

// The samples of one channel that a 16-byte piece holds: 16 of one byte, 8 of two, and 4 of three,
// since those are widened to four.
int ColumnFrames(int bytesPerSample)
{
    return 16 / (bytesPerSample == 3 ? 4 : bytesPerSample);
}

// Takes the narrowest width that can turn these samples, even if its lanes exceed the channels,
// then goes wider only while the lanes fit the frame. With two-byte samples and 8 channels, 128
// bits give 8 lanes and are chosen; 256 bits would give 16, so the search ends there. Plain means
// that no width will do.
VectorWidth ColumnVectors(int bytesPerSample, int channels, VectorWidth widest)
{
    VectorWidth chosen = VectorWidth::Plain;
    for (VectorWidth width : VectorWidths()) {
        if (width > widest || !TurnsColumns(bytesPerSample, width))
            continue;
        // Lanes past the frame would turn the next frame's channels again.
        if (chosen != VectorWidth::Plain && ColumnLanes(bytesPerSample, width) > channels)
            break;
        chosen = width;
    }
    return chosen;
}

// The width must be one the processor can run, and the one whose ColumnLanes the columns were laid
// out for, since their places are indexed by lane. A sample size without a case gives 0 and writes
// nothing.
std::int64_t TurnColumns(const unsigned char* block, std::int64_t frames, int frameBytes,
                         int bytesPerSample, const ChannelColumns& columns, VectorWidth width)
{
#ifdef DRELMARK_COLUMNS
    // Tested from the widest down, so that each width reaches its own instructions; in the other
    // order the first test would catch the wider ones too.
    if (width >= VectorWidth::Bits512) {
        switch (bytesPerSample) {
        case 1:
            return avx512::Turn<1>(block, frames, frameBytes, columns);
        case 2:
            return avx512::Turn<2>(block, frames, frameBytes, columns);
        case 3:
            return avx512::Turn<3>(block, frames, frameBytes, columns);
        case 4:
            return avx512::Turn<4>(block, frames, frameBytes, columns);
        case 8:
            return avx512::Turn<8>(block, frames, frameBytes, columns);
        default:
            return 0;
        }
    }
    if (width >= VectorWidth::Bits256) {
        switch (bytesPerSample) {
        case 1:
            return avx2::Turn<1>(block, frames, frameBytes, columns);
        case 2:
            return avx2::Turn<2>(block, frames, frameBytes, columns);
        case 3:
            return avx2::Turn<3>(block, frames, frameBytes, columns);
        case 4:
            return avx2::Turn<4>(block, frames, frameBytes, columns);
        case 8:
            return avx2::Turn<8>(block, frames, frameBytes, columns);
        default:
            return 0;
        }
    }
    if (width >= VectorWidth::Bits128) {
        switch (bytesPerSample) {
        case 1:
            return sse2::Turn<1>(block, frames, frameBytes, columns);
        case 2:
            return sse2::Turn<2>(block, frames, frameBytes, columns);
        case 4:
            return sse2::Turn<4>(block, frames, frameBytes, columns);
        case 8:
            return sse2::Turn<8>(block, frames, frameBytes, columns);
        default:
            return 0;
        }
    }
#else
    (void)block;
    (void)frames;
    (void)frameBytes;
    (void)bytesPerSample;
    (void)columns;
    (void)width;
#endif
    // Reached with plain width or without vector code: no frame is turned, and the caller takes
    // them all.
    return 0;
}
