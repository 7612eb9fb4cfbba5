#include "engine/MixKernel.h"

#include <algorithm>
#include <cmath>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>
#include <limits>
#include <utility>

namespace {
constexpr double kSampleMax = std::numeric_limits<std::int32_t>::max();
constexpr double kSampleMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();

double GainFactor(const RemixGain& gain)
{
    const double value = gain.value.value_or(gain.kind == RemixGainKind::Factor ? 1 : 0);
    switch (gain.kind) {
    case RemixGainKind::Factor:
        return value;
    case RemixGainKind::Decibels:
        return std::exp(value * M_LN10 * 0.05);
    case RemixGainKind::Inverted:
        return -std::exp(value * M_LN10 * 0.05);
    case RemixGainKind::None:
        break;
    }
    return 1;
}

bool AutomaticWeight(const RemixTable& table, const RemixOutput& output)
{
    return table.mode == RemixMode::Automatic ||
           (table.mode == RemixMode::Default && !output.GivesGain());
}

// A double SoX holds as a sample: rounded half away from zero and clipped.
// NaN (a NaN gain, an infinite one times silence, a NaN float sample) fails
// both of SoX's clip tests and goes to the processor's conversion, which on
// x86 gives the lowest sample, not counted as clipped; it is held there
// before converting, as the vector paths' max does, so that no conversion
// meets a value outside the int's range. Without branches: the sign of a mix
// is as good as random.
template <typename Flag> inline std::int32_t RoundClip(double value, Flag& clipped)
{
    clipped |= (value >= kSampleMax + 0.5) | (value <= kSampleMin - 0.5);
    const double held = std::min(value > kSampleMin ? value : kSampleMin, kSampleMax);
    return static_cast<std::int32_t>(held + std::copysign(0.5, held));
}

// SoX's reading of a float sample, which clips only past full scale; NaN
// reads as the lowest sample, unclipped (see RoundClip).
inline std::int32_t FloatToSample(double value, bool& clipped)
{
    const double scaled = value * (kSampleMax + 1.0);
    if (scaled >= kSampleMax + 0.5) {
        clipped = clipped || scaled > kSampleMax + 1.0;
        return kInt32Max;
    }
    return RoundClip(scaled, clipped);
}

// SoX's narrowing of a sample to a signed integer of Bits: half a step
// added, then the low bits dropped; clipped at the top only.
template <int Bits> inline std::int32_t Narrow(std::int32_t sample, bool& clipped)
{
    constexpr std::int32_t half = 1 << (31 - Bits);
    if (sample > kInt32Max - half) {
        clipped = true;
        return (1 << (Bits - 1)) - 1;
    }
    const std::uint32_t shifted = static_cast<std::uint32_t>(sample + half) >> (32 - Bits);
    return static_cast<std::int32_t>(shifted << (32 - Bits)) >> (32 - Bits);
}

template <SampleType Type> struct Samples;

template <> struct Samples<SampleType::U8>
{
    static constexpr int kSampleBytes = 1;
    static std::int32_t Read(const unsigned char* at, bool&)
    {
        return static_cast<std::int32_t>(static_cast<std::int8_t>(at[0] ^ 0x80)) * (1 << 24);
    }
    static void Write(std::int32_t sample, unsigned char* to, bool& clipped)
    {
        to[0] = static_cast<unsigned char>(Narrow<8>(sample, clipped) ^ 0x80);
    }
};

template <> struct Samples<SampleType::Int16>
{
    static constexpr int kSampleBytes = 2;
    static std::int32_t Read(const unsigned char* at, bool&)
    {
        std::int16_t value;
        std::memcpy(&value, at, 2);
        return static_cast<std::int32_t>(value) * (1 << 16);
    }
    static void Write(std::int32_t sample, unsigned char* to, bool& clipped)
    {
        const auto value = static_cast<std::int16_t>(Narrow<16>(sample, clipped));
        std::memcpy(to, &value, 2);
    }
};

template <> struct Samples<SampleType::Int24>
{
    static constexpr int kSampleBytes = 3;
    static std::int32_t Read(const unsigned char* at, bool&)
    {
        const std::uint32_t bytes = at[0] << 8 | at[1] << 16 | std::uint32_t(at[2]) << 24;
        return static_cast<std::int32_t>(bytes);
    }
    static void Write(std::int32_t sample, unsigned char* to, bool& clipped)
    {
        const auto value = static_cast<std::uint32_t>(Narrow<24>(sample, clipped));
        to[0] = value & 0xFF;
        to[1] = value >> 8 & 0xFF;
        to[2] = value >> 16 & 0xFF;
    }
};

template <> struct Samples<SampleType::Int32>
{
    static constexpr int kSampleBytes = 4;
    static std::int32_t Read(const unsigned char* at, bool&)
    {
        std::int32_t value;
        std::memcpy(&value, at, 4);
        return value;
    }
    static void Write(std::int32_t sample, unsigned char* to, bool&)
    {
        std::memcpy(to, &sample, 4);
    }
};

template <> struct Samples<SampleType::Float>
{
    static constexpr int kSampleBytes = 4;
    static std::int32_t Read(const unsigned char* at, bool& clipped)
    {
        float value;
        std::memcpy(&value, at, 4);
        return FloatToSample(value, clipped);
    }
    // SoX keeps 25 bits of the sample, rounded half up, and counts a sample
    // that rounds up to full scale as clipped.
    static void Write(std::int32_t sample, unsigned char* to, bool& clipped)
    {
        float value = 1;
        if (sample > kInt32Max - 64)
            clipped = true;
        else
            value = static_cast<float>(((sample + 64) & ~127) * (1.0 / (kSampleMax + 1.0)));
        std::memcpy(to, &value, 4);
    }
};

template <> struct Samples<SampleType::Double>
{
    static constexpr int kSampleBytes = 8;
    static std::int32_t Read(const unsigned char* at, bool& clipped)
    {
        double value;
        std::memcpy(&value, at, 8);
        return FloatToSample(value, clipped);
    }
    static void Write(std::int32_t sample, unsigned char* to, bool&)
    {
        const double value = sample * (1.0 / (kSampleMax + 1.0));
        std::memcpy(to, &value, 8);
    }
};

// RoundClip over sums, two at a time with 128-bit vectors; true where a
// sum clipped. The max gives its second operand where the first is NaN: the
// lowest sample, as RoundClip holds it.
inline void RoundClipAll(const double* sums, int count, std::int32_t* mixed, unsigned char* clipped,
                         VectorWidth width)
{
    int i = 0;
#ifdef __SSE2__
    const int paired = width >= VectorWidth::Bits128 ? count / 2 * 2 : 0;
    const __m128d highest = _mm_set1_pd(kSampleMax);
    const __m128d lowest = _mm_set1_pd(kSampleMin);
    const __m128d clipsAbove = _mm_set1_pd(kSampleMax + 0.5);
    const __m128d clipsBelow = _mm_set1_pd(kSampleMin - 0.5);
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d half = _mm_set1_pd(0.5);
    for (; i < paired; i += 2) {
        const __m128d sum = _mm_loadu_pd(sums + i);
        const int over = _mm_movemask_pd(
            _mm_or_pd(_mm_cmpge_pd(sum, clipsAbove), _mm_cmple_pd(sum, clipsBelow)));
        const __m128d held = _mm_min_pd(_mm_max_pd(sum, lowest), highest);
        const __m128d away = _mm_or_pd(_mm_and_pd(held, sign), half);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(mixed + i),
                         _mm_cvttpd_epi32(_mm_add_pd(held, away)));
        // over holds one bit per sum.
        clipped[i] |= static_cast<unsigned char>(over & 1);
        clipped[i + 1] |= static_cast<unsigned char>(over >> 1);
    }
#else
    (void)width;
#endif
    for (; i < count; ++i)
        mixed[i] = RoundClip(sums[i], clipped[i]);
}

