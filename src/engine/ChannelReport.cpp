/*
 * Measures the peak, RMS and clipping of each channel and finds profile entries whose channels are
 * all silent. MeasureChannels runs a block pass with a LevelMeter that writes nothing, then joins
 * the workers' sums and adds track names read from the first part. FindSilentEntries combines that
 * report with the channels ChannelsTaken gets from an entry's remix text. In MeasureChannels,
 * failures and stops both come back as an InputUnreadable refusal.
 */
#include "engine/ChannelReport.h"

#include "core/Remix.h"
#include "core/TrackNames.h"
#include "engine/BlockPass.h"
#include "engine/LevelSums.h"
#include "engine/PartMap.h"
#include "files/SoundPath.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>

namespace {
double Dbfs(double level)
{
    // A level of 1.0 gives 0 and 0.5 gives about -6.02. Zero has no logarithm, so it becomes minus
    // infinity, which compares below any finite limit.
    return level > 0 ? 20 * std::log10(level) : -std::numeric_limits<double>::infinity();
}

// Measures the blocks as the pass's workers take them, each worker into
// sums of its own.
class LevelMeter : public BlockWork
{
public:
    LevelMeter(const PartFormat& format, int workers)
        : channels(format.channels), fullScale(FullScaleOf(format.format.type)),
          add(LevelAdderFor(format.format.type)), sums(workers, LevelSums(channels)),
          frames(workers, 0)
    {
    }

    void Take(int worker, const unsigned char* block, std::int64_t count, std::int64_t) override
    {
        // No lock is needed: a worker's calls never overlap, and no other worker touches its sums.
        add(block, count, channels, sums[worker]);
        frames[worker] += count;
    }

    // To be called once the pass is over and its threads are joined; an earlier call would read
    // sums still being changed.
    std::vector<ChannelLevels> Levels() const
    {
        LevelSums total(channels);
        for (const LevelSums& each : sums)
            total.Merge(each);
        const std::int64_t all = Frames();
        std::vector<ChannelLevels> levels(channels);
        for (int c = 0; c < channels; ++c) {
            levels[c].peak = total.peaks[c] / fullScale;
            // The squares are in sample units, so the scaling comes after the root: with a full
            // scale of 32768, a sum of 536870912 over 2 frames has the root mean 16384, thus 0.5.
            // No frames gives 0 rather than a division by zero.
            levels[c].rms =
                all > 0 ? std::sqrt(total.squares[c] / static_cast<double>(all)) / fullScale : 0;
            levels[c].clipped = total.clips[c];
        }
        return levels;
    }

    std::int64_t Frames() const
    {
        std::int64_t all = 0;
        for (std::int64_t each : frames)
            all += each;
        return all;
    }

private:
    int channels;
    double fullScale;
    LevelAdder add;
    std::vector<LevelSums> sums;
    std::vector<std::int64_t> frames;
};

Refusal Unreadable(const wxString& path, const wxString& problem)
{
    return Refusal{Refusal::Kind::InputUnreadable, path, problem};
}
} // namespace

double ChannelLevels::PeakDbfs() const
{
    return Dbfs(peak);
}

double ChannelLevels::RmsDbfs() const
{
    return Dbfs(rms);
}

bool ChannelLevels::Silent() const
{
    return PeakDbfs() <= kSilenceDbfs;
}

std::map<int, wxString> ReadTrackNames(const wxString& path)
{
    SF_INFO info{};
    SNDFILE* file = OpenSoundPath(path, SFM_READ, &info);
    if (!file)
        return {};
    SF_CHUNK_INFO chunk{};
    const std::string id = "iXML";
    std::copy(id.begin(), id.end(), chunk.id);
    chunk.id_size = static_cast<unsigned>(id.size());
    std::string text;
    SF_CHUNK_ITERATOR* iterator = sf_get_chunk_iterator(file, &chunk);
    // The size call fills in datalen, which the buffer is sized from before the data is fetched. A
    // file without the chunk gives no iterator and leaves the text empty.
    if (iterator && sf_get_chunk_size(iterator, &chunk) == SF_ERR_NO_ERROR && chunk.datalen > 0) {
        text.resize(chunk.datalen);
        chunk.data = text.data();
        if (sf_get_chunk_data(iterator, &chunk) != SF_ERR_NO_ERROR)
            text.clear();
    }
    sf_close(file);
    // Cut at the first zero byte, or kept whole when there is none.
    return ParseTrackNames(text.substr(0, text.find('\0')));
}

