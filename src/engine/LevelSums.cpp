#include "engine/LevelSums.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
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
        for (int lane = 0; lane < 8; ++lane) {
            const int c = group * 8 + lane;
            const double peak = std::max<double>(mosts[lane], -static_cast<double>(leasts[lane]));
            sums.peaks[c] = std::max(sums.peaks[c], peak);
            sums.squares[c] += static_cast<double>(lane % 2 ? odds[lane / 2] : evens[lane / 2]);
            sums.clips[c] += clipCounts[lane];
        }
    }
    AddChannels<SampleType::Int24>(block, frames, channels, groups * 8, sums);
}

void AddInt24(const unsigned char* block, std::int64_t frames, int channels, LevelSums& sums)
{
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide && channels >= 8)
        AddInt24Wide(block, frames, channels, sums);
    else
        AddChannels<SampleType::Int24>(block, frames, channels, 0, sums);
}
#else
void AddInt24(const unsigned char* block, std::int64_t frames, int channels, LevelSums& sums)
{
    AddChannels<SampleType::Int24>(block, frames, channels, 0, sums);
}
#endif
} // namespace

void LevelSums::Merge(const LevelSums& other)
{
    for (size_t c = 0; c < peaks.size(); ++c) {
        peaks[c] = std::max(peaks[c], other.peaks[c]);
        squares[c] += other.squares[c];
        clips[c] += other.clips[c];
    }
}

LevelAdder LevelAdderFor(SampleType type)
{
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