// One output channel, Terms terms (any number when 0), frames outStep
// bytes apart in out, a chunk of frames at a time: the samples are read,
// mixed and rounded, then stored. A sample is counted once, whether it
// clipped as read, as mixed or as stored.
template <SampleType Type, int Terms>
std::int64_t MixChannel(const std::vector<MixTerm>& terms, const unsigned char* block,
                        std::int64_t frames, int frameBytes, unsigned char* out, int outStep,
                        VectorWidth width)
{
    using S = Samples<Type>;
    constexpr int kFramesAtOnce = 128;
    const int count = Terms > 0 ? Terms : static_cast<int>(terms.size());
    double sums[kFramesAtOnce];
    std::int32_t mixed[kFramesAtOnce];
    unsigned char clipped[kFramesAtOnce];
    std::int64_t clips = 0;
    for (std::int64_t start = 0; start < frames; start += kFramesAtOnce) {
        const int chunk = static_cast<int>(std::min<std::int64_t>(kFramesAtOnce, frames - start));
        const unsigned char* first = block + start * frameBytes;
        std::memset(clipped, 0, sizeof clipped);
        if (count == 0)
            std::memset(sums, 0, sizeof sums);
        for (int t = 0; t < count; ++t) {
            const unsigned char* at = first + terms[t].channel * S::kSampleBytes;
            const double factor = terms[t].factor;
            // SoX sums from zero; 0 + x is x but for the sign of a zero,
            // which rounding does not see.
            for (int i = 0; i < chunk; ++i, at += frameBytes) {
                bool readClipped = false;
                const double term = S::Read(at, readClipped) * factor;
                sums[i] = t == 0 ? term : sums[i] + term;
                clipped[i] |= readClipped;
            }
        }
        RoundClipAll(sums, chunk, mixed, clipped, width);
        unsigned char* to = out + start * outStep;
        for (int i = 0; i < chunk; ++i, to += outStep) {
            bool storeClipped = clipped[i];
            S::Write(mixed[i], to, storeClipped);
            clips += storeClipped ? 1 : 0;
        }
    }
    return clips;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define DRELMARK_WIDE_MIX 1

// Integer samples of Bits bits, loaded four at a time onto the 32-bit scale
// and narrowed back as Narrow does, for the wide mix.
template <int Bits> struct WideSamples
{
    static constexpr int kSampleBytes = Bits / 8;

    // Frames whose loads stay within the block: a three-byte sample is
    // loaded with the byte after it, which the last frame lacks for the
    // frame's last channel.
    static std::int64_t Loadable(const MixFactors& factors, std::int64_t frames, int frameBytes)
    {
        if constexpr (Bits == 24) {
            for (const std::vector<MixTerm>& terms : factors) {
                for (const MixTerm& term : terms) {
                    if ((term.channel + 1) * kSampleBytes >= frameBytes)
                        return std::max<std::int64_t>(0, frames - 1);
                }
            }
        }
        return frames;
    }

    __attribute__((target("avx2"))) static __m128i Load(const unsigned char* at, int step)
    {
        std::uint32_t value[4];
        for (int i = 0; i < 4; ++i, at += step) {
            if constexpr (Bits == 16) {
                std::uint16_t half;
                std::memcpy(&half, at, 2);
                value[i] = half;
            } else {
                std::memcpy(&value[i], at, 4);
            }
        }
        const __m128i loaded = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value));
        return _mm_slli_epi32(loaded, 32 - Bits);
    }

    // The samples narrowed; the lanes that clipped at the top are set in
    // clipped, one bit each.
    __attribute__((target("avx2"))) static __m128i Narrow(__m128i sample, int& clipped)
    {
        if constexpr (Bits == 32) {
            return sample;
        } else {
            constexpr std::int32_t half = 1 << (31 - Bits);
            const __m128i over = _mm_cmpgt_epi32(sample, _mm_set1_epi32(kInt32Max - half));
            clipped |= _mm_movemask_ps(_mm_castsi128_ps(over));
            const __m128i narrowed =
                _mm_srai_epi32(_mm_add_epi32(sample, _mm_set1_epi32(half)), 32 - Bits);
            return _mm_blendv_epi8(narrowed, _mm_set1_epi32((1 << (Bits - 1)) - 1), over);
        }
    }

    // Packs narrowed samples, a multiple of four, as the file stores them.
    __attribute__((target("avx2"))) static void Pack(const std::int32_t* narrowed,
                                                     std::int64_t count, unsigned char* to)
    {
        if constexpr (Bits == 32) {
            std::memcpy(to, narrowed, static_cast<size_t>(count) * 4);
            return;
        }
        const __m128i low =
            Bits == 24 ? _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1)
                       : _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
        for (std::int64_t i = 0; i < count; i += 4, to += 4 * kSampleBytes) {
            const __m128i packed = _mm_shuffle_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(narrowed + i)), low);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(to), packed);
            if constexpr (Bits == 24)
                _mm_storeu_si32(to + 8, _mm_srli_si128(packed, 8));
        }
    }
};

