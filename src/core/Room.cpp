/*
 * Estimates a run's output size from the parts' frame counts and each entry's channel count, and
 * words byte counts in decimal units.
 */
#include "core/Room.h"

#include "core/Remix.h"

std::int64_t BytesToWrite(const DemuxPlan& plan, const std::vector<size_t>& soxEntries)
{
    constexpr std::int64_t header = 4096;
    if (plan.parts.empty())
        return 0;
    std::int64_t frames = 0;
    for (const PartFormat& part : plan.parts)
        frames += part.frames;
    const std::int64_t sampleBytes = BytesPerSample(plan.parts[0].format.type);
    const auto bytesOf = [&](size_t entry) {
        return frames * sampleBytes * RemixOutputChannels(plan.entries[entry].remixSpec) + header;
    };
    std::int64_t bytes = 0;
    for (size_t entry = 0; entry < plan.entries.size(); ++entry)
        bytes += bytesOf(entry);
    // SoX's part files exist beside the joined output, so these entries count their samples twice,
    // with one more header per part: 3 parts make four headers in all.
    if (plan.set.numbered) {
        for (size_t entry : soxEntries)
            bytes += bytesOf(entry) + header * plan.PartCount();
    }
    return bytes;
}

wxString SizeText(std::int64_t bytes)
{
    if (bytes >= 1000LL * 1000 * 1000)
        return wxString::Format("%.1f GB", bytes / 1e9);
    if (bytes >= 1000LL * 1000)
        return wxString::Format("%.0f MB", bytes / 1e6);
    return wxString::Format("%.0f kB", bytes / 1e3);
}
