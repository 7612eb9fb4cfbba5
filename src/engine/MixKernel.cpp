#include "engine/MixKernel.h"

#include <algorithm>
#include <cmath>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

namespace {
constexpr double kSampleMax = std::numeric_limits<std::int32_t>::max();
constexpr double kSampleMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();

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

// One output channel, Terms terms (any number when 0), frames outStep
// bytes apart in out, a chunk of frames at a time: the samples are read,
// mixed and rounded, then stored. A sample is counted once, whether it
// clipped as read, as mixed or as stored. The plain path, which the vector
// paths must match sample for sample.
template <SampleType Type, int Terms>
std::int64_t MixChannel(const std::vector<MixTerm>& terms, const unsigned char* block,
                        std::int64_t frames, int frameBytes, unsigned char* out, int outStep)
{
    using S = Samples<Type>;
    constexpr int kFramesAtOnce = 128;
    const int count = Terms > 0 ? Terms : static_cast<int>(terms.size());
    double sums[kFramesAtOnce];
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
        unsigned char* to = out + start * outStep;
        for (int i = 0; i < chunk; ++i, to += outStep) {
            bool sampleClipped = clipped[i];
            const std::int32_t mixed = RoundClip(sums[i], sampleClipped);
            S::Write(mixed, to, sampleClipped);
            clips += sampleClipped ? 1 : 0;
        }
    }
    return clips;
}

// Output channel by output channel, the terms summed in the order SoX sums
// them.
template <SampleType Type>
std::int64_t MixPlain(const MixFactors& factors, const unsigned char* block, std::int64_t frames,
                      int frameBytes, unsigned char* out)
{
    constexpr int bytes = Samples<Type>::kSampleBytes;
    const int outStep = static_cast<int>(factors.size()) * bytes;
    std::int64_t clips = 0;
    for (size_t channel = 0; channel < factors.size(); ++channel) {
        const std::vector<MixTerm>& terms = factors[channel];
        unsigned char* to = out + channel * bytes;
        switch (terms.size()) {
        case 1:
            clips += MixChannel<Type, 1>(terms, block, frames, frameBytes, to, outStep);
            break;
        case 2:
            clips += MixChannel<Type, 2>(terms, block, frames, frameBytes, to, outStep);
            break;
        case 3:
            clips += MixChannel<Type, 3>(terms, block, frames, frameBytes, to, outStep);
            break;
        default:
            clips += MixChannel<Type, 0>(terms, block, frames, frameBytes, to, outStep);
        }
    }
    return clips;
}

// Frames of a chunk the vector paths take at once: the converted columns
// and the mixed samples stay within the processor's first cache, and on the
// stack unless there are hundreds of them.
constexpr int kMostChunkFrames = 512;
constexpr int kStackValues = 4096;
int ChunkFrames(int columns, int outputs)
{
    const int most = kStackValues / std::max({columns, outputs, 1});
    return std::clamp(most, 16, kMostChunkFrames) / 16 * 16;
}

// Room for count values: on the stack when they fit, else taken here.
template <typename T> class ChunkRoom
{
public:
    explicit ChunkRoom(size_t count)
    {
        if (count > kStackValues)
            taken.resize(count);
    }
    T* Values() { return taken.empty() ? held : taken.data(); }

private:
    T held[kStackValues];
    std::vector<T> taken;
};

#if defined(__x86_64__) && defined(__GNUC__)
#define DRELMARK_VECTOR_MIX 1

// The vector paths are written once, over N lanes of the compiler's vector
// types, in helpers always inlined into one entry point per width, which
// compiles them for its instructions. Their vector arguments never meet a
// call, so the warning that such arguments change the calling convention
// does not apply; GCC gives it at the end of the file, so it stays off to
// the end.
#pragma GCC diagnostic ignored "-Wpsabi"
#define DRELMARK_LANES __attribute__((always_inline)) inline

template <int N> struct Lanes
{
    typedef double Double __attribute__((vector_size(8 * N)));
    typedef std::int64_t Mask __attribute__((vector_size(8 * N))); // the bits of Doubles
    typedef std::int32_t Int __attribute__((vector_size(4 * N)));
    typedef std::uint32_t Unsigned __attribute__((vector_size(4 * N)));
    typedef float Float __attribute__((vector_size(4 * N)));
    typedef std::int16_t Short __attribute__((vector_size(2 * N)));
    typedef unsigned char Byte __attribute__((vector_size(N)));
};

