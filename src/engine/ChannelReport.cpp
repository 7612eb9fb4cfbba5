#include "engine/ChannelReport.h"

#include "core/Remix.h"
#include "core/TrackNames.h"
#include "engine/PartReader.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>

namespace {
constexpr std::int64_t kBlockBytes = 512 << 10;

double Dbfs(double level)
{
    return level > 0 ? 20 * std::log10(level) : -std::numeric_limits<double>::infinity();
}

// Little-endian integer samples as stored, signed and scaled to full scale 1.
template <int bytes> double IntegerSample(const unsigned char* at)
{
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    if constexpr (bytes == 1)
        return (static_cast<double>(value) - 128) / 128;
    constexpr int bits = 8 * bytes;
    constexpr double fullScale = static_cast<double>(std::int64_t{1} << (bits - 1));
    std::int64_t number = value;
    if (number >= static_cast<std::int64_t>(fullScale))
        number -= 2 * static_cast<std::int64_t>(fullScale);
    return number / fullScale;
}

// Turns a block as the part reader gives it into doubles.
void ToDoubles(SampleType type, const void* block, std::int64_t samples, double* out)
{
    const auto* bytes = static_cast<const unsigned char*>(block);
    const auto convert = [&](auto sample, int size) {
        for (std::int64_t i = 0; i < samples; ++i)
            out[i] = sample(bytes + i * size);
    };
    switch (type) {
    case SampleType::U8:
        return convert(IntegerSample<1>, 1);
    case SampleType::Int16:
        return convert(IntegerSample<2>, 2);
    case SampleType::Int24:
        return convert(IntegerSample<3>, 3);
    case SampleType::Int32:
        return convert(IntegerSample<4>, 4);
    case SampleType::Float:
        std::copy_n(static_cast<const float*>(block), samples, out);
        return;
    case SampleType::Double:
        std::copy_n(static_cast<const double*>(block), samples, out);
        return;
    case SampleType::Other:
        break;
    }
    std::fill_n(out, samples, 0.0);
}

// The least positive sample that counts as clipped: an integer type's
// largest value, or full scale for floats.
double ClipLevel(SampleType type)
{
    const int bits = 8 * BytesPerSample(type);
    if (type == SampleType::Float || type == SampleType::Double || bits == 0)
        return 1;
    return 1 - 1 / static_cast<double>(std::int64_t{1} << (bits - 1));
}

// Sums over every channel, a block of frames at a time.
class LevelMeter
{
public:
    LevelMeter(int channelCount, SampleType type)
        : channels(channelCount), clipLevel(ClipLevel(type)), peaks(channelCount),
          squares(channelCount), clips(channelCount)
    {
    }

    void Add(const double* samples, std::int64_t count)
    {
        for (std::int64_t frame = 0; frame < count; ++frame) {
            const double* sample = samples + frame * channels;
            for (int c = 0; c < channels; ++c) {
                const double value = sample[c];
                peaks[c] = std::max(peaks[c], std::fabs(value));
                squares[c] += value * value;
                clips[c] += value >= clipLevel || value <= -1;
            }
        }
        frames += count;
    }

    std::vector<ChannelLevels> Levels() const
    {
        std::vector<ChannelLevels> levels(channels);
        for (int c = 0; c < channels; ++c) {
            levels[c].peak = peaks[c];
            levels[c].rms = frames > 0 ? std::sqrt(squares[c] / frames) : 0;
            levels[c].clipped = clips[c];
        }
        return levels;
    }

    std::int64_t Frames() const { return frames; }

private:
    int channels;
    double clipLevel;
    std::vector<double> peaks;
    std::vector<double> squares;
    std::vector<std::int64_t> clips;
    std::int64_t frames = 0;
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
    SNDFILE* file = sf_open(path.fn_str(), SFM_READ, &info);
    if (!file)
        return {};
    SF_CHUNK_INFO chunk{};
    const std::string id = "iXML";
    std::copy(id.begin(), id.end(), chunk.id);
    chunk.id_size = static_cast<unsigned>(id.size());
    std::string text;
    SF_CHUNK_ITERATOR* iterator = sf_get_chunk_iterator(file, &chunk);
    if (iterator && sf_get_chunk_size(iterator, &chunk) == SF_ERR_NO_ERROR && chunk.datalen > 0) {
        text.resize(chunk.datalen);
        chunk.data = text.data();
        if (sf_get_chunk_data(iterator, &chunk) != SF_ERR_NO_ERROR)
            text.clear();
    }
    sf_close(file);
    return ParseTrackNames(text.substr(0, text.find('\0')));
}

Checked<ChannelReport> MeasureChannels(const wxArrayString& partPaths, RunObserver& monitor)
{
    ChannelReport report;
    wxString problem;
    if (partPaths.empty())
        return Unreadable(wxString(), "no part to read");
    if (!ReadPartFormat(partPaths[0], report.format, problem))
        return Unreadable(partPaths[0], problem);
    const PartFormat& format = report.format;
    const int frameBytes = BytesPerSample(format.format.type) * format.channels;
    if (frameBytes == 0)
        return Unreadable(partPaths[0], CopyRefusal(partPaths[0], format.format));

    const std::int64_t blockFrames = std::max<std::int64_t>(1, kBlockBytes / frameBytes);
    std::vector<unsigned char> block(blockFrames * frameBytes);
    std::vector<double> samples(blockFrames * format.channels);
    PartReader reader(partPaths, format);
    LevelMeter meter(format.channels, format.format.type);
    for (std::int64_t frames = -1; frames != 0;) {
        if (!reader.Read(block.data(), blockFrames, frames, problem))
            return Unreadable(partPaths[0], problem);
        ToDoubles(format.format.type, block.data(), frames * format.channels, samples.data());
        meter.Add(samples.data(), frames);
        monitor.Advance(frames * frameBytes);
    }
    report.frames = meter.Frames();
    report.channels = meter.Levels();
    for (const auto& [channel, name] : ReadTrackNames(partPaths[0])) {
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
    const auto silent = [&](int c) {
        return c >= 1 && c <= count && report.channels[c - 1].Silent();
    };
    std::vector<SilentEntry> found;
    for (size_t entry = 0; entry < entries.size(); ++entry) {
        const std::optional<std::vector<int>> channels =
            ChannelsTaken(entries[entry].remixSpec, count);
        if (channels && std::all_of(channels->begin(), channels->end(), silent))
            found.push_back({entry, *channels});
    }
    return found;
}