// One output channel of a chunk, four frames at a time (frames a multiple
// of four), the sums held in registers: the same operations in the same
// order as MixChannel, so the same samples (NaN held at the lowest, as in
// RoundClipAll). The narrowed samples go to every step-th place of
// narrowed; gives how many clipped.
template <int Bits, int Terms>
__attribute__((target("avx2"))) std::int64_t
MixChannelWide(const std::vector<MixTerm>& terms, const unsigned char* block, std::int64_t frames,
               int frameBytes, std::int32_t* narrowed, int step)
{
    using W = WideSamples<Bits>;
    const int count = Terms > 0 ? Terms : static_cast<int>(terms.size());
    // Held apart from terms, which the stores below could alias.
    constexpr int kTermsHeld = Terms > 0 ? Terms : 1;
    int offset[kTermsHeld];
    double factor[kTermsHeld];
    for (int t = 0; t < std::min(count, kTermsHeld); ++t) {
        offset[t] = terms[t].channel * W::kSampleBytes;
        factor[t] = terms[t].factor;
    }
    const __m256d highest = _mm256_set1_pd(kSampleMax);
    const __m256d lowest = _mm256_set1_pd(kSampleMin);
    const __m256d clipsAbove = _mm256_set1_pd(kSampleMax + 0.5);
    const __m256d clipsBelow = _mm256_set1_pd(kSampleMin - 0.5);
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d half = _mm256_set1_pd(0.5);
    std::int64_t clips = 0;
    for (std::int64_t f = 0; f < frames; f += 4, narrowed += 4 * step) {
        const unsigned char* first = block + f * frameBytes;
        __m256d sum = _mm256_setzero_pd();
        for (int t = 0; t < count; ++t) {
            const int at = Terms > 0 ? offset[t] : terms[t].channel * W::kSampleBytes;
            const double by = Terms > 0 ? factor[t] : terms[t].factor;
            const __m128i sample = W::Load(first + at, frameBytes);
            const __m256d term = _mm256_mul_pd(_mm256_cvtepi32_pd(sample), _mm256_set1_pd(by));
            sum = t == 0 ? term : _mm256_add_pd(sum, term);
        }
        int clipped = _mm256_movemask_pd(_mm256_or_pd(_mm256_cmp_pd(sum, clipsAbove, _CMP_GE_OQ),
                                                      _mm256_cmp_pd(sum, clipsBelow, _CMP_LE_OQ)));
        const __m256d held = _mm256_min_pd(_mm256_max_pd(sum, lowest), highest);
        const __m256d away = _mm256_or_pd(_mm256_and_pd(held, sign), half);
        const __m128i mixed = _mm256_cvttpd_epi32(_mm256_add_pd(held, away));
        const __m128i out = W::Narrow(mixed, clipped);
        if (step == 1) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(narrowed), out);
        } else {
            narrowed[0] = _mm_cvtsi128_si32(out);
            narrowed[step] = _mm_extract_epi32(out, 1);
            narrowed[2 * step] = _mm_extract_epi32(out, 2);
            narrowed[3 * step] = _mm_extract_epi32(out, 3);
        }
        clips += __builtin_popcount(clipped);
    }
    return clips;
}

