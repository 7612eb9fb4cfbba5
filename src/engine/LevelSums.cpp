#include "engine/LevelSums.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__) && defined(__GNUC__)
// GCC 12's 512-bit intrinsics start from a vector left undefined on purpose,
// and warn about it where they are inlined.
#pragma GCC diagnostic push
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif

namespace {
// A sample as stored, signed: integers as integers, floats as they are. A
// three-byte sample is read as four bytes and shifted into place, which
// needs a byte of room after the block.
template <SampleType type> auto StoredSample(const unsigned char* at)
{
    if constexpr (type == SampleType::Float) {
        float value;
        std::memcpy(&value, at, sizeof value);
        return static_cast<double>(value);
    } else if constexpr (type == SampleType::Double) {
        double value;
        std::memcpy(&value, at, sizeof value);
        return value;
    } else if constexpr (type == SampleType::U8) {
        return static_cast<std::int32_t>(*at) - 128;
    } else if constexpr (type == SampleType::Int16) {
        std::int16_t value;
        std::memcpy(&value, at, sizeof value);
        return static_cast<std::int32_t>(value);
    } else if constexpr (type == SampleType::Int24) {
        std::uint32_t value;
        std::memcpy(&value, at, sizeof value);
        return static_cast<std::int32_t>(value << 8) >> 8;
    } else {
        std::int32_t value;
        std::memcpy(&value, at, sizeof value);
        return value;
    }
}

// Full scale of the type, and the stored values that count as clipped: an
// integer type's limits, or magnitudes from full scale up for floats.
template <SampleType type> constexpr double FullScale()
{
    if constexpr (type == SampleType::Float || type == SampleType::Double)
        return 1;
    else
        return static_cast<double>(std::int64_t{1} << (8 * BytesPerSample(type) - 1));
}

// Channels from first on. Squares of samples of up to 24 bits add up
// exactly in 64 bits over a block.
template <SampleType type>
void AddChannels(const unsigned char* block, std::int64_t frames, int channels, int first,
                 LevelSums& sums)
{
    constexpr int size = BytesPerSample(type);
    constexpr bool integer = type != SampleType::Float && type != SampleType::Double;
    using Value = std::conditional_t<integer, std::int64_t, double>;
    using Square = std::conditional_t<integer && size <= 3, std::int64_t, double>;
    constexpr Value high = integer ? static_cast<Value>(FullScale<type>()) - 1 : 1;
    constexpr Value low = -static_cast<Value>(FullScale<type>());
    // Channel by channel over a tile of frames that stays in the cache, so
    // that each channel's sums stay in registers.
    constexpr std::int64_t tileFrames = 256;
    std::vector<Value> peaks(channels);
    std::vector<Square> squares(channels);
    std::vector<std::int64_t> clips(channels);
    const std::int64_t frameBytes = static_cast<std::int64_t>(channels) * size;
    for (std::int64_t tile = 0; tile < frames; tile += tileFrames) {
        const std::int64_t count = std::min(tileFrames, frames - tile);
        for (int c = first; c < channels; ++c) {
            const unsigned char* at = block + tile * frameBytes + c * size;
            Value peak = 0;
            Square square = 0;
            std::int64_t clipped = 0;
            for (std::int64_t f = 0; f < count; ++f, at += frameBytes) {
                const Value value = StoredSample<type>(at);
                const Value magnitude = value < 0 ? -value : value;
                peak = std::max(peak, magnitude);
                square += static_cast<Square>(value) * static_cast<Square>(value);
                clipped += integer ? (value >= high || value <= low) : (magnitude >= 1);
            }
            peaks[c] = std::max(peaks[c], peak);
            squares[c] += square;
            clips[c] += clipped;
        }
    }
    for (int c = first; c < channels; ++c) {
        sums.peaks[c] = std::max(sums.peaks[c], static_cast<double>(peaks[c]));
        sums.squares[c] += static_cast<double>(squares[c]);
        sums.clips[c] += clips[c];
    }
}

template <SampleType type>
void AddFrames(const unsigned char* block, std::int64_t frames, int channels, LevelSums& sums)
{
    AddChannels<type>(block, frames, channels, 0, sums);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The lanes of a group of channels, stored after their frames were added:
// the squares of even lanes in evens, of odd lanes in odds.
struct StoredLanes
{
    const std::int32_t* mosts;
    const std::int32_t* leasts;
    const std::int32_t* clips;
    const std::int64_t* evens;
    const std::int64_t* odds;
};

void AddLanes(const StoredLanes& stored, int first, int lanes, LevelSums& sums)
{
    for (int lane = 0; lane < lanes; ++lane) {
        const int c = first + lane;
        const double peak =
            std::max<double>(stored.mosts[lane], -static_cast<double>(stored.leasts[lane]));
        sums.peaks[c] = std::max(sums.peaks[c], peak);
        const std::int64_t square = lane % 2 ? stored.odds[lane / 2] : stored.evens[lane / 2];
        sums.squares[c] += static_cast<double>(square);
        sums.clips[c] += stored.clips[lane];
    }
}

// Eight three-byte samples at a time: two overlapping 16-byte loads, a
// shuffle that puts each sample in the top of a 32-bit lane and a shift
// that brings it down with its sign.
__attribute__((target("avx2"))) void AddInt24Wide(const unsigned char* block, std::int64_t frames,
                                                  int channels, LevelSums& sums)
{
    const int groups = channels / 8;
    const std::int64_t frameBytes = static_cast<std::int64_t>(channels) * 3;
    const __m256i shuffle =
        _mm256_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, //
                         -1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    const __m256i highest = _mm256_set1_epi32((1 << 23) - 1);
    const __m256i lowest = _mm256_set1_epi32(-(1 << 23));
    for (int group = 0; group < groups; ++group) {
        const unsigned char* at = block + group * 24;
        __m256i most = _mm256_setzero_si256();
        __m256i least = _mm256_setzero_si256();
        __m256i evenSquares = _mm256_setzero_si256();
        __m256i oddSquares = _mm256_setzero_si256();
        __m256i clips = _mm256_setzero_si256();
        for (std::int64_t f = 0; f < frames; ++f, at += frameBytes) {
            const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 12));
            const __m256i bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1);
            const __m256i value = _mm256_srai_epi32(_mm256_shuffle_epi8(bytes, shuffle), 8);
            most = _mm256_max_epi32(most, value);
            least = _mm256_min_epi32(least, value);
            evenSquares = _mm256_add_epi64(evenSquares, _mm256_mul_epi32(value, value));
            const __m256i odd = _mm256_srli_epi64(value, 32);
            oddSquares = _mm256_add_epi64(oddSquares, _mm256_mul_epi32(odd, odd));
            const __m256i clipped = _mm256_or_si256(_mm256_cmpeq_epi32(value, highest),
                                                    _mm256_cmpeq_epi32(value, lowest));
            clips = _mm256_sub_epi32(clips, clipped);
        }
        alignas(32) std::int32_t mosts[8], leasts[8], clipCounts[8];
        alignas(32) std::int64_t evens[4], odds[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(mosts), most);
        _mm256_store_si256(reinterpret_cast<__m256i*>(leasts), least);
        _mm256_store_si256(reinterpret_cast<__m256i*>(clipCounts), clips);
        _mm256_store_si256(reinterpret_cast<__m256i*>(evens), evenSquares);
        _mm256_store_si256(reinterpret_cast<__m256i*>(odds), oddSquares);
        AddLanes({mosts, leasts, clipCounts, evens, odds}, group * 8, 8, sums);
    }
    AddChannels<SampleType::Int24>(block, frames, channels, groups * 8, sums);
}