template <typename V, typename T> DRELMARK_LANES V LoadLanes(const T* from)
{
    V lanes;
    std::memcpy(&lanes, from, sizeof lanes);
    return lanes;
}

// The same bits as another type of the same size.
template <typename To, typename From> DRELMARK_LANES To Bits(const From& from)
{
    static_assert(sizeof(To) == sizeof(From));
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

template <typename V, typename T> DRELMARK_LANES void StoreLanes(const V& lanes, T* to)
{
    std::memcpy(to, &lanes, sizeof lanes);
}

// Flags of samples are doubles, 1 where set and 0 elsewhere: they lie in
// the same lanes as the sums they flag and are counted by adding them.
//
// RoundClip in lanes: the samples, where they clipped (flagged in
// clipped), and the values held within the 32-bit range that they are
// rounded from.
template <int N>
DRELMARK_LANES typename Lanes<N>::Int RoundClipLanes(const typename Lanes<N>::Double& value,
                                                     typename Lanes<N>::Double& clipped,
                                                     typename Lanes<N>::Double& held)
{
    using L = Lanes<N>;
    using Double = typename L::Double;
    using Mask = typename L::Mask;
    clipped = value >= kSampleMax + 0.5 ? Double{} + 1 : clipped;
    clipped = value <= kSampleMin - 0.5 ? Double{} + 1 : clipped;
    // A comparison with NaN is false: NaN is held at the lowest sample.
    held = value > kSampleMin ? value : kSampleMin;
    held = held > kSampleMax ? kSampleMax : held;
    const Mask sign = Bits<Mask>(held) & std::numeric_limits<std::int64_t>::min();
    const Double away = Bits<Double>(sign | Bits<Mask>(Double{} + 0.5));
    return __builtin_convertvector(held + away, typename L::Int);
}

// How a column of 24-bit samples is loaded: four bytes at a time, the
// fourth taken from the frame, the byte before the sample or, for a frame's
// first channel, the byte after it; byte by byte when a frame holds one
// sample only.
enum class Load24 { WithByteBefore, WithByteAfter, ByteByByte };

// An integer sample on the 32-bit scale.
template <SampleType Type, Load24 Way>
DRELMARK_LANES std::int32_t LoadInteger(const unsigned char* at)
{
    std::uint32_t bytes;
    if constexpr (Type == SampleType::Int24 && Way == Load24::WithByteBefore) {
        std::memcpy(&bytes, at - 1, 4);
        return static_cast<std::int32_t>(bytes & 0xFFFFFF00u);
    } else if constexpr (Type == SampleType::Int24 && Way == Load24::WithByteAfter) {
        std::memcpy(&bytes, at, 4);
        return static_cast<std::int32_t>(bytes << 8);
    } else {
        bool unclipped = false;
        return Samples<Type>::Read(at, unclipped);
    }
}

// A column of integer samples as doubles, count of them frameBytes apart;
// lanes from count to padded hold silence.
template <SampleType Type, int N, Load24 Way>
DRELMARK_LANES void ReadIntegers(const unsigned char* at, int frameBytes, int count, int padded,
                                 double* values)
{
    using L = Lanes<N>;
    int i = 0;
    for (; i + N <= count; i += N, at += N * frameBytes) {
        typename L::Int lanes{};
        for (int lane = 0; lane < N; ++lane)
            lanes[lane] = LoadInteger<Type, Way>(at + lane * frameBytes);
        StoreLanes(__builtin_convertvector(lanes, typename L::Double), values + i);
    }
    if (i < padded) {
        std::int32_t rest[N] = {};
        for (int lane = 0; i + lane < count; ++lane, at += frameBytes)
            rest[lane] = LoadInteger<Type, Way>(at);
        StoreLanes(__builtin_convertvector(LoadLanes<typename L::Int>(rest), typename L::Double),
                   values + i);
    }
}

template <SampleType Type, int N>
DRELMARK_LANES void ReadColumn(const unsigned char* block, int frameBytes, int channel, int count,
                               int padded, double* values, double* readClips)
{
    using L = Lanes<N>;
    using S = Samples<Type>;
    const int offset = channel * S::kSampleBytes;
    const unsigned char* at = block + offset;
    if constexpr (Type == SampleType::Float || Type == SampleType::Double) {
        using Value = std::conditional_t<Type == SampleType::Float, float, double>;
        Value loaded[kMostChunkFrames];
        for (int i = 0; i < count; ++i, at += frameBytes)
            std::memcpy(&loaded[i], at, sizeof(Value));
        std::fill(loaded + count, loaded + padded, Value(0));
        for (int i = 0; i < padded; i += N) {
            typename L::Double value;
            if constexpr (Type == SampleType::Float)
                value = __builtin_convertvector(LoadLanes<typename L::Float>(loaded + i),
                                                typename L::Double);
            else
                value = LoadLanes<typename L::Double>(loaded + i);
            // FloatToSample: only what passes full scale by more than
            // rounding clips at the top.
            const typename L::Double scaled = value * (kSampleMax + 1.0);
            typename L::Double heldAtTop{}, held;
            const typename L::Int sample = RoundClipLanes<N>(scaled, heldAtTop, held);
            typename L::Double clipped{};
            clipped = scaled > kSampleMax + 1.0 ? typename L::Double{} + 1 : clipped;
            clipped = scaled <= kSampleMin - 0.5 ? typename L::Double{} + 1 : clipped;
            StoreLanes(__builtin_convertvector(sample, typename L::Double), values + i);
            StoreLanes(clipped, readClips + i);
        }
    } else {
        if (Type != SampleType::Int24 || offset > 0)
            ReadIntegers<Type, N, Load24::WithByteBefore>(at, frameBytes, count, padded, values);
        else if (frameBytes >= 4)
            ReadIntegers<Type, N, Load24::WithByteAfter>(at, frameBytes, count, padded, values);
        else
            ReadIntegers<Type, N, Load24::ByteByByte>(at, frameBytes, count, padded, values);
    }
}

// The bits of the narrowing of Samples<Type>::Write: a sample above the
// result clips as stored (none for 32-bit and double samples).
template <SampleType Type>
constexpr int kNarrowBits = Type == SampleType::U8      ? 8
                            : Type == SampleType::Int16 ? 16
                            : Type == SampleType::Int24 ? 24
                            : Type == SampleType::Float ? 25
                                                        : 32;
template <SampleType Type>
constexpr std::int32_t kHighestStored = kNarrowBits<Type> < 32
                                            ? kInt32Max -
                                                  (1 << (31 - std::min(kNarrowBits<Type>, 31)))
                                            : kInt32Max;

// Flags where the samples RoundClipLanes makes of held values (within the
// 32-bit range) clip as stored: a sample rounds above kHighestStored
// exactly when its value lies half a step above it or more. Told from the
// doubles, so that every flag of a sample has the same lanes.
template <SampleType Type, int N>
DRELMARK_LANES void FlagStoreClips(const typename Lanes<N>::Double& held,
                                   typename Lanes<N>::Double& clipped)
{
    if constexpr (kNarrowBits<Type> < 32)
        clipped = held >= kHighestStored<Type> + 0.5 ? typename Lanes<N>::Double{} + 1 : clipped;
}

// The mixed samples narrowed to the form the output stores: the narrowed
// integer, a float's bits, the sample itself for doubles.
template <SampleType Type, int N>
DRELMARK_LANES typename Lanes<N>::Int Narrowed(const typename Lanes<N>::Int& sample)
{
    using L = Lanes<N>;
    using Int = typename L::Int;
    using Unsigned = typename L::Unsigned;
    constexpr int bits = kNarrowBits<Type>;
    const Int over = sample > kHighestStored<Type>;
    if constexpr (Type == SampleType::Float) {
        // 25 bits at most, which a float holds exactly.
        const Unsigned steps = (Bits<Unsigned>(sample) + 64u) & ~127u;
        const typename L::Float value =
            __builtin_convertvector(Bits<Int>(steps), typename L::Float) *
            static_cast<float>(1.0 / (kSampleMax + 1.0));
        const Int one = Int{} + 0x3F800000; // the bits of 1.0f
        return over ? one : Bits<Int>(value);
    } else if constexpr (bits < 32) {
        // In unsigned lanes: a sample over the top wraps there.
        const Unsigned rounded = Bits<Unsigned>(sample) + (1u << (31 - bits));
        const Int narrowed = Bits<Int>(rounded) >> (32 - bits);
        return over ? Int{} + ((1 << (bits - 1)) - 1) : narrowed;
    } else {
        return sample;
    }
}

// One output channel of a chunk, Terms terms (any number when 0), their
// columns chunk doubles apart in values: the terms summed frame by frame in
// SoX's order, rounded, clipped and narrowed into to. Gives how many
// samples clipped, as read, as mixed or as stored.
template <SampleType Type, int N, int Terms>
DRELMARK_LANES std::int64_t MixRow(const std::vector<MixTerm>& terms, const double* values,
                                   const double* readClips, int chunk, int padded, std::int32_t* to)
{
    using L = Lanes<N>;
    constexpr bool kReadsClip = Type == SampleType::Float || Type == SampleType::Double;
    const int count = Terms > 0 ? Terms : static_cast<int>(terms.size());
    // Held apart from terms, which the stores could alias.
    constexpr int kTermsHeld = Terms > 0 ? Terms : 1;
    std::ptrdiff_t column[kTermsHeld];
    double factor[kTermsHeld];
    for (int t = 0; t < std::min(count, kTermsHeld); ++t) {
        column[t] = static_cast<std::ptrdiff_t>(terms[t].channel) * chunk;
        factor[t] = terms[t].factor;
    }
    typename L::Double clips{};
    for (int i = 0; i < padded; i += N) {
        typename L::Double sum{};
        typename L::Double clipped{};
        for (int t = 0; t < count; ++t) {
            const std::ptrdiff_t at =
                (Terms > 0 ? column[t] : static_cast<std::ptrdiff_t>(terms[t].channel) * chunk) + i;
            const typename L::Double term = LoadLanes<typename L::Double>(values + at) *
                                            (Terms > 0 ? factor[t] : terms[t].factor);
            // SoX sums from zero; 0 + x is x but for the sign of a zero.
            sum = t == 0 ? term : sum + term;
            if constexpr (kReadsClip) {
                const typename L::Double read = LoadLanes<typename L::Double>(readClips + at);
                clipped = read > clipped ? read : clipped;
            }
        }
        typename L::Double held;
        const typename L::Int sample = RoundClipLanes<N>(sum, clipped, held);
        FlagStoreClips<Type, N>(held, clipped);
        StoreLanes(Narrowed<Type, N>(sample), to + i);
        clips += clipped;
    }
    std::int64_t total = 0;
    for (int lane = 0; lane < N; ++lane)
        total += static_cast<std::int64_t>(clips[lane]);
    return total;
}

__attribute__((target("avx2"))) void Pack24With256(const std::int32_t* samples, std::int64_t count,
                                                   unsigned char* to)
{
    const __m128i low = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    for (std::int64_t i = 0; i < count; i += 4, to += 12) {
        const __m128i packed =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i)), low);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to), packed);
        _mm_storeu_si32(to + 8, _mm_srli_si128(packed, 8));
    }
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void
Pack24With512(const std::int32_t* samples, std::int64_t count, unsigned char* to)
{
    const __m512i low = _mm512_set_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 62, 61, 60,
                                        58, 57, 56, 54, 53, 52, 50, 49, 48, 46, 45, 44, 42, 41, 40,
                                        38, 37, 36, 34, 33, 32, 30, 29, 28, 26, 25, 24, 22, 21, 20,
                                        18, 17, 16, 14, 13, 12, 10, 9, 8, 6, 5, 4, 2, 1, 0);
    constexpr __mmask64 kSampleBytes = (__mmask64(1) << 48) - 1;
    for (std::int64_t i = 0; i < count; i += 16, to += 48) {
        // The zeroing form: the plain one starts from an undefined register,
        // which GCC 12 warns of.
        const __m512i packed =
            _mm512_maskz_permutexvar_epi8(~__mmask64(0), low, _mm512_loadu_si512(samples + i));
        _mm512_mask_storeu_epi8(to, kSampleBytes, packed);
    }
}

