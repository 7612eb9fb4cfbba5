#include "files/WavHeader.h"

#include <wx/ffile.h>
#include <wx/log.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {
std::uint32_t Le16(const unsigned char* bytes)
{
    return bytes[0] | bytes[1] << 8;
}

std::uint32_t Le32(const unsigned char* bytes)
{
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint32_t(bytes[3]) << 24;
}

std::uint64_t Le64(const unsigned char* bytes)
{
    return Le32(bytes) | std::uint64_t(Le32(bytes + 4)) << 32;
}

// Chunks after the samples are a recorder's notes, markers and track
// lists; they are looked for in this much of the file's end.
constexpr std::int64_t kTrailingChunkBytes = 4 << 20;

// At most this many chunks are listed; a file of more is made to mislead.
constexpr size_t kMostChunks = 4096;

// The ids of chunks WAV writers put beside the samples.
const char* const kKnownIds[] = {"fmt ", "data", "fact", "cue ", "LIST", "bext", "iXML", "JUNK",
                                 "junk", "PAD ", "FLLR", "PEAK", "ds64", "smpl", "inst", "acid",
                                 "cart", "axml", "chna", "levl", "umid", "minf", "elm1", "regn",
                                 "DISP", "afsp", "id3 ", "ID3 ", "plst", "labl", "note", "ltxt"};

// A chunk id as writers make them: a known one, or four printable ASCII
// characters that are not all blanks. Sample bytes seldom look like one.
bool PlausibleId(const unsigned char* id)
{
    for (const char* known : kKnownIds) {
        if (std::memcmp(id, known, 4) == 0)
            return true;
    }
    const bool printable =
        std::all_of(id, id + 4, [](unsigned char c) { return c >= 0x20 && c <= 0x7E; });
    return printable && std::memcmp(id, "    ", 4) != 0;
}

bool IsId(const unsigned char* id, const char* wanted)
{
    return std::memcmp(id, wanted, 4) == 0;
}

// Bytes at an offset of the file; false when the file holds fewer.
bool ReadAt(wxFFile& file, std::int64_t at, void* bytes, size_t count)
{
    return file.Seek(at) && file.Read(bytes, count) == count;
}

void ReadFmt(wxFFile& file, std::int64_t at, std::int64_t bytes, WavFmt& fmt)
{
    unsigned char body[24] = {};
    const size_t wanted = static_cast<size_t>(std::min<std::int64_t>(bytes, sizeof body));
    if (wanted < 16 || !ReadAt(file, at, body, wanted))
        return;
    fmt.formatTag = static_cast<int>(Le16(body));
    fmt.channels = static_cast<int>(Le16(body + 2));
    fmt.sampleRate = static_cast<int>(Le32(body + 4));
    fmt.bitsPerSample = static_cast<int>(Le16(body + 14));
    if (fmt.formatTag == 0xFFFE && wanted >= 20)
        fmt.validBits = static_cast<int>(Le16(body + 18));
}