// Sixteen three-byte samples at a time: one byte permute puts each in the
// top of a 32-bit lane. A group of fewer channels loads only its own bytes.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void
AddInt24Widest(const unsigned char* block, std::int64_t frames, int channels, LevelSums& sums)
{
    const std::int64_t frameBytes = static_cast<std::int64_t>(channels) * 3;
    alignas(64) std::uint8_t spread[64];
    for (int lane = 0; lane < 16; ++lane) {
        spread[4 * lane] = 0;
        for (int byte = 1; byte < 4; ++byte)
            spread[4 * lane + byte] = static_cast<std::uint8_t>(3 * lane + byte - 1);
    }
    const __m512i widen = _mm512_load_si512(spread);
    const __m512i highest = _mm512_set1_epi32((1 << 23) - 1);
    const __m512i lowest = _mm512_set1_epi32(-(1 << 23));
    const __m512i one = _mm512_set1_epi32(1);
    for (int first = 0; first < channels; first += 16) {
        const int lanes = std::min(16, channels - first);
        const __mmask64 bytes = lanes == 16 ? ~__mmask64{0} : (__mmask64{1} << (3 * lanes)) - 1;
        const unsigned char* at = block + first * 3;
        __m512i most = _mm512_setzero_si512();
        __m512i least = _mm512_setzero_si512();
        __m512i evenSquares = _mm512_setzero_si512();
        __m512i oddSquares = _mm512_setzero_si512();
        __m512i clips = _mm512_setzero_si512();
        for (std::int64_t f = 0; f < frames; ++f, at += frameBytes) {
            const __m512i loaded = _mm512_maskz_loadu_epi8(bytes, at);
            const __m512i value = _mm512_srai_epi32(_mm512_permutexvar_epi8(widen, loaded), 8);
            most = _mm512_max_epi32(most, value);
            least = _mm512_min_epi32(least, value);
            evenSquares = _mm512_add_epi64(evenSquares, _mm512_mul_epi32(value, value));
            const __m512i odd = _mm512_srli_epi64(value, 32);
            oddSquares = _mm512_add_epi64(oddSquares, _mm512_mul_epi32(odd, odd));
        }
        // Clipped samples are rare: counted only where a limit was met.
        if (_mm512_cmpeq_epi32_mask(most, highest) | _mm512_cmpeq_epi32_mask(least, lowest)) {
            at = block + first * 3;
            for (std::int64_t f = 0; f < frames; ++f, at += frameBytes) {
                const __m512i loaded = _mm512_maskz_loadu_epi8(bytes, at);
                const __m512i value = _mm512_srai_epi32(_mm512_permutexvar_epi8(widen, loaded), 8);
                const __mmask16 clipped = _mm512_cmpeq_epi32_mask(value, highest) |
                                          _mm512_cmpeq_epi32_mask(value, lowest);
                clips = _mm512_mask_add_epi32(clips, clipped, clips, one);
            }
        }
        alignas(64) std::int32_t mosts[16], leasts[16], clipCounts[16];
        alignas(64) std::int64_t evens[8], odds[8];
        _mm512_store_si512(mosts, most);
        _mm512_store_si512(leasts, least);
        _mm512_store_si512(clipCounts, clips);
        _mm512_store_si512(evens, evenSquares);
        _mm512_store_si512(odds, oddSquares);
        AddLanes({mosts, leasts, clipCounts, evens, odds}, first, lanes, sums);
    }
}