// Every output channel of the frames the wide mix takes, a chunk of frames
// at a time: each channel is mixed into a row of narrowed samples, which is
// then packed whole. Gives the frames mixed; MixChannel mixes the rest.
template <int Bits>
__attribute__((target("avx2"))) std::int64_t
MixFramesWide(const MixFactors& factors, const unsigned char* block, std::int64_t frames,
              int frameBytes, unsigned char* out, std::int64_t& clips)
{
    using W = WideSamples<Bits>;
    constexpr int kRowSamples = 2048;
    const int channels = static_cast<int>(factors.size());
    if (channels == 0 || channels > kRowSamples / 4)
        return 0;
    std::int32_t narrowed[kRowSamples];
    const std::int64_t chunk = kRowSamples / channels / 4 * 4;
    const std::int64_t wide = W::Loadable(factors, frames, frameBytes) / 4 * 4;
    for (std::int64_t start = 0; start < wide; start += chunk) {
        const std::int64_t count = std::min(chunk, wide - start);
        const unsigned char* first = block + start * frameBytes;
        for (int c = 0; c < channels; ++c) {
            const std::vector<MixTerm>& terms = factors[c];
            std::int32_t* row = narrowed + c;
            switch (terms.size()) {
            case 1:
                clips += MixChannelWide<Bits, 1>(terms, first, count, frameBytes, row, channels);
                break;
            case 2:
                clips += MixChannelWide<Bits, 2>(terms, first, count, frameBytes, row, channels);
                break;
            case 3:
                clips += MixChannelWide<Bits, 3>(terms, first, count, frameBytes, row, channels);
                break;
            default:
                clips += MixChannelWide<Bits, 0>(terms, first, count, frameBytes, row, channels);
            }
        }
        W::Pack(narrowed, count * channels, out + start * channels * W::kSampleBytes);
    }
    return wide;
}
#endif