// Packs narrowed samples as the file stores them; 24-bit samples with
// byte shuffles of PackBits.
template <SampleType Type, int N, int PackBits>
DRELMARK_LANES void Pack(const std::int32_t* samples, std::int64_t count, unsigned char* to)
{
    using L = Lanes<N>;
    using S = Samples<Type>;
    std::int64_t i = 0;
    if constexpr (Type == SampleType::Int32 || Type == SampleType::Float) {
        std::memcpy(to, samples, static_cast<size_t>(count) * 4);
        return;
    } else if constexpr (Type == SampleType::Int24) {
        constexpr int kAtOnce = PackBits == 512 ? 16 : 4;
        i = PackBits >= 256 ? count / kAtOnce * kAtOnce : 0;
        if constexpr (PackBits == 512)
            Pack24With512(samples, i, to);
        else if constexpr (PackBits == 256)
            Pack24With256(samples, i, to);
    } else {
        for (; i + N <= count; i += N) {
            const typename L::Int lanes = LoadLanes<typename L::Int>(samples + i);
            if constexpr (Type == SampleType::U8) {
                StoreLanes(__builtin_convertvector(lanes ^ 0x80, typename L::Byte), to + i);
            } else if constexpr (Type == SampleType::Int16) {
                StoreLanes(__builtin_convertvector(lanes, typename L::Short), to + 2 * i);
            } else {
                StoreLanes(__builtin_convertvector(lanes, typename L::Double) *
                               (1.0 / (kSampleMax + 1.0)),
                           to + 8 * i);
            }
        }
    }
    // The rest one by one; the samples are narrowed already.
    for (; i < count; ++i) {
        if constexpr (Type == SampleType::U8) {
            to[i] = static_cast<unsigned char>(samples[i] ^ 0x80);
        } else if constexpr (Type == SampleType::Int16) {
            const auto value = static_cast<std::int16_t>(samples[i]);
            std::memcpy(to + 2 * i, &value, 2);
        } else if constexpr (Type == SampleType::Int24) {
            const auto value = static_cast<std::uint32_t>(samples[i]);
            to[3 * i] = value & 0xFF;
            to[3 * i + 1] = value >> 8 & 0xFF;
            to[3 * i + 2] = value >> 16 & 0xFF;
        } else {
            bool unclipped = false;
            S::Write(samples[i], to + 8 * i, unclipped);
        }
    }
}