// The compiler's vector of count values of type T.
template <typename T, int count> struct Lanes;
#define DRELMARK_LANES(T)                                                                          \
    template <> struct Lanes<T, 2>                                                                 \
    {                                                                                              \
        typedef T Vector __attribute__((vector_size(2 * sizeof(T))));                              \
    };                                                                                             \
    template <> struct Lanes<T, 4>                                                                 \
    {                                                                                              \
        typedef T Vector __attribute__((vector_size(4 * sizeof(T))));                              \
    };                                                                                             \
    template <> struct Lanes<T, 8>                                                                 \
    {                                                                                              \
        typedef T Vector __attribute__((vector_size(8 * sizeof(T))));                              \
    };
DRELMARK_LANES(double)
DRELMARK_LANES(float)
DRELMARK_LANES(std::int64_t)
DRELMARK_LANES(std::int32_t)
DRELMARK_LANES(std::int16_t)
DRELMARK_LANES(std::uint8_t)
#undef DRELMARK_LANES

// Channels side by side in the lanes of a vector of doubles, a group of
// lanes at a time, over the same tiles of frames as the plain loop, so that
// every figure comes out as that loop's. Squares of integer samples of up
// to 24 bits are exact in doubles over 64 frames and then summed exactly in
// 64 bits; those of 32-bit and float samples are summed per tile in the
// plain loop's order. The comparisons are the plain loop's too, which keeps
// its way with NaN and negative zero. Written with the compiler's generic
// vectors, so that each width's wrapper below makes its own instructions.
// Channels from first on; those short of a group go the plain way.
template <SampleType type, int lanes>
__attribute__((always_inline)) inline void
AddInLanes(const unsigned char* block, std::int64_t frames, int channels, int from, LevelSums& sums)
{
    using Doubles = typename Lanes<double, lanes>::Vector;
    using Longs = typename Lanes<std::int64_t, lanes>::Vector;
    constexpr int size = BytesPerSample(type);
    constexpr bool integer = type != SampleType::Float && type != SampleType::Double;
    constexpr bool exactSquares = integer && size <= 3;
    constexpr std::int64_t tileFrames = exactSquares ? 64 : 256;
    constexpr double high = integer ? FullScale<type>() - 1 : 1;
    constexpr double low = -FullScale<type>();
    const int grouped = from + (channels - from) / lanes * lanes;
    const std::int64_t frameBytes = static_cast<std::int64_t>(channels) * size;
    std::vector<double> peaks(static_cast<size_t>(grouped));
    std::vector<double> squares(static_cast<size_t>(grouped));
    std::vector<std::int64_t> exact(static_cast<size_t>(grouped));
    std::vector<std::int64_t> clips(static_cast<size_t>(grouped));
    for (std::int64_t tile = 0; tile < frames; tile += tileFrames) {
        const std::int64_t count = std::min(tileFrames, frames - tile);
        for (int first = from; first < grouped; first += lanes) {
            const unsigned char* at = block + tile * frameBytes + first * size;
            Doubles peak;
            std::memcpy(&peak, &peaks[first], sizeof peak);
            Doubles square = {};
            Longs clipped = {};
            for (std::int64_t f = 0; f < count; ++f, at += frameBytes) {
                Doubles value;
                if constexpr (type == SampleType::Double) {
                    std::memcpy(&value, at, sizeof value);
                } else if constexpr (type == SampleType::Int24) {
                    typename Lanes<std::int32_t, lanes>::Vector stored;
                    for (int lane = 0; lane < lanes; ++lane)
                        stored[lane] = StoredSample<type>(at + 3 * lane);
                    value = __builtin_convertvector(stored, Doubles);
                } else {
                    using Stored = std::conditional_t<
                        type == SampleType::Float, float,
                        std::conditional_t<type == SampleType::Int32, std::int32_t,
                                           std::conditional_t<type == SampleType::Int16,
                                                              std::int16_t, std::uint8_t>>>;
                    typename Lanes<Stored, lanes>::Vector stored;
                    std::memcpy(&stored, at, sizeof stored);
                    // Integers widen step by step to 32 bits, which the
                    // instructions turn into doubles: in one step the
                    // compiler converts them sample by sample.
                    using Wide = std::conditional_t<integer, std::int32_t, float>;
                    using Widened = typename Lanes<Wide, lanes>::Vector;
                    if constexpr (type == SampleType::U8)
                        value = __builtin_convertvector(
                            __builtin_convertvector(
                                __builtin_convertvector(
                                    stored, typename Lanes<std::int16_t, lanes>::Vector),
                                Widened),
                            Doubles);
                    else
                        value = __builtin_convertvector(__builtin_convertvector(stored, Widened),
                                                        Doubles);
                    if constexpr (type == SampleType::U8)
                        value -= 128.0;
                }
                const Doubles magnitude = value < 0.0 ? -value : value;
                peak = peak < magnitude ? magnitude : peak;
                square += value * value;
                if constexpr (integer) {
                    // One limit or the other, never both.
                    clipped -= value >= high;
                    clipped -= value <= low;
                } else
                    clipped -= magnitude >= 1.0;
            }
            std::memcpy(&peaks[first], &peak, sizeof peak);
            for (int lane = 0; lane < lanes; ++lane) {
                if constexpr (exactSquares)
                    exact[first + lane] += static_cast<std::int64_t>(square[lane]);
                else
                    squares[first + lane] += square[lane];
                clips[first + lane] += clipped[lane];
            }
        }
    }
    for (int c = from; c < grouped; ++c) {
        sums.peaks[c] = std::max(sums.peaks[c], peaks[c]);
        sums.squares[c] += exactSquares ? static_cast<double>(exact[c]) : squares[c];
        sums.clips[c] += clips[c];
    }
    AddChannels<type>(block, frames, channels, grouped, sums);
}

