// A part's bytes, as a recorder or a damaged card may leave them: the chunk
// walk (fmt, data, RF64's ds64, Wave64, unfinished headers), the health of
// the part, and what the stems keep of its chunks (bext, iXML, cue, LIST
// labels).
#include "FuzzSupport.h"

#include "engine/StemMetadata.h"
#include "files/PartReading.h"
#include "files/WavHeader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace {
// Writes the number low byte first, as RIFF stores it: 0x1234 in 2 bytes becomes 0x34, 0x12. Bytes
// that do not fit in size are dropped.
void Append(std::string& bytes, std::uint64_t number, int size)
{
    for (int i = 0; i < size; ++i)
        bytes += static_cast<char>(number >> (8 * i) & 0xFF);
}

void CheckLayout(const WavLayout& layout, const std::string& input)
{
    const auto size = static_cast<std::int64_t>(input.size());
    FUZZ_REQUIRE(layout.fileBytes == size);
    // A file that could not be walked must report nothing found; a walked one may still turn out
    // not to be riff.
    FUZZ_REQUIRE(layout.walked || (!layout.riff && layout.chunks.empty()));
    FUZZ_REQUIRE(layout.chunks.size() <= 4096);
    for (const ChunkPlace& chunk : layout.chunks) {
        FUZZ_REQUIRE(chunk.id.size() == 4);
        // The offset is where the chunk's content starts, and at least its own 4-byte id and
        // 4-byte size lie before it.
        FUZZ_REQUIRE(chunk.offset >= 8 && chunk.bytes >= 0);
        FUZZ_REQUIRE(chunk.offset + chunk.bytes <= size);
    }
    if (!layout.riff)
        return;
    FUZZ_REQUIRE(layout.dataOffset > 0 && layout.dataOffset <= size);
    FUZZ_REQUIRE(layout.samplesEnd >= layout.dataOffset && layout.samplesEnd <= size);
    FUZZ_REQUIRE(layout.HeldDataBytes() >= 0);
    FUZZ_REQUIRE(layout.declaredDataBytes >= 0);
    FUZZ_REQUIRE(!layout.sizeLeftOpen || !layout.w64);
}

void CheckHealth(const WavLayout& layout, int frameBytes)
{
    const PartHealth health = CheckPartHealth(layout, frameBytes);
    FUZZ_REQUIRE(health.heldFrames >= 0 && health.promisedFrames >= 0);
    FUZZ_REQUIRE(health.trailingBytes >= 0);
    // With 4-byte frames at most 3 bytes may be left over; a frame size of 0, which the entry
    // point also passes, sets no such bound.
    if (frameBytes > 0)
        FUZZ_REQUIRE(health.trailingBytes < frameBytes);
    if (health.state == PartHealth::State::Unfinished)
        FUZZ_REQUIRE(layout.sizeLeftOpen && layout.HeldDataBytes() > 0);
    // The counts may be equal, since the loss can be smaller than a frame: 11 bytes promised and 9
    // held are both two 4-byte frames.
    if (health.state == PartHealth::State::CutShort)
        FUZZ_REQUIRE(!layout.sizeLeftOpen && health.promisedFrames >= health.heldFrames);
    const std::string after = ChunkAfterSamples(layout);
    FUZZ_REQUIRE(after.empty() || (layout.sizeLeftOpen && after.size() == 4));
}