// Every output channel, a chunk of frames at a time: each column the terms
// read is converted once, each output channel mixed across the chunk in N
// lanes, and the chunk's frames packed whole with PackBits shuffles.
template <SampleType Type, int N, int PackBits>
DRELMARK_LANES std::int64_t MixInLanes(const MixFactors& byColumn, const std::vector<int>& columns,
                                       const unsigned char* block, std::int64_t frames,
                                       int frameBytes, unsigned char* out)
{
    constexpr bool kReadsClip = Type == SampleType::Float || Type == SampleType::Double;
    constexpr int bytes = Samples<Type>::kSampleBytes;
    const int used = static_cast<int>(columns.size());
    const int outputs = static_cast<int>(byColumn.size());
    const int chunk = ChunkFrames(used, outputs);
    const size_t columnValues = static_cast<size_t>(used) * chunk;
    ChunkRoom<double> valueRoom(columnValues);
    ChunkRoom<double> readClipRoom(kReadsClip ? columnValues : 0);
    ChunkRoom<std::int32_t> rowRoom(static_cast<size_t>(chunk) * outputs);
    double* const values = valueRoom.Values();
    double* const readClips = readClipRoom.Values();
    std::int32_t* const row = rowRoom.Values();
    std::int32_t channel[kMostChunkFrames];
    std::int64_t clips = 0;
    for (std::int64_t start = 0; start < frames; start += chunk) {
        const int count = static_cast<int>(std::min<std::int64_t>(chunk, frames - start));
        const int padded = (count + N - 1) / N * N;
        const unsigned char* first = block + start * frameBytes;
        for (int u = 0; u < used; ++u) {
            const size_t at = static_cast<size_t>(u) * chunk;
            ReadColumn<Type, N>(first, frameBytes, columns[u], count, padded, values + at,
                                readClips + at);
        }
        for (int o = 0; o < outputs; ++o) {
            const std::vector<MixTerm>& terms = byColumn[o];
            std::int32_t* to = outputs == 1 ? row : channel;
            const double* from = values;
            const double* clipsFrom = readClips;
            switch (terms.size()) {
            case 1:
                clips += MixRow<Type, N, 1>(terms, from, clipsFrom, chunk, padded, to);
                break;
            case 2:
                clips += MixRow<Type, N, 2>(terms, from, clipsFrom, chunk, padded, to);
                break;
            case 3:
                clips += MixRow<Type, N, 3>(terms, from, clipsFrom, chunk, padded, to);
                break;
            default:
                clips += MixRow<Type, N, 0>(terms, from, clipsFrom, chunk, padded, to);
            }
            if (outputs > 1) {
                for (int i = 0; i < count; ++i)
                    row[static_cast<size_t>(i) * outputs + o] = channel[i];
            }
        }
        Pack<Type, N, PackBits>(row, static_cast<std::int64_t>(count) * outputs,
                                out + start * outputs * bytes);
    }
    return clips;
}