template <SampleType type>
__attribute__((target("sse2"))) void AddIn128(const unsigned char* block, std::int64_t frames,
                                              int channels, LevelSums& sums)
{
    AddInLanes<type, 2>(block, frames, channels, 0, sums);
}

template <SampleType type>
__attribute__((target("avx2"))) void AddIn256(const unsigned char* block, std::int64_t frames,
                                              int channels, LevelSums& sums)
{
    AddInLanes<type, 4>(block, frames, channels, 0, sums);
}

template <SampleType type>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void
AddIn512(const unsigned char* block, std::int64_t frames, int channels, LevelSums& sums)
{
    AddInLanes<type, 8>(block, frames, channels, 0, sums);
}

// Two-byte samples in their own lanes, two frames at a time: interleaving
// the frames puts each channel's two samples side by side, so that one
// multiply-add squares and sums them per channel. Such a sum reaches 2^31
// only as two samples at the low limit, and is read unsigned. The lanes of
// a 32-bit sum stand per 128 bits in this order: the interleave of the
// lower four channels of each eight, then that of the upper four.
constexpr int kInt16TileFrames = 2048; // clip counts of 16 bits stay short of their limit

// Where a channel's square sums end up: 64-bit lane lane of the even or odd
// sums of the lower or upper interleave, by the channel within its group.
constexpr int Int16Channel(int lane, bool upper, bool odd)
{
    return 8 * (lane / 2) + (upper ? 4 : 0) + 2 * (lane % 2) + (odd ? 1 : 0);
}