Checked<ChannelReport> MeasureChannels(const wxArrayString& partPaths, RunObserver& observer)
{
    if (partPaths.empty())
        return Unreadable(wxString(), "no part to read");
    const Checked<std::vector<CheckedPart>, wxString> parts = CheckParts(partPaths);
    if (!parts.Ok())
        return Unreadable(partPaths[0], parts.Why());
    return MeasureChannels(parts.Value(), observer);
}

Checked<ChannelReport> MeasureChannels(const std::vector<CheckedPart>& parts, RunObserver& observer)
{
    ChannelReport report;
    if (parts.empty())
        return Unreadable(wxString(), "no part to read");
    const wxString& firstPath = parts[0].path;
    report.format = parts[0].format;
    const PartFormat& format = report.format;
    // A plan may leave samples the pass cannot copy to SoX.
    for (const CheckedPart& part : parts) {
        if (const Problem refusal = CopyRefusal(part.path, part.format.format))
            return Unreadable(firstPath, refusal.Text());
    }
    const int frameBytes = BytesPerSample(format.format.type) * format.channels;

    PassShape shape;
    shape.frameBytes = frameBytes;
    const PassBudget budget;
    // At least one frame, however wide: with 8 channels of 3 bytes, 524288 / 24 gives 21845
    // frames.
    shape.blockFrames = std::max<std::int64_t>(1, budget.readBytes / frameBytes);
    shape.workers = DefaultWorkers();
    // Nothing is written, so nothing is gained by reading ahead: with a
    // slot each, a worker reads into the slot it has just taken from, which
    // is still in its cache.
    shape.blocks = shape.workers;
    const PartMap partMap(parts);
    SampleMemory memory(RingBytes(shape));
    LevelMeter meter(format, shape.workers);
    const StepEnd end = RunBlockPass(partMap, memory, shape, meter, observer);
    if (end.problem)
        return Unreadable(firstPath, end.problem.Text());
    if (end.stopped)
        return Unreadable(firstPath, "stopped before every part was read");
    report.frames = meter.Frames();
    report.channels = meter.Levels();
    for (const auto& [channel, name] : ReadTrackNames(firstPath)) {
        // Channels count from 1 and the vector from 0, so the name of channel 3 goes to index 2.
        // Names for channels past the recording's last are dropped.
        if (channel <= format.channels)
            report.channels[channel - 1].name = name;
    }
    return report;
}

std::optional<std::vector<int>> ChannelsTaken(const wxString& remixSpec, int recordingChannels)
{
    const RemixParse parsed = ParseRemix(remixSpec);
    if (!parsed.Ok())
        return std::nullopt;
    // The set sorts the channels and drops repeats. For a recording of 4 channels, a range of 3 to
    // 9 gives 3, 4 and 9: the loop stops at 4, and the 9 marks that something is missing.
    std::set<int> channels;
    for (const RemixOutput& output : parsed.Value().outputs) {
        for (const RemixInput& input : output.inputs) {
            const int high = input.High(recordingChannels);
            for (int c = input.Low(recordingChannels); c <= std::min(high, recordingChannels); ++c)
                channels.insert(c);
            // One missing channel tells enough, however far the range reaches.
            if (high > recordingChannels)
                channels.insert(high);
        }
    }
    return std::vector<int>(channels.begin(), channels.end());
}

std::vector<SilentEntry> FindSilentEntries(const std::vector<ProfileEntry>& entries,
                                           const ChannelReport& report)
{
    const int count = static_cast<int>(report.channels.size());
    // A channel the recording lacks is not silent, so an entry that takes one is never listed.
    const auto silent = [&](int c) {
        return c >= 1 && c <= count && report.channels[c - 1].Silent();
    };
    std::vector<SilentEntry> found;
    for (size_t entry = 0; entry < entries.size(); ++entry) {
        const std::optional<std::vector<int>> channels =
            ChannelsTaken(entries[entry].remixSpec, count);
        // A remix text that does not parse is passed over. One that takes no channel at all counts
        // as silent, since all_of holds for an empty list.
        if (channels && std::all_of(channels->begin(), channels->end(), silent))
            found.push_back({entry, *channels});
    }
    return found;
}