// SSE2 belongs to every x86-64 processor.
template <SampleType Type>
std::int64_t MixWith128(const MixFactors& byColumn, const std::vector<int>& columns,
                        const unsigned char* block, std::int64_t frames, int frameBytes,
                        unsigned char* out)
{
    return MixInLanes<Type, 2, 128>(byColumn, columns, block, frames, frameBytes, out);
}

template <SampleType Type>
__attribute__((target("avx2"))) std::int64_t
MixWith256(const MixFactors& byColumn, const std::vector<int>& columns, const unsigned char* block,
           std::int64_t frames, int frameBytes, unsigned char* out)
{
    return MixInLanes<Type, 4, 256>(byColumn, columns, block, frames, frameBytes, out);
}

// Mixed in lanes of 256 bits: GCC 12 compiles some comparisons of eight
// doubles as eight scalar ones, which made 512-bit lanes half as fast.
// The 24-bit samples are packed with 512-bit byte permutes.
template <SampleType Type>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) std::int64_t
MixWith512(const MixFactors& byColumn, const std::vector<int>& columns, const unsigned char* block,
           std::int64_t frames, int frameBytes, unsigned char* out)
{
    return MixInLanes<Type, 4, 512>(byColumn, columns, block, frames, frameBytes, out);
}
#endif