// The lanes of a group of count channels from first, stored from vectors of
// vectorLanes two-byte lanes.
void AddInt16Lanes(const std::int16_t* mosts, const std::int16_t* leasts, const std::int16_t* clips,
                   const std::int64_t* const squares[4], int first, int vectorLanes, int count,
                   LevelSums& sums)
{
    for (int lane = 0; lane < count; ++lane) {
        const int c = first + lane;
        const double peak = std::max<double>(mosts[lane], -static_cast<double>(leasts[lane]));
        sums.peaks[c] = std::max(sums.peaks[c], peak);
        sums.clips[c] += clips[lane];
    }
    // Lanes past the group's channels hold zeros.
    for (int part = 0; part < 4; ++part) {
        for (int lane = 0; lane < vectorLanes / 4; ++lane) {
            const int c = Int16Channel(lane, part >= 2, part % 2 == 1);
            if (c < count)
                sums.squares[first + c] += static_cast<double>(squares[part][lane]);
        }
    }
}

__attribute__((target("avx2"))) void AddInt16Wide(const unsigned char* block, std::int64_t frames,
                                                  int channels, LevelSums& sums)
{
    const int grouped = channels / 16 * 16;
    const std::int64_t frameBytes = static_cast<std::int64_t>(channels) * 2;
    const __m256i highest = _mm256_set1_epi16(32767);
    const __m256i lowest = _mm256_set1_epi16(-32768);
    const __m256i lowHalves = _mm256_set1_epi64x(0xFFFFFFFF);
    for (std::int64_t tile = 0; tile < frames; tile += kInt16TileFrames) {
        const std::int64_t count = std::min<std::int64_t>(kInt16TileFrames, frames - tile);
        for (int first = 0; first < grouped; first += 16) {
            const unsigned char* at = block + tile * frameBytes + first * 2;
            __m256i most = _mm256_setzero_si256();
            __m256i least = _mm256_setzero_si256();
            __m256i clips = _mm256_setzero_si256();
            __m256i squares[4] = {most, most, most, most};
            for (std::int64_t f = 0; f < count; f += 2, at += 2 * frameBytes) {
                const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
                // A frame left alone is paired with silence.
                const __m256i b =
                    f + 1 < count
                        ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + frameBytes))
                        : _mm256_setzero_si256();
                most = _mm256_max_epi16(most, _mm256_max_epi16(a, b));
                least = _mm256_min_epi16(least, _mm256_min_epi16(a, b));
                const __m256i lower = _mm256_unpacklo_epi16(a, b);
                const __m256i upper = _mm256_unpackhi_epi16(a, b);
                const __m256i lowerSums = _mm256_madd_epi16(lower, lower);
                const __m256i upperSums = _mm256_madd_epi16(upper, upper);
                squares[0] = _mm256_add_epi64(squares[0], _mm256_and_si256(lowerSums, lowHalves));
                squares[1] = _mm256_add_epi64(squares[1], _mm256_srli_epi64(lowerSums, 32));
                squares[2] = _mm256_add_epi64(squares[2], _mm256_and_si256(upperSums, lowHalves));
                squares[3] = _mm256_add_epi64(squares[3], _mm256_srli_epi64(upperSums, 32));
            }
            // Clipped samples are rare: counted only where a limit was met.
            const __m256i met = _mm256_or_si256(_mm256_cmpeq_epi16(most, highest),
                                                _mm256_cmpeq_epi16(least, lowest));
            if (!_mm256_testz_si256(met, met)) {
                at = block + tile * frameBytes + first * 2;
                for (std::int64_t f = 0; f < count; ++f, at += frameBytes) {
                    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
                    clips = _mm256_sub_epi16(clips, _mm256_cmpeq_epi16(a, highest));
                    clips = _mm256_sub_epi16(clips, _mm256_cmpeq_epi16(a, lowest));
                }
            }
            alignas(32) std::int16_t mosts[16], leasts[16], clipCounts[16];
            alignas(32) std::int64_t sums64[4][4];
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(mosts), most);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(leasts), least);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(clipCounts), clips);
            for (int part = 0; part < 4; ++part)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums64[part]), squares[part]);
            const std::int64_t* const parts[4] = {sums64[0], sums64[1], sums64[2], sums64[3]};
            AddInt16Lanes(mosts, leasts, clipCounts, parts, first, 16, 16, sums);
        }
    }
    AddInLanes<SampleType::Int16, 4>(block, frames, channels, grouped, sums);
}

