// The turn of rows into columns for one vector width. Included once per
// width by ColumnTranspose.cpp, inside a namespace of its own and a region
// compiled for the width's instructions, after a struct Vectors that gives
// the width's row loads, unpacks and 128-bit pieces; hence no include guard.
//
// Each 128-bit piece of a row holds 16 bytes of adjacent channels; Depth rows
// (frames) of them, unpacked log2(Depth) times in place, leave in each piece
// the Depth frames of one channel, which go straight to its output.

using Row = Vectors::Row;

// Samples of three bytes travel as four.
constexpr int LaneBytes(int bytes)
{
    return bytes == 3 ? 4 : bytes;
}

// Four three-byte samples already packed into the first 12 bytes.
inline void StoreNarrowed(unsigned char* to, __m128i packed, bool exact)
{
    if (exact) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to), packed);
        _mm_storeu_si32(to + 8, _mm_srli_si128(packed, 8));
    } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), packed);
    }
}

// Stores a piece of samples: three-byte ones are narrowed from four to 12
// bytes, stored as 16 where the next store covers the 4 beyond them.
template <int Bytes> inline void StorePiece(unsigned char* to, __m128i samples, bool exact)
{
    if constexpr (Bytes == 3) {
        const __m128i narrow =
            _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
        StoreNarrowed(to, _mm_shuffle_epi8(samples, narrow), exact);
    } else {
        (void)exact;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), samples);
    }
}

// Two channels' frames, each sample beside its partner: the first half of
// the frames, then the second.
template <int Bytes>
inline void StorePair(unsigned char* to, __m128i left, __m128i right, bool exact)
{
    constexpr int unit = LaneBytes(Bytes);
    StorePiece<Bytes>(to, PieceLow<unit>(left, right), false);
    StorePiece<Bytes>(to + 16 / unit * Bytes, PieceHigh<unit>(left, right), exact);
}

// The rows are loaded in bit-reversed order, which leaves the frames of a
// channel in order once the unpacks have shuffled them perfectly.
constexpr int BitReversed(int index, int count)
{
    int reversed = 0;
    for (int bit = 1; bit < count; bit <<= 1, index >>= 1)
        reversed = reversed << 1 | (index & 1);
    return reversed;
}

template <int Unit, int Depth> inline void Unpack(Row (&rows)[Depth])
{
    if constexpr (Unit < 16) {
        Row next[Depth];
#pragma GCC unroll 16
        for (int i = 0; i < Depth / 2; ++i) {
            next[2 * i] = Vectors::template Low<Unit>(rows[i], rows[i + Depth / 2]);
            next[2 * i + 1] = Vectors::template High<Unit>(rows[i], rows[i + Depth / 2]);
        }
#pragma GCC unroll 16
        for (int i = 0; i < Depth; ++i)
            rows[i] = next[i];
        Unpack<Unit * 2, Depth>(rows);
    }
}

// The frames of channel Lane of the group, once unpacked.
template <int Lane, int Depth> inline __m128i Column(const Row (&rows)[Depth])
{
    return Vectors::template Piece<Lane / Depth>(rows[Lane % Depth]);
}

template <int Bytes, int Depth, int Lanes, int Lane>
inline void StoreLane(const Row (&rows)[Depth], const Row (&narrowed)[Depth],
                      const ChannelColumns& columns, std::int64_t f, bool last)
{
    if (unsigned char* to = columns.mono[Lane]) {
        if constexpr (Bytes == 3)
            StoreNarrowed(to + f * Bytes, Column<Lane>(narrowed), last);
        else
            StorePiece<Bytes>(to + f * Bytes, Column<Lane>(rows), last);
    }
    if constexpr (Lane + 1 < Lanes) {
        unsigned char* const stereo = columns.stereo[Lane];
        unsigned char* const swapped = columns.swapped[Lane];
        if (!stereo && !swapped)
            return;
        const __m128i left = Column<Lane>(rows);
        const __m128i right = Column<Lane + 1>(rows);
        if (stereo)
            StorePair<Bytes>(stereo + f * 2 * Bytes, left, right, last);
        if (swapped)
            StorePair<Bytes>(swapped + f * 2 * Bytes, right, left, last);
    }
}

template <int Bytes, int Depth, int Lanes, int... Lane>
inline void StoreLanes(const Row (&rows)[Depth], const Row (&narrowed)[Depth],
                       const ChannelColumns& columns, std::int64_t f, bool last,
                       std::integer_sequence<int, Lane...>)
{
    (StoreLane<Bytes, Depth, Lanes, Lane>(rows, narrowed, columns, f, last), ...);
}

template <int Bytes>
std::int64_t Turn(const unsigned char* block, std::int64_t frames, int frameBytes,
                  const ChannelColumns& columns)
{
    constexpr int unit = LaneBytes(Bytes);
    constexpr int depth = 16 / unit;
    constexpr int lanes = Vectors::kBytes / unit;
    const int offset = columns.firstChannel * Bytes;
    const std::int64_t whole =
        WholeRows(frames, frameBytes, offset, Vectors::ReadBytes(Bytes), depth);
    const unsigned char* row = block + offset;
    for (std::int64_t f = 0; f < whole; f += depth, row += depth * frameBytes) {
        Row rows[depth];
#pragma GCC unroll 16
        for (int k = 0; k < depth; ++k)
            rows[k] = Vectors::template Load<Bytes>(row + BitReversed(k, depth) * frameBytes);
        Unpack<unit, depth>(rows);
        // Mono columns of three-byte samples are narrowed a whole row at a
        // time, not piece by piece.
        Row narrowed[depth];
        if constexpr (Bytes == 3) {
#pragma GCC unroll 16
            for (int k = 0; k < depth; ++k)
                narrowed[k] = Vectors::Narrow(rows[k]);
        }
        StoreLanes<Bytes, depth, lanes>(rows, narrowed, columns, columns.at + f, f + depth == whole,
                                        std::make_integer_sequence<int, lanes>());
    }
    return whole;
}