// Where the samples of a data chunk whose size is left open end: at the
// first chunk after them, or at the file's end. A chunk counts when its id
// is plausible and its size ends it at the file's end or where another
// such chunk starts, so that a chain of chunks reaches the end exactly:
// recorders write chunks after the samples only when they close a file,
// and sample bytes hardly ever form such a chain.
std::int64_t FindSamplesEnd(wxFFile& file, std::int64_t dataOffset, std::int64_t fileBytes,
                            std::vector<ChunkPlace>& chunks)
{
    const std::int64_t from = std::max(dataOffset, fileBytes - kTrailingChunkBytes);
    const size_t count = static_cast<size_t>(fileBytes - from);
    std::vector<unsigned char> tail(count);
    if (count < 8 || !ReadAt(file, from, tail.data(), count))
        return fileBytes;
    // Where a chunk after the samples may start: an even number of bytes
    // after them, as a chunk of odd size is padded.
    std::vector<bool> starts(count + 1, false);
    starts[count] = true; // the file's end
    const auto nextOf = [&](std::int64_t at, std::uint32_t size) -> std::int64_t {
        const std::int64_t end = at + 8 + size;
        // The pad byte after an odd size, which some writers leave out.
        for (const std::int64_t next : {end + (size & 1), end}) {
            if (next <= fileBytes && starts[static_cast<size_t>(next - from)])
                return next;
        }
        return -1;
    };
    std::int64_t first = fileBytes;
    std::int64_t at = fileBytes - 8;
    if ((at - dataOffset) % 2 != 0)
        --at;
    for (; at >= from; at -= 2) {
        const unsigned char* header = tail.data() + (at - from);
        if (PlausibleId(header) && nextOf(at, Le32(header + 4)) >= 0) {
            starts[static_cast<size_t>(at - from)] = true;
            first = at;
        }
    }
    for (std::int64_t chunk = first; chunk < fileBytes && chunks.size() < kMostChunks;) {
        const unsigned char* header = tail.data() + (chunk - from);
        const std::uint32_t size = Le32(header + 4);
        chunks.push_back({std::string(reinterpret_cast<const char*>(header), 4), chunk + 8, size});
        chunk = nextOf(chunk, size);
    }
    return first;
}

// The chunks of a Wave64 file: GUIDs of 16 bytes, 64-bit sizes that count
// the 24 bytes of their header, each chunk starting at a multiple of 8.
void WalkW64(wxFFile& file, WavLayout& layout)
{
    static const unsigned char kTail[12] = {0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1,
                                            0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
    std::int64_t at = 40;
    unsigned char chunk[24];
    while (at + 24 <= layout.fileBytes && ReadAt(file, at, chunk, 24)) {
        const std::uint64_t size = Le64(chunk + 16);
        if (size < 24 || size > static_cast<std::uint64_t>(INT64_MAX))
            return;
        const bool known = std::memcmp(chunk + 4, kTail, sizeof kTail) == 0;
        // A data chunk larger than the file is cut short, which the health
        // of the part tells.
        if (known && IsId(chunk, "data")) {
            layout.riff = true;
            layout.dataOffset = at + 24;
            layout.declaredDataBytes = static_cast<std::int64_t>(size) - 24;
            return;
        }
        if (size > static_cast<std::uint64_t>(layout.fileBytes - at))
            return;
        if (known && IsId(chunk, "fmt ") && layout.fmt.channels == 0)
            ReadFmt(file, at + 24, static_cast<std::int64_t>(size) - 24, layout.fmt);
        at += static_cast<std::int64_t>((size + 7) / 8 * 8);
    }
}

void WalkRiff(wxFFile& file, WavLayout& layout)
{
    std::int64_t ds64Data = -1;
    std::int64_t at = 12;
    unsigned char chunk[8];
    while (at + 8 <= layout.fileBytes && ReadAt(file, at, chunk, 8)) {
        const std::uint32_t size = Le32(chunk + 4);
        std::int64_t bytes = size;
        if (IsId(chunk, "ds64")) {
            unsigned char sizes[16];
            if (ReadAt(file, at + 8, sizes, 16))
                ds64Data = static_cast<std::int64_t>(Le64(sizes + 8));
        }
        if (IsId(chunk, "fmt ") && layout.fmt.channels == 0)
            ReadFmt(file, at + 8, bytes, layout.fmt);
        if (!layout.riff && IsId(chunk, "data")) {
            layout.riff = true;
            layout.dataOffset = at + 8;
            if (layout.rf64 && size == 0xFFFFFFFFu && ds64Data >= 0) {
                layout.declaredDataBytes = ds64Data;
            } else {
                layout.declaredDataBytes = size;
                layout.sizeLeftOpen = size == 0 || size == 0xFFFFFFFFu;
            }
            if (layout.sizeLeftOpen) {
                layout.samplesEnd =
                    FindSamplesEnd(file, layout.dataOffset, layout.fileBytes, layout.chunks);
                return;
            }
            bytes = layout.declaredDataBytes;
        } else if (at + 8 + bytes <= layout.fileBytes && layout.chunks.size() < kMostChunks) {
            layout.chunks.push_back(
                {std::string(reinterpret_cast<const char*>(chunk), 4), at + 8, bytes});
        }
        const std::int64_t end = at + 8 + bytes;
        if (end > layout.fileBytes)
            return;
        std::int64_t next = end + (bytes & 1);
        // Some writers leave out the pad byte after a chunk of odd size.
        unsigned char following[4];
        if ((bytes & 1) != 0 && ReadAt(file, next, following, 4) && !PlausibleId(following) &&
            ReadAt(file, end, following, 4) && PlausibleId(following))
            next = end;
        // After the samples only what looks like a chunk is taken for one.
        if (layout.riff && next + 8 <= layout.fileBytes &&
            (!ReadAt(file, next, following, 4) || !PlausibleId(following)))
            return;
        at = next;
    }
}
} // namespace