// The frames the wide mix takes, with 256-bit vectors or wider and for
// integer samples of 16 to 32 bits; none otherwise.
template <SampleType Type>
std::int64_t MixWide(const MixFactors& factors, const unsigned char* block, std::int64_t frames,
                     int frameBytes, unsigned char* out, std::int64_t& clips, VectorWidth width)
{
#ifdef DRELMARK_WIDE_MIX
    constexpr int bits = Type == SampleType::Int16   ? 16
                         : Type == SampleType::Int24 ? 24
                         : Type == SampleType::Int32 ? 32
                                                     : 0;
    if constexpr (bits > 0) {
        if (width >= VectorWidth::Bits256)
            return MixFramesWide<bits>(factors, block, frames, frameBytes, out, clips);
    }
#endif
    (void)factors, (void)block, (void)frames, (void)frameBytes, (void)out, (void)clips;
    (void)width;
    return 0;
}

// The wide mix first; the frames it leaves, output channel by output
// channel, the terms summed in the order SoX sums them.
template <SampleType Type>
std::int64_t MixAs(const MixFactors& factors, VectorWidth width, const unsigned char* block,
                   std::int64_t frames, int frameBytes, unsigned char* out)
{
    constexpr int bytes = Samples<Type>::kSampleBytes;
    const int outStep = static_cast<int>(factors.size()) * bytes;
    std::int64_t clips = 0;
    const std::int64_t done = MixWide<Type>(factors, block, frames, frameBytes, out, clips, width);
    const unsigned char* rest = block + done * frameBytes;
    for (size_t channel = 0; channel < factors.size(); ++channel) {
        const std::vector<MixTerm>& terms = factors[channel];
        unsigned char* to = out + done * outStep + channel * bytes;
        switch (terms.size()) {
        case 1:
            clips +=
                MixChannel<Type, 1>(terms, rest, frames - done, frameBytes, to, outStep, width);
            break;
        case 2:
            clips +=
                MixChannel<Type, 2>(terms, rest, frames - done, frameBytes, to, outStep, width);
            break;
        case 3:
            clips +=
                MixChannel<Type, 3>(terms, rest, frames - done, frameBytes, to, outStep, width);
            break;
        default:
            clips +=
                MixChannel<Type, 0>(terms, rest, frames - done, frameBytes, to, outStep, width);
        }
    }
    return clips;
}
} // namespace

std::optional<MixFactors> FactorsFor(const RemixTable& table, int recordingChannels)
{
    MixFactors factors;
    for (const RemixOutput& output : table.outputs) {
        std::vector<MixTerm> terms;
        std::vector<bool> weighted; // per term: weighed by the mode
        for (const RemixInput& input : output.inputs) {
            const int low = input.Low(recordingChannels);
            const int high = input.High(recordingChannels);
            if (low < 1 || high > recordingChannels)
                return std::nullopt;
            // SoX marks an input without a gain letter by a factor of +inf
            // (HUGE_VAL), so a gain that comes out as +inf ("1vinf",
            // "1p7000") is weighed by the mode too. Its output channel still
            // counts as giving a gain.
            const double factor = GainFactor(input.gain);
            const bool unmarked = input.gain.kind == RemixGainKind::None ||
                                  factor == std::numeric_limits<double>::infinity();
            for (int channel = low; channel <= high; ++channel) {
                terms.push_back({channel - 1, factor});
                weighted.push_back(unmarked);
            }
        }
        const double count = static_cast<double>(terms.size());
        const double weight =
            AutomaticWeight(table, output) ? 1. / (table.power ? std::sqrt(count) : count) : 1.;
        for (size_t i = 0; i < terms.size(); ++i) {
            if (weighted[i])
                terms[i].factor = weight;
        }
        factors.push_back(std::move(terms));
    }
    return factors;
}

MixKernel::MixKernel(MixFactors factorsIn, SampleType typeIn, VectorWidth widthIn)
    : factors(std::move(factorsIn)), type(typeIn), width(widthIn)
{
}

std::int64_t MixKernel::Mix(const unsigned char* block, std::int64_t frames, int frameBytes,
                            unsigned char* out) const
{
    switch (type) {
    case SampleType::U8:
        return MixAs<SampleType::U8>(factors, width, block, frames, frameBytes, out);
    case SampleType::Int16:
        return MixAs<SampleType::Int16>(factors, width, block, frames, frameBytes, out);
    case SampleType::Int24:
        return MixAs<SampleType::Int24>(factors, width, block, frames, frameBytes, out);
    case SampleType::Int32:
        return MixAs<SampleType::Int32>(factors, width, block, frames, frameBytes, out);
    case SampleType::Float:
        return MixAs<SampleType::Float>(factors, width, block, frames, frameBytes, out);
    case SampleType::Double:
        return MixAs<SampleType::Double>(factors, width, block, frames, frameBytes, out);
    case SampleType::Other:
        break;
    }
    return 0;
}
