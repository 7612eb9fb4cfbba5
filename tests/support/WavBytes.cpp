/*
 * Builds sound files as byte strings in memory, with nothing checked on the way, so contradictory
 * sizes pass through unchanged. Numbers are laid down by Append, directly or through Little. Fmt,
 * Samples, Cue, LabelList, Bext and Ixml return chunk data without an id or size; a caller wraps
 * it in a Chunk, and Riff frames the chunks through Chunks. Wave64 frames its own two chunks
 * instead, because its ids, sizes and padding differ from RIFF's.
 */
#include "WavBytes.h"

#include "TestSupport.h"

namespace {
// Low byte first: 48000 in 4 bytes becomes 80 BB 00 00. Higher bytes that do not fit are dropped;
// size may be at most 8, the width of number.
void Append(std::string& bytes, std::uint64_t number, int size)
{
    for (int i = 0; i < size; ++i)
        bytes += static_cast<char>(number >> (8 * i) & 0xFF);
}

std::string Little(std::uint64_t number, int size)
{
    std::string bytes;
    Append(bytes, number, size);
    return bytes;
}

// The explicit length keeps the zero byte inside, where a plain C string would end.
const std::string kGuidTail("\xF3\xAC\xD3\x11\x8C\xD1\x00\xC0\x4F\x8E\xDB\x8A", 12);

std::string Wave64Chunk(const std::string& tag, const std::string& data)
{
    // The size counts the 16-byte id and its own 8 bytes but not the padding: 6 bytes of data
    // state 30 and occupy 32.
    std::string chunk = tag + kGuidTail + Little(24 + data.size(), 8) + data;
    chunk.append((8 - chunk.size() % 8) % 8, '\0');
    return chunk;
}
} // namespace

namespace WavBytes {

std::string Chunks(const std::vector<Chunk>& chunks)
{
    std::string bytes;
    for (const Chunk& chunk : chunks) {
        bytes += chunk.id;
        Append(bytes, chunk.size ? *chunk.size : chunk.data.size(), 4);
        bytes += chunk.data;
        // Padding follows the real data, not the stated size, and is not counted in it.
        if (chunk.data.size() % 2 != 0)
            bytes += '\0';
    }
    return bytes;
}

std::string Riff(const std::vector<Chunk>& chunks, std::optional<std::uint32_t> riffSize)
{
    const std::string body = "WAVE" + Chunks(chunks);
    return "RIFF" + Little(riffSize ? *riffSize : body.size(), 4) + body;
}

std::string Fmt(int channels, std::optional<int> validBits)
{
    // These 16 bytes are the whole plain form; the extensible form adds 24, of which the 22 counts
    // those after itself.
    std::string fmt = Little(validBits ? 0xFFFE : 1, 2) + Little(channels, 2) + Little(48000, 4) +
                      Little(48000 * 2 * channels, 4) + Little(2 * channels, 2) + Little(16, 2);
    if (!validBits)
        return fmt;
    // The PCM sub-format's GUID after the valid bits and an empty channel mask.
    return fmt + Little(22, 2) + Little(*validBits, 2) + Little(0, 4) + Little(1, 4) +
           std::string("\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 12);
}

std::string Samples(int channels, int frames, int part)
{
    std::string bytes;
    for (int frame = 0; frame < frames; ++frame) {
        for (int channel = 1; channel <= channels; ++channel)
            Append(bytes, static_cast<std::uint16_t>(TestSample(channel, part, frame)), 2);
    }
    return bytes;
}

std::string Cue(std::uint32_t count, const std::vector<std::uint32_t>& frames)
{
    // The count is written as given, while ids run from 1 in the order of frames; a Label's cue
    // refers to these ids.
    std::string bytes = Little(count, 4);
    std::uint32_t id = 0;
    for (const std::uint32_t frame : frames)
        bytes += Little(++id, 4) + Little(frame, 4) + "data" + Little(0, 4) + Little(0, 4) +
                 Little(frame, 4);
    return bytes;
}

std::string LabelList(const std::vector<Label>& labels)
{
    std::vector<Chunk> chunks;
    for (const Label& label : labels)
        chunks.push_back({"labl", Little(label.cue, 4) + label.text + '\0', label.size});
    return "adtl" + Chunks(chunks);
}

std::string Bext(const std::string& description, const std::string& history,
                 std::uint64_t timeReference)
{
    // The fixed fields take 602 bytes and the history follows. A description must stay within its
    // 256-byte field, or it runs into the next ones.
    std::string fields(602, '\0');
    fields.replace(0, description.size(), description);
    fields.replace(338, 8, Little(timeReference, 8));
    fields.replace(346, 2, Little(1, 2));
    return fields + history;
}

std::string Ixml(int channels, size_t bytes)
{
    std::string tracks = "<TRACK_LIST><TRACK_COUNT>" + std::to_string(channels) + "</TRACK_COUNT>";
    for (int channel = 1; channel <= channels; ++channel) {
        const std::string index = std::to_string(channel);
        tracks += "<TRACK><CHANNEL_INDEX>" + index + "</CHANNEL_INDEX><INTERLEAVE_INDEX>" + index +
                  "</INTERLEAVE_INDEX><NAME>Input " + index + "</NAME></TRACK>";
    }
    tracks += "</TRACK_LIST>";
    const std::string head = "<?xml version=\"1.0\"?><BWFXML><NOTE>";
    const std::string tail = "</NOTE>" + tracks + "</BWFXML>";
    std::string note;
    // Whole sentences are added, so the result may exceed bytes; the running length makes each one
    // different.
    while (head.size() + note.size() + tail.size() < bytes)
        note += "A long note of the take, line " + std::to_string(note.size()) + ". ";
    return head + note + tail;
}

std::string Wave64(int channels, const std::string& samples)
{
    const std::string riff("riff\x2E\x91\xCF\x11\xA5\xD6\x28\xDB\x04\xC1\x00\x00", 16);
    const std::string body =
        "wave" + kGuidTail + Wave64Chunk("fmt ", Fmt(channels)) + Wave64Chunk("data", samples);
    // Unlike in Riff, the size covers the whole file, its own 24-byte header included.
    return riff + Little(24 + body.size(), 8) + body;
}

} // namespace WavBytes