const ChunkPlace* WavLayout::Chunk(const std::string& id) const
{
    const auto found = std::find_if(chunks.begin(), chunks.end(),
                                    [&](const ChunkPlace& chunk) { return chunk.id == id; });
    return found == chunks.end() ? nullptr : &*found;
}

WavLayout ReadWavLayout(const wxString& path)
{
    WavLayout layout;
    wxLogNull quiet;
    wxFFile file(path, "rb");
    if (!file.IsOpened())
        return layout;
    layout.fileBytes = file.Length();
    layout.samplesEnd = layout.fileBytes;
    unsigned char head[40];
    if (!ReadAt(file, 0, head, 12))
        return layout;
    static const unsigned char kW64Riff[16] = {'r',  'i',  'f',  'f',  0x2E, 0x91, 0xCF, 0x11,
                                               0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
    if (std::memcmp(head, kW64Riff, 16) == 0 || IsId(head, "riff")) {
        if (!ReadAt(file, 0, head, 40) || std::memcmp(head, kW64Riff, 16) != 0 ||
            !IsId(head + 24, "wave"))
            return layout;
        layout.walked = true;
        layout.w64 = true;
        WalkW64(file, layout);
        return layout;
    }
    if (!IsId(head + 8, "WAVE"))
        return layout;
    layout.rf64 = IsId(head, "RF64");
    if (!layout.rf64 && !IsId(head, "RIFF"))
        return layout;
    layout.walked = true;
    WalkRiff(file, layout);
    return layout;
}

std::string ReadChunkData(const wxString& path, const ChunkPlace& chunk)
{
    wxLogNull quiet;
    wxFFile file(path, "rb");
    std::string data(static_cast<size_t>(chunk.bytes), '\0');
    if (!file.IsOpened() || !ReadAt(file, chunk.offset, data.data(), data.size()))
        return {};
    return data;
}

PartHealth CheckPartHealth(const WavLayout& layout, int frameBytes)
{
    PartHealth health;
    if (!layout.riff)
        return health;
    const std::int64_t held = layout.HeldDataBytes();
    if (frameBytes > 0) {
        health.heldFrames = held / frameBytes;
        health.trailingBytes = held % frameBytes;
        health.promisedFrames = layout.declaredDataBytes / frameBytes;
    }
    if (layout.sizeLeftOpen) {
        if (held > 0)
            health.state = PartHealth::State::Unfinished;
    } else if (frameBytes > 0 && layout.declaredDataBytes > held) {
        health.state = PartHealth::State::CutShort;
    }
    return health;
}

wxString CutShortMessage(const wxString& name, const PartHealth& health)
{
    return wxString::Format("%s is cut short: its header promises %lld frames, the file holds %lld",
                            name, static_cast<long long>(health.promisedFrames),
                            static_cast<long long>(health.heldFrames));
}

std::string ChunkAfterSamples(const WavLayout& layout)
{
    if (!layout.sizeLeftOpen || layout.samplesEnd >= layout.fileBytes)
        return {};
    for (const ChunkPlace& chunk : layout.chunks) {
        if (chunk.offset == layout.samplesEnd + 8)
            return chunk.id;
    }
    return {};
}
