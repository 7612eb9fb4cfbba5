#include "engine/LevelSums.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__) && defined(__GNUC__)
// GCC 12's 512-bit intrinsics start from a vector left undefined on purpose,
// and warn about it where they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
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
            const __mmask16 clipped =
                _mm512_cmpeq_epi32_mask(value, highest) | _mm512_cmpeq_epi32_mask(value, lowest);
            clips = _mm512_mask_add_epi32(clips, clipped, clips, one);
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
#endif

void AddInt24(const unsigned char* block, std::int64_t frames, int channels, LevelSums& sums)
{
    AddChannels<SampleType::Int24>(block, frames, channels, 0, sums);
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
#if defined(__x86_64__) && defined(__GNUC__)
    if (type == SampleType::Int24 && width >= VectorWidth::Bits512)
        return AddInt24Widest;
    if (type == SampleType::Int24 && width >= VectorWidth::Bits256)
        return AddInt24Wide;
#endif
    (void)width;
    switch (type) {
    case SampleType::U8:
        return AddFrames<SampleType::U8>;
    case SampleType::Int16:
        return AddFrames<SampleType::Int16>;
    case SampleType::Int24:
        return AddInt24;
    case SampleType::Int32:
        return AddFrames<SampleType::Int32>;
    case SampleType::Float:
        return AddFrames<SampleType::Float>;
    case SampleType::Double:
        return AddFrames<SampleType::Double>;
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