// Thirty-two channels at a time; a group of fewer loads only its own.
__attribute__((target("avx512f,avx512bw"))) void
AddInt16Widest(const unsigned char* block, std::int64_t frames, int channels, LevelSums& sums)
{
    const std::int64_t frameBytes = static_cast<std::int64_t>(channels) * 2;
    const __m512i highest = _mm512_set1_epi16(32767);
    const __m512i lowest = _mm512_set1_epi16(-32768);
    const __m512i lowHalves = _mm512_set1_epi64(0xFFFFFFFF);
    const __m512i one = _mm512_set1_epi16(1);
    for (std::int64_t tile = 0; tile < frames; tile += kInt16TileFrames) {
        const std::int64_t count = std::min<std::int64_t>(kInt16TileFrames, frames - tile);
        for (int first = 0; first < channels; first += 32) {
            const int lanes = std::min(32, channels - first);
            const __mmask32 loaded = lanes == 32 ? ~__mmask32{0} : (__mmask32{1} << lanes) - 1;
            const unsigned char* at = block + tile * frameBytes + first * 2;
            __m512i most = _mm512_setzero_si512();
            __m512i least = _mm512_setzero_si512();
            __m512i clips = _mm512_setzero_si512();
            __m512i squares[4] = {most, most, most, most};
            for (std::int64_t f = 0; f < count; f += 2, at += 2 * frameBytes) {
                const __m512i a = _mm512_maskz_loadu_epi16(loaded, at);
                const __m512i b = f + 1 < count ? _mm512_maskz_loadu_epi16(loaded, at + frameBytes)
                                                : _mm512_setzero_si512();
                most = _mm512_max_epi16(most, _mm512_max_epi16(a, b));
                least = _mm512_min_epi16(least, _mm512_min_epi16(a, b));
                const __m512i lower = _mm512_unpacklo_epi16(a, b);
                const __m512i upper = _mm512_unpackhi_epi16(a, b);
                const __m512i lowerSums = _mm512_madd_epi16(lower, lower);
                const __m512i upperSums = _mm512_madd_epi16(upper, upper);
                squares[0] = _mm512_add_epi64(squares[0], _mm512_and_si512(lowerSums, lowHalves));
                squares[1] = _mm512_add_epi64(squares[1], _mm512_srli_epi64(lowerSums, 32));
                squares[2] = _mm512_add_epi64(squares[2], _mm512_and_si512(upperSums, lowHalves));
                squares[3] = _mm512_add_epi64(squares[3], _mm512_srli_epi64(upperSums, 32));
            }
            // Clipped samples are rare: counted only where a limit was met.
            if (_mm512_cmpeq_epi16_mask(most, highest) | _mm512_cmpeq_epi16_mask(least, lowest)) {
                at = block + tile * frameBytes + first * 2;
                for (std::int64_t f = 0; f < count; ++f, at += frameBytes) {
                    const __m512i a = _mm512_maskz_loadu_epi16(loaded, at);
                    clips = _mm512_mask_add_epi16(clips,
                                                  _mm512_cmpeq_epi16_mask(a, highest) |
                                                      _mm512_cmpeq_epi16_mask(a, lowest),
                                                  clips, one);
                }
            }
            alignas(64) std::int16_t mosts[32], leasts[32], clipCounts[32];
            alignas(64) std::int64_t sums64[4][8];
            _mm512_storeu_si512(mosts, most);
            _mm512_storeu_si512(leasts, least);
            _mm512_storeu_si512(clipCounts, clips);
            for (int part = 0; part < 4; ++part)
                _mm512_storeu_si512(sums64[part], squares[part]);
            const std::int64_t* const parts[4] = {sums64[0], sums64[1], sums64[2], sums64[3]};
            AddInt16Lanes(mosts, leasts, clipCounts, parts, first, 32, lanes, sums);
        }
    }
}