// The chunks as read, written again in their order around a whole data
// chunk, walk to the same chunks.
void CheckRewalk(const WavLayout& layout, const wxString& path)
{
    // Only plain RIFF files with a whole data chunk can be rebuilt below with 4-byte sizes. At
    // 4096 chunks, the most CheckLayout allows, the list may have stopped short.
    if (!layout.riff || layout.rf64 || layout.w64 || layout.sizeLeftOpen ||
        layout.declaredDataBytes > layout.HeldDataBytes() || layout.chunks.size() >= 4096)
        return;
    std::string body = "WAVE";
    bool dataWritten = false;
    // The samples are found through dataOffset and not through the list of chunks, so this puts
    // them in at their place between the others.
    const auto writeData = [&] {
        const std::string samples =
            ReadChunkData(path, ChunkPlace{"data", layout.dataOffset, layout.declaredDataBytes});
        body += "data";
        Append(body, static_cast<std::uint64_t>(samples.size()), 4);
        body += samples;
        // RIFF chunks are padded to an even length: 3 bytes of samples are followed by a zero byte
        // that the size, still 3, leaves out.
        if (samples.size() % 2 != 0)
            body += '\0';
        dataWritten = true;
    };
    for (const ChunkPlace& chunk : layout.chunks) {
        if (!dataWritten && chunk.offset > layout.dataOffset)
            writeData();
        const std::string data = ReadChunkData(path, chunk);
        FUZZ_REQUIRE(static_cast<std::int64_t>(data.size()) == chunk.bytes);
        body += chunk.id;
        Append(body, static_cast<std::uint64_t>(data.size()), 4);
        body += data;
        if (data.size() % 2 != 0)
            body += '\0';
    }
    if (!dataWritten)
        writeData();
    std::string file = "RIFF";
    Append(file, body.size(), 4);
    file += body;

    // A second name keeps part.wav as it was, for CheckMetadata reads it after this.
    const WavLayout again = ReadWavLayout(FuzzFile("again.wav", file));
    FUZZ_REQUIRE(again.riff && !again.sizeLeftOpen);
    FUZZ_REQUIRE(again.declaredDataBytes == layout.declaredDataBytes);
    FUZZ_REQUIRE(again.chunks.size() == layout.chunks.size());
    for (size_t i = 0; i < again.chunks.size(); ++i) {
        FUZZ_REQUIRE(again.chunks[i].id == layout.chunks[i].id);
        FUZZ_REQUIRE(again.chunks[i].bytes == layout.chunks[i].bytes);
    }
    // A fmt chunk that runs past the file's end is still read, though not
    // listed; one that is listed reads the same again.
    if (again.fmt.channels != 0)
        FUZZ_REQUIRE(std::memcmp(&again.fmt, &layout.fmt, sizeof layout.fmt) == 0);
}

// What the stems keep lies within the chunks read.
void CheckMetadata(const WavLayout& layout, const wxString& path)
{
    wxArrayString parts;
    parts.Add(path);
    // The stems' metadata is read from parts that passed their checks.
    const Checked<std::vector<CheckedPart>, wxString> checked = CheckParts(parts);
    if (!checked.Ok())
        return;
    const RecordingMetadata metadata = ReadRecordingMetadata(checked.Value());
    FUZZ_REQUIRE(metadata.parts == 1);
    for (const wxString& note : metadata.notes)
        FUZZ_REQUIRE(note.StartsWith("part.wav: "));
    const ChunkPlace* bext = layout.Chunk("bext");
    // The fixed fields of bext take 602 bytes and the history follows them, so a 700-byte chunk
    // holds at most 98 bytes of it. The size test comes first and keeps the subtraction from going
    // below 0.
    if (metadata.broadcast)
        FUZZ_REQUIRE(bext && bext->bytes >= 602 &&
                     metadata.broadcast->history.size() <= static_cast<size_t>(bext->bytes - 602));
    const ChunkPlace* ixml = layout.Chunk("iXML");
    FUZZ_REQUIRE(metadata.ixml.empty() ||
                 (ixml && metadata.ixml.size() <= static_cast<size_t>(ixml->bytes)));
    FUZZ_REQUIRE(metadata.ixml.empty() || metadata.ixml.back() != '\0');
    const ChunkPlace* cue = layout.Chunk("cue ");
    // A cue chunk is a 4-byte count and 24 bytes for each point: 100 bytes hold 4 points. Below 4
    // bytes the division rounds to 0, which allows none.
    FUZZ_REQUIRE(metadata.cues.empty() ||
                 (cue && metadata.cues.size() <= static_cast<size_t>((cue->bytes - 4) / 24)));
    // Each name must end inside its own array, or code reading it as a C string would run on past
    // it.
    for (const SF_CUE_POINT& point : metadata.cues)
        FUZZ_REQUIRE(std::find(point.name, point.name + sizeof point.name, '\0') !=
                     point.name + sizeof point.name);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    FuzzFolder();
    const wxString path = FuzzFile("part.wav", input);
    const WavLayout layout = ReadWavLayout(path);
    CheckLayout(layout, input);
    for (const ChunkPlace& chunk : layout.chunks) {
        // Larger chunks are not compared here. CheckLayout has already placed the chunk inside the
        // input, which substr needs, as it throws for a start past the end.
        if (chunk.bytes <= 1 << 16) {
            const std::string read = ReadChunkData(path, chunk);
            FUZZ_REQUIRE(read == input.substr(static_cast<size_t>(chunk.offset),
                                              static_cast<size_t>(chunk.bytes)));
        }
    }
    // A damaged fmt chunk can hold odd numbers; the clamps keep the frame size within 0 to 8192.
    // Two channels of 24 bits give 6.
    const int frameBytes =
        std::clamp(layout.fmt.channels, 0, 1024) * std::clamp(layout.fmt.bitsPerSample / 8, 0, 8);
    CheckHealth(layout, 0);
    CheckHealth(layout, frameBytes);
    CheckRewalk(layout, path);
    CheckMetadata(layout, path);
    return 0;
}