// The widest path the width allows.
template <SampleType Type>
std::int64_t MixAs(const MixFactors& factors, const MixFactors& byColumn,
                   const std::vector<int>& columns, VectorWidth width, const unsigned char* block,
                   std::int64_t frames, int frameBytes, unsigned char* out)
{
#ifdef DRELMARK_VECTOR_MIX
    switch (width) {
    case VectorWidth::Bits512:
        return MixWith512<Type>(byColumn, columns, block, frames, frameBytes, out);
    case VectorWidth::Bits256:
        return MixWith256<Type>(byColumn, columns, block, frames, frameBytes, out);
    case VectorWidth::Bits128:
        return MixWith128<Type>(byColumn, columns, block, frames, frameBytes, out);
    case VectorWidth::Plain:
        break;
    }
#else
    (void)byColumn, (void)columns, (void)width;
#endif
    return MixPlain<Type>(factors, block, frames, frameBytes, out);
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
    : factors(std::move(factorsIn)), byColumn(factors), type(typeIn), width(widthIn)
{
    for (std::vector<MixTerm>& terms : byColumn) {
        for (MixTerm& term : terms) {
            auto known = std::find(columns.begin(), columns.end(), term.channel);
            if (known == columns.end())
                known = columns.insert(columns.end(), term.channel);
            term.channel = static_cast<int>(known - columns.begin());
        }
    }
}

std::int64_t MixKernel::Mix(const unsigned char* block, std::int64_t frames, int frameBytes,
                            unsigned char* out) const
{
    switch (type) {
    case SampleType::U8:
        return MixAs<SampleType::U8>(factors, byColumn, columns, width, block, frames, frameBytes,
                                     out);
    case SampleType::Int16:
        return MixAs<SampleType::Int16>(factors, byColumn, columns, width, block, frames,
                                        frameBytes, out);
    case SampleType::Int24:
        return MixAs<SampleType::Int24>(factors, byColumn, columns, width, block, frames,
                                        frameBytes, out);
    case SampleType::Int32:
        return MixAs<SampleType::Int32>(factors, byColumn, columns, width, block, frames,
                                        frameBytes, out);
    case SampleType::Float:
        return MixAs<SampleType::Float>(factors, byColumn, columns, width, block, frames,
                                        frameBytes, out);
    case SampleType::Double:
        return MixAs<SampleType::Double>(factors, byColumn, columns, width, block, frames,
                                         frameBytes, out);
    case SampleType::Other:
        break;
    }
    return 0;
}
