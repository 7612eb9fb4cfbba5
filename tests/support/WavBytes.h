#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// WAV files written byte by byte, so that tests can give them what no
// library writes: sizes and counts that lie, chunks after data whose size
// was left open, Wave64 and padded samples.
namespace WavBytes {

// A chunk: its id, its data, and the size its header states, which is the
// data's unless given.
struct Chunk
{
    std::string id;
    std::string data;
    std::optional<std::uint32_t> size = std::nullopt;
};

// The bytes of chunks in a row, each padded to an even length.
std::string Chunks(const std::vector<Chunk>& chunks);

// A RIFF WAVE file of these chunks; its RIFF size is theirs unless given.
std::string Riff(const std::vector<Chunk>& chunks,
                 std::optional<std::uint32_t> riffSize = std::nullopt);

// A fmt chunk's data for 16-bit integer samples at 48 kHz: plain PCM, or
// extensible with this many valid bits.
std::string Fmt(int channels, std::optional<int> validBits = std::nullopt);

// 16-bit samples little-endian, frame after frame, channel c (from 1) of a
// frame carrying TestSample(c, part, frame).
std::string Samples(int channels, int frames, int part);

// A cue chunk's data stating count points and holding one at each frame.
std::string Cue(std::uint32_t count, const std::vector<std::uint32_t>& frames);

// A LIST chunk of associated data labelling cue points by id; the size a
// label's sub-chunk states may be given, to lie.
struct Label
{
    std::uint32_t cue;
    std::string text;
    std::optional<std::uint32_t> size = std::nullopt;
};
std::string LabelList(const std::vector<Label>& labels);

// A broadcast chunk's data: its description, version 1, a coding history,
// and the time reference (samples since midnight) of its first sample.
std::string Bext(const std::string& description, const std::string& history,
                 std::uint64_t timeReference = 0);

// An iXML document of at least this many bytes: a long note and a track list
// naming channels 1 to channels.
std::string Ixml(int channels, size_t bytes);

// A Wave64 file of 16-bit integer samples at 48 kHz.
std::string Wave64(int channels, const std::string& samples);

} // namespace WavBytes
