/*
 * Finds the sample data of a WAV file by walking its chunks, then compares the size the header
 * declares with the bytes the file holds. ReadWavLayout fills a WavLayout and sets riff only once
 * a data chunk is found; CheckPartHealth turns that layout into frame counts and a state, and
 * CutShortMessage words those counts. A file that cannot be opened or is not WAV comes back with
 * riff false, which CheckPartHealth passes over as Sound.
 */
#include "core/WavHeader.h"

#include <wx/ffile.h>

#include <cstring>

namespace {
std::uint32_t Le32(const unsigned char* bytes)
{
    // The top byte is made unsigned before its shift, since shifting a value of 128 or more by 24
    // would overflow an int.
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint32_t(bytes[3]) << 24;
}

std::uint64_t Le64(const unsigned char* bytes)
{
    return Le32(bytes) | std::uint64_t(Le32(bytes + 4)) << 32;
}
} // namespace

WavLayout ReadWavLayout(const wxString& path)
{
    WavLayout layout;
    wxFFile file(path, "rb");
    if (!file.IsOpened())
        return layout;
    layout.fileBytes = file.Length();
    unsigned char head[12];
    if (file.Read(head, 12) != 12 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return layout;
    layout.rf64 = std::memcmp(head, "RF64", 4) == 0;
    if (!layout.rf64 && std::memcmp(head, "RIFF", 4) != 0)
        return layout;

    std::int64_t ds64Data = -1;
    std::int64_t at = 12;
    unsigned char chunk[8];
    while (at + 8 <= layout.fileBytes && file.Seek(at) && file.Read(chunk, 8) == 8) {
        const std::uint32_t size = Le32(chunk + 4);
        if (std::memcmp(chunk, "ds64", 4) == 0) {
            unsigned char sizes[16];
            if (file.Read(sizes, 16) == 16)
                ds64Data = static_cast<std::int64_t>(Le64(sizes + 8));
        }
        if (std::memcmp(chunk, "data", 4) == 0) {
            layout.riff = true;
            layout.dataOffset = at + 8;
            // A ds64 size above the signed range turns negative and is passed over like a missing
            // one, which leaves the size open.
            if (layout.rf64 && size == 0xFFFFFFFFu && ds64Data >= 0) {
                layout.declaredDataBytes = ds64Data;
            } else {
                layout.declaredDataBytes = size;
                layout.sizeLeftOpen = size == 0 || size == 0xFFFFFFFFu;
            }
            return layout;
        }
        at += 8 + size + (size & 1);
    }
    return layout;
}

PartHealth CheckPartHealth(const WavLayout& layout, int frameBytes)
{
    PartHealth health;
    if (!layout.riff)
        return health;
    const std::int64_t held = layout.HeldDataBytes();
    if (frameBytes > 0) {
        health.heldFrames = held / frameBytes;
        // With 6-byte frames, 100 held bytes give 16 whole frames and 4 trailing bytes.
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