// Floats sixteen channels at a time in their own lanes: the peak and the
// clips need no doubles, the squares are taken in doubles as the plain loop
// takes them and summed over its tiles in its order. A group of fewer
// channels loads only its own.
__attribute__((target("avx512f,avx512bw"))) void
AddFloatWidest(const unsigned char* block, std::int64_t frames, int channels, LevelSums& sums)
{
    constexpr std::int64_t tileFrames = 256; // the plain loop's
    const std::int64_t frameBytes = static_cast<std::int64_t>(channels) * 4;
    const __m512 one = _mm512_set1_ps(1);
    const __m512i count1 = _mm512_set1_epi32(1);
    for (int first = 0; first < channels; first += 16) {
        const int lanes = std::min(16, channels - first);
        const __mmask16 loaded = static_cast<__mmask16>((1u << lanes) - 1);
        __m512 peak = _mm512_setzero_ps();
        __m512i clips = _mm512_setzero_si512();
        __m512d lowerSquares = _mm512_setzero_pd();
        __m512d upperSquares = _mm512_setzero_pd();
        for (std::int64_t tile = 0; tile < frames; tile += tileFrames) {
            const std::int64_t count = std::min(tileFrames, frames - tile);
            const unsigned char* at = block + tile * frameBytes + first * 4;
            __m512d lowerTile = _mm512_setzero_pd();
            __m512d upperTile = _mm512_setzero_pd();
            for (std::int64_t f = 0; f < count; ++f, at += frameBytes) {
                const __m512 value = _mm512_maskz_loadu_ps(loaded, at);
                const __m512 magnitude = _mm512_abs_ps(value);
                // A NaN leaves the peak as it was, as in the plain loop.
                peak = _mm512_max_ps(magnitude, peak);
                clips = _mm512_mask_add_epi32(clips, _mm512_cmp_ps_mask(magnitude, one, _CMP_GE_OQ),
                                              clips, count1);
                const __m512d lower = _mm512_cvtps_pd(_mm512_castps512_ps256(value));
                const __m512d upper = _mm512_cvtps_pd(
                    _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(value), 1)));
                lowerTile = _mm512_add_pd(lowerTile, _mm512_mul_pd(lower, lower));
                upperTile = _mm512_add_pd(upperTile, _mm512_mul_pd(upper, upper));
            }
            lowerSquares = _mm512_add_pd(lowerSquares, lowerTile);
            upperSquares = _mm512_add_pd(upperSquares, upperTile);
        }
        alignas(64) float peaks[16];
        alignas(64) std::int32_t clipCounts[16];
        alignas(64) double squares[16];
        _mm512_storeu_ps(peaks, peak);
        _mm512_storeu_si512(clipCounts, clips);
        _mm512_storeu_pd(squares, lowerSquares);
        _mm512_storeu_pd(squares + 8, upperSquares);
        for (int lane = 0; lane < lanes; ++lane) {
            const int c = first + lane;
            sums.peaks[c] = std::max(sums.peaks[c], static_cast<double>(peaks[lane]));
            sums.squares[c] += squares[lane];
            sums.clips[c] += clipCounts[lane];
        }
    }
}

// The type's vector adder no wider than width; none below 128 bits.
template <SampleType type> LevelAdder VectorAdder(VectorWidth width)
{
    if (width >= VectorWidth::Bits512)
        return type == SampleType::Int24   ? AddInt24Widest
               : type == SampleType::Int16 ? AddInt16Widest
               : type == SampleType::Float ? AddFloatWidest
                                           : AddIn512<type>;
    if (width >= VectorWidth::Bits256)
        return type == SampleType::Int24   ? AddInt24Wide
               : type == SampleType::Int16 ? AddInt16Wide
                                           : AddIn256<type>;
    if (width >= VectorWidth::Bits128)
        return AddIn128<type>;
    return nullptr;
}
#endif

void AddInt24(const unsigned char* block, std::int64_t frames, int channels, LevelSums& sums)
{
    AddChannels<SampleType::Int24>(block, frames, channels, 0, sums);
}

// The widest vector adder of the type no wider than width, the plain loop
// where there is none.
template <SampleType type> LevelAdder Widest(VectorWidth width, LevelAdder plain)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (const LevelAdder wide = VectorAdder<type>(width))
        return wide;
#endif
    (void)width;
    return plain;
}
} // namespace

void LevelSums::Merge(const LevelSums& other)
{
    for (size_t c = 0; c < peaks.size(); ++c) {
        peaks[c] = std::max(peaks[c], other.peaks[c]);
        squares[c] += other.squares[c];
        clips[c] += other.clips[c];
    }
}

LevelAdder LevelAdderFor(SampleType type, VectorWidth width)
{
    switch (type) {
    case SampleType::U8:
        return Widest<SampleType::U8>(width, AddFrames<SampleType::U8>);
    case SampleType::Int16:
        return Widest<SampleType::Int16>(width, AddFrames<SampleType::Int16>);
    case SampleType::Int24:
        return Widest<SampleType::Int24>(width, AddInt24);
    case SampleType::Int32:
        return Widest<SampleType::Int32>(width, AddFrames<SampleType::Int32>);
    case SampleType::Float:
        return Widest<SampleType::Float>(width, AddFrames<SampleType::Float>);
    case SampleType::Double:
        return Widest<SampleType::Double>(width, AddFrames<SampleType::Double>);
    case SampleType::Other:
        break;
    }
    return nullptr;
}

double FullScaleOf(SampleType type)
{
    switch (type) {
    case SampleType::U8:
        return FullScale<SampleType::U8>();
    case SampleType::Int16:
        return FullScale<SampleType::Int16>();
    case SampleType::Int24:
        return FullScale<SampleType::Int24>();
    case SampleType::Int32:
        return FullScale<SampleType::Int32>();
    default:
        return 1;
    }
}
