// Times splitting recording sets with the command line and prints each way as
// a ratio to a reference, most often the copy limit: reading the parts once
// and writing as many bytes to one file.
//
//   drelmark_bench --cli PATH [--seconds N] [--repeat N] [--folder DIR]
//                  [--rig PROFILE] [--no-large] [--only PATTERN]
//                  [--windows-cli PATH]
//
// A way and its reference run in rounds: back to back, in turns first, so a
// machine that slows down for a while slows both sides of a round alike. A
// way's figure is the median of its per-round ratios; the median times are
// shown beside it. Three figures are taken: the time until the program ends,
// with its output still in memory; until sync returns, with the output on
// disk; and the processor time, user and system, of the program and its
// children. Each run is a child process, so its peak resident memory, its
// processor time and those of its own children are measured alone. The parts
// are in the page cache for every run, and a first round of the fast ways is
// not counted.
//
// The sets, made of noise in a folder of their own under DIR (default
// $TMPDIR or /tmp) and removed at the end:
// - 32 channels of 24-bit, three parts of --seconds (default 30), split one
//   mono file per channel, then with the rig profile (--rig) plus a few
//   entries that mix, scale or invert;
// - a mono entry per channel at every sample width, 8 to 128 channels, each
//   set about half as large as the first;
// - a card of ten sessions of chunks, planned with --dry-run;
// - 4 GB of 32 channels of 24-bit, when the folder has room (--no-large
//   leaves it out).
// --only runs the cases whose name or title the pattern finds. --windows-cli
// runs the Windows command line under Wine as well, on the same sets against
// the same copy limit. The builtin engine gets --repeat rounds (default 5),
// one thread against two and the copies twice as many, the SoX engine,
// ffmpeg, FLAC, Wine and the 4 GB set three. With the defaults a full run
// takes about eight minutes on two idle cores.

#include "BenchSupport.h"

#include <sndfile.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {
using namespace bench;

constexpr int kSampleRate = 48000;
constexpr int kParts = 3;
constexpr int kSlowRounds = 3;
constexpr int kLargeRounds = 3;
constexpr int kLargeParts = 4;
constexpr int kLargePartSeconds = 218; // 4 parts of about 1 GB
constexpr double kGB = 1e9;
// Processor time a pick may take against the copy limit's, at most; with
// mixes, against the same copy limit.
constexpr double kPickCpuBound = 1.15;
constexpr double kMixCpuBound = 1.3;
// The kernel counts processor time in ticks; a reference that used less than
// one (a read of a few kilobytes) counts as one.
constexpr double kCpuTick = 0.001;

pid_t gWineServer = 0; // ended on the way out, whatever happens
std::string gWineStop; // the command that ends it

void StopWine();

struct Settings
{
    std::string cli;
    std::string self;
    std::string folder;
    std::string rig;
    int seconds = 30;
    int repeat = 5;
    bool large = true;
    std::string ffmpeg;
    std::optional<std::regex> only; // the cases whose name or title it finds
    std::string windowsCli;         // run under Wine as well, when set
    std::string wine;
};

struct Run
{
    bool succeeded = false;
    double seconds = 0;     // until the program ended
    double diskSeconds = 0; // until its output reached the disk
    double cpuSeconds = 0;  // user and system, the program's and its children's
    double peakMiB = 0;
};

// A way against its reference over paired rounds.
struct Paired
{
    bool succeeded = false;
    bool referenceFailed = false;
    int rounds = 0;
    double referenceSeconds = 0; // medians of the times
    double referenceDisk = 0;
    double referenceCpu = 0;
    double seconds = 0;
    double disk = 0;
    double cpu = 0;
    double ratio = 0; // medians of the per-round ratios, way / reference
    double diskRatio = 0;
    double cpuRatio = 0;
    double cpuLow = 0; // the lowest and highest per-round ratio
    double cpuHigh = 0;
    double peakMiB = 0; // the way's highest
    int rereads = 0;    // runs before which the parts had left the page cache
};

struct Recording
{
    std::string folder;
    int channels = 0;
    int format = 0; // libsndfile subtype
    int bytesPerSample = 0;
    int parts = 0;
    int partSeconds = 0;
    int partFrames = 0; // instead of partSeconds, when set
    std::vector<std::string> inputs;
    std::vector<std::string> kept; // never removed between runs

    sf_count_t PartFrames() const
    {
        return partFrames > 0 ? partFrames : static_cast<sf_count_t>(partSeconds) * kSampleRate;
    }

    double Bytes() const
    {
        return static_cast<double>(parts) * PartFrames() * channels * bytesPerSample;
    }
};

struct Case
{
    std::string name;  // short, for the targets
    std::string title; // what is split; the set's size follows
    const Recording* recording = nullptr;
    std::string profile;
    int rounds = 0;
    std::string checked; // an output every engine writes, the same samples from each
    bool soxEngine = false;
    bool ffmpeg = false;
    std::optional<double> inMemoryBound; // builtin / copy limit, at most
    std::optional<double> onDiskBound;
    std::optional<double> cpuBound;
    // Files the copy limit is also spread over, one per output of a set
    // of picks; none when 0.
    int spreadFiles = 0;
};

struct Row
{
    std::string name;
    Paired paired;
    std::string note; // printed instead of figures when set
};

struct Section
{
    std::string title;
    std::vector<Row> rows;
};

void Progress(const std::string& message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
}

std::string Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string ChannelName(int channel)
{
    char name[16];
    std::snprintf(name, sizeof name, "Ch%02d", channel);
    return name;
}

double FreeBytes(const std::string& folder)
{
    struct statvfs info
    {
    };
    if (statvfs(folder.c_str(), &info) != 0)
        return 0;
    return static_cast<double>(info.f_bavail) * info.f_frsize;
}

void WriteNoisePart(const Recording& recording, const std::string& path, unsigned seed)
{
    bench::WriteNoisePart(
        path, {recording.channels, recording.format, kSampleRate, recording.PartFrames()}, seed);
}

std::string MonoProfile(int channels)
{
    return bench::MonoProfile(channels, ChannelName);
}

// The shipped rig with entries that mix, scale and invert. A profile line's
// remix arguments follow its last comma, so a mix is a range, not a list.
std::string RigProfile(const std::string& rig)
{
    std::string text = ReadText(rig);
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    text += "Toms mix, 6-8\n"
            "Snare top low, 3v0.5\n"
            "Kick inverted, 1i\n"
            "Overheads down, 9p-6 10p-6\n";
    return text;
}

// Reads the parts once so that every run finds them in the page cache.
void ReadThrough(const std::vector<std::string>& paths)
{
    std::vector<char> buffer(1 << 20);
    for (const std::string& path : paths) {
        const int fd = open(path.c_str(), O_RDONLY);
        while (fd >= 0 && read(fd, buffer.data(), buffer.size()) > 0) {
        }
        if (fd >= 0)
            close(fd);
    }
}

// Whether every page of the parts is in the page cache: a run that found
// some of them gone would read them from the disk, which its reference,
// finding them, did not.
bool Resident(const std::vector<std::string>& paths)
{
    const long page = sysconf(_SC_PAGESIZE);
    for (const std::string& path : paths) {
        const int fd = open(path.c_str(), O_RDONLY);
        struct stat info
        {
        };
        if (fd < 0 || fstat(fd, &info) != 0 || info.st_size == 0) {
            if (fd >= 0)
                close(fd);
            continue;
        }
        const size_t bytes = static_cast<size_t>(info.st_size);
        void* map = mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0);
        close(fd);
        if (map == MAP_FAILED)
            return false;
        std::vector<unsigned char> pages((bytes + page - 1) / page);
        const bool all = mincore(map, bytes, pages.data()) == 0 &&
                         std::all_of(pages.begin(), pages.end(),
                                     [](unsigned char resident) { return resident & 1; });
        munmap(map, bytes);
        if (!all)
            return false;
    }
    return true;
}

void RemoveOutputs(const Recording& recording)
{
    bench::RemoveOutputs(recording.folder, recording.kept);
}

// Processor time the bench's Wine server has used so far. It does part of
// the work of every Windows program, but is not their child, so its share
// of a run is added to the run's own.
double WineServerSeconds()
{
    if (gWineServer <= 0)
        return 0;
    FILE* file = std::fopen(("/proc/" + std::to_string(gWineServer) + "/stat").c_str(), "r");
    if (!file)
        return 0;
    char text[1024] = {};
    const std::string stat(text, std::fread(text, 1, sizeof text - 1, file));
    std::fclose(file);
    // The fields after the name, which may hold spaces, from the state on.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::vector<std::string> fields;
    for (size_t at = close + 2; at < stat.size();) {
        const size_t end = std::min(stat.find(' ', at), stat.size());
        fields.push_back(stat.substr(at, end - at));
        at = end + 1;
    }
    constexpr size_t kUser = 11, kSystem = 12; // utime and stime, fields 14 and 15
    if (fields.size() <= kSystem)
        return 0;
    return (std::atof(fields[kUser].c_str()) + std::atof(fields[kSystem].c_str())) /
           static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The bench forks its runs, and a child's peak memory counts the pages it
// shared with the bench, so the bench holds no large buffer while it runs them.
Run Measure(const Command& command, const std::string& folder, bool quiet = false)
{
    Run result;
    const double serverBefore = WineServerSeconds();
    const ChildRun child = RunChild(command, {Launch::Fork, folder, quiet});
    if (!child.started)
        return result;
    result.seconds = child.seconds;
    sync();
    result.diskSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - child.start).count();
    result.cpuSeconds = ProcessorSeconds(child.usage) + WineServerSeconds() - serverBefore;
    result.peakMiB = child.usage.ru_maxrss / 1024.0;
    result.succeeded = child.Succeeded() && !Stopped();
    return result;
}

// Runs the reference and the way back to back, the reference first in even
// rounds and second in odd ones. afterWay sees the way's outputs.
// A first round that is not counted: the first run of a program after
// another case pays for what the next ones find ready (its pages, the
// file system's free blocks near the set, the caches of the processor).
enum class WarmUp { Yes, No };

Paired PairedRounds(const std::string& label, const Command& reference, const Command& way,
                    int rounds, const Recording& recording,
                    const std::function<void()>& afterWay = {}, WarmUp warmUp = WarmUp::Yes)
{
    Progress("  " + label + ": " + std::to_string(rounds) + " paired rounds");
    Paired result;
    std::vector<double> referenceSeconds, referenceDisk, referenceCpu, seconds, disk, cpu, ratios,
        diskRatios, cpuRatios;
    const int first = warmUp == WarmUp::Yes ? -1 : 0;
    for (int round = first; round < rounds && !Stopped(); ++round) {
        Run referenceRun;
        Run wayRun;
        for (const bool wayTurn : {round % 2 != 0, round % 2 == 0}) {
            RemoveOutputs(recording);
            if (!Resident(recording.inputs)) {
                ReadThrough(recording.inputs);
                result.rereads += round >= 0;
            }
            if (!wayTurn) {
                referenceRun = Measure(reference, recording.folder);
                continue;
            }
            wayRun = Measure(way, recording.folder);
            if (wayRun.succeeded && afterWay && round >= 0)
                afterWay();
        }
        if (round < 0 && referenceRun.succeeded && wayRun.succeeded)
            continue;
        if (!referenceRun.succeeded || !wayRun.succeeded) {
            result.referenceFailed = !referenceRun.succeeded;
            break;
        }
        referenceSeconds.push_back(referenceRun.seconds);
        referenceDisk.push_back(referenceRun.diskSeconds);
        referenceCpu.push_back(referenceRun.cpuSeconds);
        seconds.push_back(wayRun.seconds);
        disk.push_back(wayRun.diskSeconds);
        cpu.push_back(wayRun.cpuSeconds);
        ratios.push_back(wayRun.seconds / referenceRun.seconds);
        diskRatios.push_back(wayRun.diskSeconds / referenceRun.diskSeconds);
        cpuRatios.push_back(wayRun.cpuSeconds / std::max(referenceRun.cpuSeconds, kCpuTick));
        result.cpuLow =
            result.rounds == 0 ? cpuRatios.back() : std::min(result.cpuLow, cpuRatios.back());
        result.cpuHigh = std::max(result.cpuHigh, cpuRatios.back());
        result.peakMiB = std::max(result.peakMiB, wayRun.peakMiB);
        ++result.rounds;
    }
    RemoveOutputs(recording);
    result.succeeded = result.rounds == rounds;
    result.referenceSeconds = Median(referenceSeconds);
    result.referenceDisk = Median(referenceDisk);
    result.referenceCpu = Median(referenceCpu);
    result.seconds = Median(seconds);
    result.disk = Median(disk);
    result.cpu = Median(cpu);
    result.ratio = Median(ratios);
    result.diskRatio = Median(diskRatios);
    result.cpuRatio = Median(cpuRatios);
    return result;
}

// Which samples a file holds, told apart by a hash of its format and data;
// none when it cannot be read.
std::optional<uint64_t> SampleHash(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return std::nullopt;
    uint64_t hash = 0xCBF29CE484222325ull;
    const auto mix = [&hash](const unsigned char* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i)
            hash = (hash ^ bytes[i]) * 0x100000001B3ull;
    };
    const int shape[] = {info.channels, info.format, info.samplerate};
    mix(reinterpret_cast<const unsigned char*>(shape), sizeof shape);
    std::vector<unsigned char> buffer(1 << 16);
    for (sf_count_t got; (got = sf_read_raw(file, buffer.data(), buffer.size())) > 0;)
        mix(buffer.data(), static_cast<size_t>(got));
    sf_close(file);
    return hash;
}

// The read limit: every part read once, nothing written.
int ReadLimit(int argc, char** argv)
{
    ReadThrough(std::vector<std::string>(argv + 2, argv + argc));
    return 0;
}

// Every part read once, 1 MiB at a time, each block handed on; false when
// a part cannot be opened or take refuses a block.
bool ForEachBlock(const std::vector<std::string>& inputs,
                  const std::function<bool(const char*, size_t)>& take)
{
    std::vector<char> buffer(1 << 20);
    for (const std::string& input : inputs) {
        const int in = open(input.c_str(), O_RDONLY);
        if (in < 0)
            return false;
        bool taken = true;
        for (ssize_t got; taken && (got = read(in, buffer.data(), buffer.size())) > 0;)
            taken = take(buffer.data(), static_cast<size_t>(got));
        close(in);
        if (!taken)
            return false;
    }
    return true;
}

// Every part read once and its bytes written to one file.
bool Copy(const std::string& output, const std::vector<std::string>& inputs)
{
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0)
        return false;
    const bool copied = ForEachBlock(inputs, [out](const char* block, size_t bytes) {
        return write(out, block, bytes) == static_cast<ssize_t>(bytes);
    });
    return close(out) == 0 && copied;
}

// The copy limit.
int CopyLimit(int argc, char** argv)
{
    return Copy(argv[2], std::vector<std::string>(argv + 3, argv + argc)) ? 0 : 1;
}

// The copy limit spread over files: every part read once and each block's
// bytes shared out among count files, each written 256 KiB at a time and
// renamed over the last run's, as stems are. What the file system alone
// charges for writing the bytes of a split into that many outputs.
bool CopySpread(int count, const std::vector<std::string>& inputs)
{
    constexpr size_t kWriteBytes = 256 << 10;
    struct Spread
    {
        int descriptor = -1;
        std::vector<char> pending;
    };
    std::vector<Spread> files(static_cast<size_t>(count));
    const auto name = [](int file, const char* end) {
        return "spread_" + std::to_string(file) + end;
    };
    const auto flush = [](Spread& file) {
        const auto bytes = static_cast<ssize_t>(file.pending.size());
        const bool written =
            write(file.descriptor, file.pending.data(), file.pending.size()) == bytes;
        file.pending.clear();
        return written;
    };
    for (int file = 0; file < count; ++file) {
        files[file].descriptor =
            open(name(file, ".tmp").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (files[file].descriptor < 0)
            return false;
        files[file].pending.reserve(kWriteBytes);
    }
    const bool shared = ForEachBlock(inputs, [&](const char* block, size_t got) {
        const size_t share = got / files.size();
        for (size_t file = 0; file < files.size(); ++file) {
            const char* from = block + file * share;
            const size_t bytes = file + 1 < files.size() ? share : got - file * share;
            for (size_t done = 0; done < bytes;) {
                Spread& spread = files[file];
                const size_t now = std::min(bytes - done, kWriteBytes - spread.pending.size());
                spread.pending.insert(spread.pending.end(), from + done, from + done + now);
                done += now;
                if (spread.pending.size() == kWriteBytes && !flush(spread))
                    return false;
            }
        }
        return true;
    });
    if (!shared)
        return false;
    for (int file = 0; file < count; ++file) {
        if (!flush(files[file]) || close(files[file].descriptor) != 0 ||
            rename(name(file, ".tmp").c_str(), name(file, ".raw").c_str()) != 0)
            return false;
    }
    return true;
}

int CopySpreadLimit(int argc, char** argv)
{
    const int count = std::atoi(argv[2]);
    if (count < 1)
        return 1;
    return CopySpread(count, std::vector<std::string>(argv + 3, argv + argc)) ? 0 : 1;
}

// Two copies of the parts to two files, one after the other or at once in
// two processes: what a second core adds to the kernel's own copying, the
// most a second thread of the split could add.
int CopyPair(int argc, char** argv)
{
    const bool together = std::strcmp(argv[2], "together") == 0;
    const std::vector<std::string> inputs(argv + 3, argv + argc);
    if (!together)
        return Copy("copy.raw", inputs) && Copy("copy2.raw", inputs) ? 0 : 1;
    const pid_t other = fork();
    if (other < 0)
        return 1;
    if (other == 0)
        _exit(Copy("copy2.raw", inputs) ? 0 : 1);
    const bool copied = Copy("copy.raw", inputs);
    int status = 0;
    while (waitpid(other, &status, 0) < 0 && errno == EINTR) {
    }
    return copied && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

std::string FindOnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    size_t start = 0;
    while (start <= folders.size()) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::string();
}

Command LimitCommand(const Settings& settings, const Recording& recording, bool copy)
{
    Command command{settings.self};
    if (copy)
        command.insert(command.end(), {"--copy-limit", "copy.raw"});
    else
        command.push_back("--read-limit");
    command.insert(command.end(), recording.inputs.begin(), recording.inputs.end());
    return command;
}

Command CopySpreadCommand(const Settings& settings, const Recording& recording, int files)
{
    Command command{settings.self, "--copy-spread", std::to_string(files)};
    command.insert(command.end(), recording.inputs.begin(), recording.inputs.end());
    return command;
}

Command CopyPairCommand(const Settings& settings, const Recording& recording, bool together)
{
    Command command{settings.self, "--copy-pair", together ? "together" : "in-turn"};
    command.insert(command.end(), recording.inputs.begin(), recording.inputs.end());
    return command;
}

Command SplitCommand(const Settings& settings, const Case& split, const Command& options = {})
{
    Command command{settings.cli, "--quiet"};
    command.insert(command.end(), options.begin(), options.end());
    command.insert(command.end(), {"--profile-file", split.profile, split.recording->inputs[0]});
    return command;
}

// Under Wine this machine's files are on drive Z:.
std::string WindowsPath(const std::string& path)
{
    std::string windows = "Z:" + path;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
}

Command WineCommand(const Settings& settings, const Command& arguments)
{
    Command command{settings.wine, settings.windowsCli};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

Command WineSplitCommand(const Settings& settings, const Case& split)
{
    return WineCommand(settings, {"--quiet", "--profile-file", WindowsPath(split.profile),
                                  WindowsPath(split.recording->inputs[0])});
}

// One mono file per channel, as the builtin engine's mono profile asks.
Command FfmpegCommand(const std::string& ffmpeg, const Recording& recording)
{
    std::string list;
    for (const std::string& input : recording.inputs)
        list += "file '" + input + "'\n";
    WriteText(recording.folder + "/parts.txt", list);

    const int channels = recording.channels;
    std::string graph = "[0:a]asplit=" + std::to_string(channels);
    for (int channel = 1; channel <= channels; ++channel)
        graph += "[s" + std::to_string(channel) + "]";
    for (int channel = 1; channel <= channels; ++channel) {
        graph += ";[s" + std::to_string(channel) + "]pan=mono|c0=c" + std::to_string(channel - 1) +
                 "[o" + std::to_string(channel) + "]";
    }
    Command command{ffmpeg,
                    "-v",
                    "error",
                    "-nostdin",
                    "-y",
                    "-f",
                    "concat",
                    "-safe",
                    "0",
                    "-i",
                    recording.folder + "/parts.txt",
                    "-filter_complex",
                    graph};
    for (int channel = 1; channel <= channels; ++channel) {
        command.insert(command.end(), {"-map", "[o" + std::to_string(channel) + "]", "-c:a",
                                       "pcm_s24le", "ff_" + ChannelName(channel) + ".wav"});
    }
    return command;
}

std::string WidthName(int format)
{
    switch (format) {
    case SF_FORMAT_FLOAT:
        return "float";
    case SF_FORMAT_DOUBLE:
        return "double";
    default:
        return std::to_string(8 * BytesPerSample(format)) + "-bit";
    }
}

Recording Shape(int channels, int format, int parts, int partSeconds)
{
    Recording recording;
    recording.channels = channels;
    recording.format = format;
    recording.bytesPerSample = BytesPerSample(format);
    recording.parts = parts;
    recording.partSeconds = partSeconds;
    return recording;
}

// Writes the parts of a set into a folder of its own and reads them once;
// false when stopped.
bool MakeRecording(Recording& recording, const std::string& folder, const std::string& stem)
{
    recording.folder = folder;
    MakeFolder(folder);
    recording.kept.push_back(folder + "/parts.txt");
    Progress("Generating " + std::to_string(recording.parts) + " parts of " +
             std::to_string(recording.partSeconds) + " s in " + folder);
    for (int part = 1; part <= recording.parts && !Stopped(); ++part) {
        recording.inputs.push_back(folder + "/" + stem + "_" + std::to_string(part) + ".wav");
        recording.kept.push_back(recording.inputs.back());
        WriteNoisePart(recording, recording.inputs.back(), static_cast<unsigned>(part));
    }
    ReadThrough(recording.inputs);
    return !Stopped();
}

std::string AddProfile(Recording& recording, const std::string& name, const std::string& text)
{
    const std::string path = recording.folder + "/" + name;
    WriteText(path, text);
    recording.kept.push_back(path);
    return path;
}

std::string Describe(const Recording& recording)
{
    return std::to_string(recording.parts) + " parts x " + std::to_string(recording.partSeconds) +
           " s, " + Format("%.0f MB", recording.Bytes() / 1e6);
}

// The machine's load over the last minute: other programs running at the
// same time make every figure of a section noisier, a way of several
// threads more than its reference of one.
std::string Load()
{
    FILE* file = std::fopen("/proc/loadavg", "r");
    double load = 0;
    const bool read = file && std::fscanf(file, "%lf", &load) == 1;
    if (file)
        std::fclose(file);
    return read ? Format(" (load %.1f)", load) : "";
}

void PrintSection(const Section& section)
{
    std::printf("\n%s%s\n", section.title.c_str(), Load().c_str());
    const bool figures = std::any_of(section.rows.begin(), section.rows.end(),
                                     [](const Row& row) { return row.note.empty(); });
    if (figures) {
        std::printf("%-26s %6s   %-26s   %-26s   %-38s %9s\n", "", "", "------- in memory --------",
                    "-------- on disk ---------", "------------- processor --------------", "peak");
        std::printf("%-26s %6s   %8s %8s %8s   %8s %8s %8s   %8s %8s %8s %11s %9s\n", "way",
                    "rounds", "ref s", "way s", "ratio", "ref s", "way s", "ratio", "ref s",
                    "way s", "ratio", "range", "MiB");
    }
    for (const Row& row : section.rows) {
        const Paired& p = row.paired;
        if (!row.note.empty() || !p.succeeded) {
            const std::string note = !row.note.empty()   ? row.note
                                     : Stopped()         ? "stopped"
                                     : p.referenceFailed ? "reference FAILED"
                                                         : "FAILED";
            std::printf("%-26s %s\n", row.name.c_str(), note.c_str());
            continue;
        }
        const std::string range = Format("%.2f-", p.cpuLow) + Format("%.2f", p.cpuHigh);
        std::printf("%-26s %6d   %8.3f %8.3f %7.2fx   %8.3f %8.3f %7.2fx   %8.3f %8.3f %7.2fx "
                    "%11s %9.1f\n",
                    row.name.c_str(), p.rounds, p.referenceSeconds, p.seconds, p.ratio,
                    p.referenceDisk, p.disk, p.diskRatio, p.referenceCpu, p.cpu, p.cpuRatio,
                    range.c_str(), p.peakMiB);
    }
    for (const Row& row : section.rows) {
        if (row.paired.rereads > 0) {
            std::printf("  %s: the parts had left the page cache before %d runs and were read "
                        "again first\n",
                        row.name.c_str(), row.paired.rereads);
        }
    }
    std::fflush(stdout);
}

// The targets, judged as the figures come and printed at the end.
class Targets
{
public:
    enum class Kind { AtMost, AtLeast, Under };

    // A bound on a figure; a figure of a failed way misses it.
    void Bound(const std::string& what, std::optional<double> value, Kind kind, double bound)
    {
        const char* words = kind == Kind::AtMost    ? "at most"
                            : kind == Kind::AtLeast ? "at least"
                                                    : "under";
        const bool reached = value && (kind == Kind::AtMost    ? *value <= bound
                                       : kind == Kind::AtLeast ? *value >= bound
                                                               : *value < bound);
        Add(what + " (" + words + Format(" %g)", bound),
            value ? Format("%8.2f", *value) : "  FAILED", reached);
    }

    void Holds(const std::string& what, bool holds)
    {
        Add(what, holds ? "     yes" : "      NO", holds);
    }

    void Print() const
    {
        std::printf("\n");
        for (const Line& line : lines_) {
            std::printf("target %-72s %s  %s\n", line.what.c_str(), line.shown.c_str(),
                        line.reached ? "met" : "MISSED");
        }
    }

    bool AllMet() const
    {
        return std::all_of(lines_.begin(), lines_.end(),
                           [](const Line& line) { return line.reached; });
    }

private:
    struct Line
    {
        std::string what;
        std::string shown;
        bool reached;
    };

    void Add(const std::string& what, const std::string& shown, bool reached)
    {
        lines_.push_back({what, shown, reached});
    }

    std::vector<Line> lines_;
};

std::optional<double> InMemory(const Paired& paired)
{
    return paired.succeeded ? std::optional<double>(paired.ratio) : std::nullopt;
}

std::optional<double> OnDisk(const Paired& paired)
{
    return paired.succeeded ? std::optional<double>(paired.diskRatio) : std::nullopt;
}

std::optional<double> Processor(const Paired& paired)
{
    return paired.succeeded ? std::optional<double>(paired.cpuRatio) : std::nullopt;
}

std::optional<double> Peak(const Paired& paired)
{
    return paired.succeeded ? std::optional<double>(paired.peakMiB) : std::nullopt;
}

// How much slower a way is than the builtin engine on disk, each taken
// against the copy limit of its own rounds.
std::optional<double> SlowerOnDisk(const Paired& way, const Paired& builtin)
{
    if (!way.succeeded || !builtin.succeeded)
        return std::nullopt;
    return way.diskRatio / builtin.diskRatio;
}

pid_t Start(const Command& command)
{
    return StartChild(command, {});
}

void Wait(pid_t pid)
{
    int status = 0;
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

void StopWine()
{
    if (gWineServer <= 0)
        return;
    Wait(Start({gWineStop, "-k"}));
    Wait(gWineServer);
    gWineServer = 0;
}

// A Wine prefix of the bench's own under its folder, and a server kept
// running in it for the whole run, started as the bench's child so that its
// processor time can be read. Making the prefix is Wine's cost once per run,
// printed apart; every Windows program then pays only its own start.
std::optional<Run> StartWine(const Settings& settings, const std::string& work)
{
    const std::string prefix = work + "/wine";
    MakeFolder(prefix);
    setenv("WINEPREFIX", prefix.c_str(), 1);
    setenv("WINEDEBUG", "-all", 1);
    // No prompts to install Mono or Gecko, no debugger waiting on a crash.
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=;winedbg.exe=d", 1);
    // The command line finds libsndfile's DLL beside it or on WINEPATH.
    std::string path = WindowsPath(settings.windowsCli.substr(0, settings.windowsCli.rfind('/')));
    if (const char* more = std::getenv("WINEPATH"); more && *more)
        path += std::string(";") + more;
    setenv("WINEPATH", path.c_str(), 1);

    gWineStop = FindOnPath("wineserver");
    if (gWineStop.empty())
        gWineStop = "/usr/lib/wine/wineserver";
    Progress("Making a Wine prefix in " + prefix);
    gWineServer = Start({gWineStop, "--foreground", "--persistent"});
    // Wine tells on its error stream what it sets up.
    const Run boot = Measure({settings.wine, "wineboot", "-i"}, prefix, true);
    if (!boot.succeeded)
        return std::nullopt;
    return boot;
}

// What Wine adds to every program it starts, against the native command
// line's own start.
void RunWineStart(const Settings& settings, const std::string& work, const Run& boot,
                  Targets& targets)
{
    Recording none;
    none.folder = work + "/wine-start";
    MakeFolder(none.folder);
    Section section{"Wine's start, against the native command line's --version", {}};
    Progress(section.title);
    section.rows.push_back(
        {"Wine prefix, made once",
         {},
         Format("%.2f s, ", boot.seconds) + Format("%.2f s of processor time", boot.cpuSeconds)});
    const Command native{settings.cli, "--version"};
    const Paired empty = PairedRounds("wine cmd /c exit", native,
                                      {settings.wine, "cmd", "/c", "exit"}, settings.repeat, none);
    section.rows.push_back({"wine cmd /c exit", empty, ""});
    const Paired version =
        PairedRounds("--version under Wine", native, WineCommand(settings, {"--version"}),
                     settings.repeat, none);
    section.rows.push_back({"--version under Wine", version, ""});
    targets.Holds("the Windows command line starts under Wine", version.succeeded);
    PrintSection(section);
    RemoveTree(none.folder);
}

// Splits the case's set with the builtin engine, and with SoX, ffmpeg and
// the Windows command line under Wine when the case and the settings ask,
// each against the copy limit; prints the section and judges the figures.
void RunCase(const Case& split, const Settings& settings, Targets& targets)
{
    const Recording& recording = *split.recording;
    Section section{split.title + ": " + Describe(recording) + ", against the copy limit", {}};
    Progress(section.title);
    ReadThrough(recording.inputs);
    const Command copy = LimitCommand(settings, recording, true);
    // On gigabytes the first round costs as much as it could tell.
    const WarmUp warm = recording.Bytes() > kGB ? WarmUp::No : WarmUp::Yes;

    // Every output of the checked entry, whichever way wrote it, must hold
    // the same samples.
    std::vector<std::optional<uint64_t>> hashes;
    std::function<void()> keepHash;
    if (!split.checked.empty())
        keepHash = [&] { hashes.push_back(SampleHash(recording.folder + "/" + split.checked)); };
    std::string compared = "builtin";
    bool allSucceeded = true;

    const Paired builtin = PairedRounds("builtin engine", copy, SplitCommand(settings, split),
                                        split.rounds, recording, keepHash, warm);
    section.rows.push_back({"builtin engine", builtin, ""});
    allSucceeded = allSucceeded && builtin.succeeded;
    const std::string& name = split.name;
    if (split.inMemoryBound) {
        targets.Bound(name + ": builtin / copy limit, in memory", InMemory(builtin),
                      Targets::Kind::AtMost, *split.inMemoryBound);
    }
    if (split.onDiskBound) {
        targets.Bound(name + ": builtin / copy limit, on disk", OnDisk(builtin),
                      Targets::Kind::AtMost, *split.onDiskBound);
    }
    if (split.cpuBound) {
        targets.Bound(name + ": builtin / copy limit, processor time", Processor(builtin),
                      Targets::Kind::AtMost, *split.cpuBound);
    }
    targets.Bound(name + ": builtin peak memory in MiB", Peak(builtin), Targets::Kind::Under, 64);
    if (split.spreadFiles > 0) {
        const std::string label = "copy into " + std::to_string(split.spreadFiles) + " files";
        const Paired spread =
            PairedRounds(label, copy, CopySpreadCommand(settings, recording, split.spreadFiles),
                         split.rounds, recording, {}, warm);
        section.rows.push_back({label, spread, ""});
    }

    if (split.soxEngine) {
        const Paired sox =
            PairedRounds("sox engine", copy, SplitCommand(settings, split, {"--engine", "sox"}),
                         kSlowRounds, recording, keepHash, WarmUp::No);
        section.rows.push_back({"sox engine", sox, ""});
        targets.Bound(name + ": sox engine / builtin, on disk", SlowerOnDisk(sox, builtin),
                      Targets::Kind::AtLeast, 10);
        compared += ", sox engine";
        allSucceeded = allSucceeded && sox.succeeded;
    }
    if (!settings.windowsCli.empty()) {
        const Paired wine =
            PairedRounds("builtin engine under Wine", copy, WineSplitCommand(settings, split),
                         kSlowRounds, recording, keepHash, warm);
        section.rows.push_back({"builtin under Wine", wine, ""});
        compared += ", under Wine";
        allSucceeded = allSucceeded && wine.succeeded;
    }
    if (!split.checked.empty() && compared != "builtin") {
        const bool same = allSucceeded && !hashes.empty() && hashes[0] &&
                          std::all_of(hashes.begin(), hashes.end(),
                                      [&](const auto& hash) { return hash == hashes[0]; });
        targets.Holds(name + ": " + compared + ", same samples (" + split.checked + ")", same);
    }
    if (split.ffmpeg && settings.ffmpeg.empty()) {
        section.rows.push_back({"ffmpeg", {}, "skipped: not installed"});
    } else if (split.ffmpeg) {
        const Paired ffmpeg =
            PairedRounds("ffmpeg", copy, FfmpegCommand(settings.ffmpeg, recording), kSlowRounds,
                         recording, {}, WarmUp::No);
        section.rows.push_back({"ffmpeg", ffmpeg, ""});
        targets.Bound(name + ": ffmpeg / builtin, on disk", SlowerOnDisk(ffmpeg, builtin),
                      Targets::Kind::AtLeast, 10);
    }
    PrintSection(section);
}

// The mono case's set against other references. The ratio of the threads row
// is the speed-up of two threads over one; that of the copies row, the
// speed-up two cores give two plain copies, is the machine's own bound on it.
void RunOtherReferences(const Case& mono, const Settings& settings, Targets& targets)
{
    const Recording& recording = *mono.recording;
    Section section{mono.title + ": " + Describe(recording) + ", other references", {}};
    Progress(section.title);
    const Paired report = PairedRounds(
        "channel report", LimitCommand(settings, recording, false),
        {settings.cli, "--report", "--profile-file", mono.profile, recording.inputs[0]},
        settings.repeat, recording);
    section.rows.push_back({"channel report / read", report, ""});
    targets.Bound("channel report / read limit, in memory", InMemory(report), Targets::Kind::AtMost,
                  1.2);
    targets.Bound("channel report / read limit, processor time", Processor(report),
                  Targets::Kind::AtMost, 1.2);

    const Paired threads = PairedRounds("threads", SplitCommand(settings, mono, {"--threads", "2"}),
                                        SplitCommand(settings, mono, {"--threads", "1"}),
                                        2 * settings.repeat, recording);
    section.rows.push_back({"1 thread / 2 threads", threads, ""});
    targets.Bound(mono.name + ": speed-up of 2 threads over 1", InMemory(threads),
                  Targets::Kind::AtLeast, 1.6);

    const Paired copies =
        PairedRounds("copies", CopyPairCommand(settings, recording, true),
                     CopyPairCommand(settings, recording, false), 2 * settings.repeat, recording);
    section.rows.push_back({"2 copies in turn / at once", copies, ""});

    const Paired flac = PairedRounds("FLAC split", SplitCommand(settings, mono),
                                     SplitCommand(settings, mono, {"--format", "flac"}),
                                     kSlowRounds, recording, {}, WarmUp::No);
    section.rows.push_back({"FLAC split / WAV split", flac, ""});
    PrintSection(section);
}

// Whether --only lets a case run; it is found in the name or the title.
bool Selected(const Settings& settings, const std::string& name, const std::string& title)
{
    return !settings.only || std::regex_search(name, *settings.only) ||
           std::regex_search(title, *settings.only);
}

// A desk's card as --dry-run sees it: sets of digit-named chunks, each in a
// session folder of its own, and a profile with an entry per channel. The
// chunks are short, as only their headers and names are read.
constexpr int kCardSets = 10;
constexpr int kCardParts = 20;
constexpr int kCardChannels = 64;
constexpr int kCardFrames = 2400;

void RunCard(const std::string& name, const std::string& title, const Settings& settings,
             const std::string& work, Targets& targets)
{
    Recording card = Shape(kCardChannels, SF_FORMAT_PCM_32, kCardSets * kCardParts, 0);
    card.partFrames = kCardFrames;
    card.folder = work + "/card";
    const std::string sessions = card.folder + "/X_LIVE";
    MakeFolder(card.folder);
    MakeFolder(sessions);
    Progress("Generating " + std::to_string(kCardSets) + " sets of " + std::to_string(kCardParts) +
             " chunks in " + sessions);
    for (int set = 0; set < kCardSets && !Stopped(); ++set) {
        char session[16];
        std::snprintf(session, sizeof session, "%08X", 0x4B2C1A00 + set);
        const std::string folder = sessions + "/" + session;
        MakeFolder(folder);
        for (int part = 1; part <= kCardParts && !Stopped(); ++part) {
            char chunk[16];
            std::snprintf(chunk, sizeof chunk, "%08d.WAV", part);
            card.inputs.push_back(folder + "/" + chunk);
            WriteNoisePart(card, card.inputs.back(), static_cast<unsigned>(part));
        }
    }
    const std::string profile = work + "/card.txt";
    WriteText(profile, MonoProfile(kCardChannels));
    ReadThrough(card.inputs);
    if (Stopped())
        return;

    Section section{title + ", against the read limit of its chunks", {}};
    Progress(section.title);
    const Command read = LimitCommand(settings, card, false);
    const Paired dry = PairedRounds(
        "dry run", read, {settings.cli, "--dry-run", "--profile-file", profile, card.folder},
        settings.repeat, card);
    section.rows.push_back({"dry run / read", dry, ""});
    targets.Bound(name + ": dry run in seconds",
                  dry.succeeded ? std::optional<double>(dry.seconds) : std::nullopt,
                  Targets::Kind::Under, 1);
    if (!settings.windowsCli.empty()) {
        const Paired wine =
            PairedRounds("dry run under Wine", read,
                         WineCommand(settings, {"--dry-run", "--profile-file", WindowsPath(profile),
                                                WindowsPath(card.folder)}),
                         kSlowRounds, card, {}, WarmUp::No);
        section.rows.push_back({"dry run under Wine / read", wine, ""});
    }
    PrintSection(section);
    RemoveTree(card.folder);
}

// Picks at every sample width, from 8 to 128 channels, each set about as
// large as the 32-channel one at half its part length.
struct Width
{
    int channels;
    int format;
};

constexpr Width kWidths[] = {
    {8, SF_FORMAT_PCM_U8},  {8, SF_FORMAT_PCM_24}, {16, SF_FORMAT_PCM_16},  {16, SF_FORMAT_DOUBLE},
    {24, SF_FORMAT_PCM_32}, {64, SF_FORMAT_FLOAT}, {128, SF_FORMAT_PCM_24},
};

void RunWidths(const Settings& settings, const std::string& work, Targets& targets)
{
    for (const Width& width : kWidths) {
        const std::string name = std::to_string(width.channels) + " ch " + WidthName(width.format);
        const std::string title = name + ", one mono entry per channel";
        if (Stopped() || !Selected(settings, name, title))
            continue;
        // 32 channels of 24-bit bytes a frame, at half the part length.
        const double bytesPerSecond = 32 * 3 * 0.5 * settings.seconds;
        const int partSeconds = std::max(
            1, static_cast<int>(bytesPerSecond / (width.channels * BytesPerSample(width.format)) +
                                0.5));
        Recording set = Shape(width.channels, width.format, kParts, partSeconds);
        std::string folder = name;
        std::replace(folder.begin(), folder.end(), ' ', '_');
        if (!MakeRecording(set, work + "/" + folder, "Set"))
            return;
        RunCase({name, title, &set, AddProfile(set, "mono.txt", MonoProfile(set.channels)),
                 settings.repeat, ChannelName(7) + ".wav", false, false, std::nullopt, std::nullopt,
                 kPickCpuBound, set.channels},
                settings, targets);
        RemoveTree(set.folder);
    }
}

Settings ParseSettings(int argc, char** argv)
{
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--no-large") {
            settings.large = false;
            continue;
        }
        if (i + 1 >= argc)
            Fail(option + " needs a value");
        const std::string value = argv[++i];
        if (option == "--cli")
            settings.cli = value;
        else if (option == "--folder")
            settings.folder = value;
        else if (option == "--rig")
            settings.rig = Absolute(value, "no file at ");
        else if (option == "--seconds")
            settings.seconds = std::max(2, std::atoi(value.c_str()));
        else if (option == "--repeat")
            settings.repeat = std::max(1, std::atoi(value.c_str()));
        else if (option == "--only")
            settings.only = std::regex(value, std::regex::icase);
        else if (option == "--windows-cli")
            settings.windowsCli = Absolute(value, "no file at ");
        else
            Fail("unknown option " + option);
    }
    if (settings.cli.empty()) {
        Fail("usage: drelmark_bench --cli PATH [--seconds N] [--repeat N] [--folder DIR] "
             "[--rig PROFILE] [--no-large] [--only PATTERN] [--windows-cli PATH]");
    }
    if (!settings.windowsCli.empty()) {
        settings.wine = FindOnPath("wine");
        if (settings.wine.empty())
            settings.wine = FindOnPath("wine64");
        if (settings.wine.empty())
            Fail("--windows-cli needs wine on the PATH");
    }
    settings.cli = Absolute(settings.cli, "no file at ");
    settings.self = Absolute("/proc/self/exe", "no file at ");
    settings.ffmpeg = FindOnPath("ffmpeg");
    if (settings.folder.empty())
        settings.folder = TemporaryFolder();
    return settings;
}

void PrintHeader(const Settings& settings, const std::string& work)
{
    char date[64];
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M %Z", std::localtime(&now));
    std::printf("drelmark_bench, %s, %ld cores\n", date, sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("folder %s, %.1f GB free\n", work.c_str(), FreeBytes(work) / kGB);
    std::printf("rounds: %d for the builtin engine, %d for threads and copies, %d for the SoX "
                "engine, ffmpeg, FLAC and Wine, %d for the 4 GB set; before them a round not "
                "counted, but for the SoX engine, ffmpeg, FLAC and the 4 GB set\n",
                settings.repeat, 2 * settings.repeat, kSlowRounds, kLargeRounds);
    if (!settings.windowsCli.empty())
        std::printf("Windows command line under %s: %s\n", settings.wine.c_str(),
                    settings.windowsCli.c_str());
    std::printf("ratio: median of the per-round ratios way / ref; times: medians; processor: "
                "user + system of the program and its children\n");
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--copy-limit") == 0)
        return CopyLimit(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "--read-limit") == 0)
        return ReadLimit(argc, argv);
    if (argc >= 4 && std::strcmp(argv[1], "--copy-pair") == 0)
        return CopyPair(argc, argv);
    if (argc >= 4 && std::strcmp(argv[1], "--copy-spread") == 0)
        return CopySpreadLimit(argc, argv);

    OnFailure("drelmark_bench", 2, StopWine);
    const Settings settings = ParseSettings(argc, argv);
    const std::string work = MakeWorkFolder(settings.folder, "drelmark-bench");
    // A stopped run still removes the sets, which can be gigabytes.
    StopOnSignals({SIGINT, SIGTERM, SIGHUP});
    PrintHeader(settings, work);

    Targets targets;
    const auto finish = [&] {
        StopWine();
        RemoveTree(work);
        if (Stopped()) {
            std::fprintf(stderr, "drelmark_bench: stopped\n");
            return 130;
        }
        targets.Print();
        return targets.AllMet() ? 0 : 1;
    };

    if (!settings.windowsCli.empty() && Selected(settings, "wine", "Wine's start")) {
        const std::optional<Run> boot = StartWine(settings, work);
        if (!boot)
            Fail("cannot make a Wine prefix with " + settings.wine);
        RunWineStart(settings, work, *boot, targets);
    } else if (!settings.windowsCli.empty() && !StartWine(settings, work)) {
        Fail("cannot make a Wine prefix with " + settings.wine);
    }

    const std::string monoTitle = "32 ch 24-bit, one mono entry per channel";
    const std::string rigTitle = "32 ch 24-bit, rig with mixes";
    const std::string referencesTitle = "32 ch 24-bit, other references";
    const bool monoSelected = Selected(settings, "32 ch mono", monoTitle);
    const bool rigSelected = Selected(settings, "rig", rigTitle);
    const bool referencesSelected = Selected(settings, "references", referencesTitle);
    if (monoSelected || rigSelected || referencesSelected) {
        Recording gig = Shape(32, SF_FORMAT_PCM_24, kParts, settings.seconds);
        if (!MakeRecording(gig, work + "/gig", "Gig"))
            return finish();
        const Case mono{"32 ch mono",
                        monoTitle,
                        &gig,
                        AddProfile(gig, "mono.txt", MonoProfile(gig.channels)),
                        settings.repeat,
                        ChannelName(7) + ".wav",
                        true,
                        true,
                        1.2,
                        1.05,
                        kPickCpuBound,
                        gig.channels};
        if (monoSelected)
            RunCase(mono, settings, targets);
        if (!rigSelected) {
        } else if (settings.rig.empty()) {
            PrintSection({rigTitle, {{"builtin engine", {}, "skipped: no --rig profile"}}});
        } else {
            const Case rig{"rig",
                           rigTitle,
                           &gig,
                           AddProfile(gig, "rig.txt", RigProfile(settings.rig)),
                           settings.repeat,
                           "Toms mix.wav",
                           true,
                           false,
                           1.3,
                           std::nullopt,
                           kMixCpuBound};
            RunCase(rig, settings, targets);
        }
        if (referencesSelected)
            RunOtherReferences(mono, settings, targets);
        RemoveTree(gig.folder);
    }

    RunWidths(settings, work, targets);
    const std::string cardTitle = "card of " + std::to_string(kCardSets) + " sets x " +
                                  std::to_string(kCardParts) + " chunks, " +
                                  std::to_string(kCardChannels) + " ch, " +
                                  std::to_string(kCardChannels) + " entries, dry run";
    if (!Stopped() && Selected(settings, "card", cardTitle))
        RunCard("card", cardTitle, settings, work, targets);

    // The set, its outputs and room to spare.
    Recording big = Shape(32, SF_FORMAT_PCM_24, kLargeParts, kLargePartSeconds);
    const std::string bigTitle = "4 GB set, 32 ch 24-bit, one mono entry per channel";
    const double needed = 2 * big.Bytes() + 2 * kGB;
    if (Stopped() || !Selected(settings, "4 GB", bigTitle)) {
    } else if (!settings.large) {
        PrintSection({bigTitle, {{"builtin engine", {}, "skipped: --no-large"}}});
    } else if (FreeBytes(work) < needed) {
        PrintSection(
            {bigTitle,
             {{"builtin engine", {}, Format("skipped: needs %.0f GB free", needed / kGB)}}});
    } else {
        if (Stopped() || !MakeRecording(big, work + "/big", "Long"))
            return finish();
        const Case large{"4 GB",        bigTitle,
                         &big,          AddProfile(big, "mono.txt", MonoProfile(big.channels)),
                         kLargeRounds,  ChannelName(7) + ".wav",
                         false,         false,
                         std::nullopt,  std::nullopt,
                         kPickCpuBound, big.channels};
        RunCase(large, settings, targets);
        // Where starting the program no longer counts.
        Section section{bigTitle + ": " + Describe(big) + ", against the read limit", {}};
        Progress(section.title);
        const Paired report =
            PairedRounds("channel report", LimitCommand(settings, big, false),
                         {settings.cli, "--report", "--profile-file", large.profile, big.inputs[0]},
                         kLargeRounds, big, {}, WarmUp::No);
        section.rows.push_back({"channel report / read", report, ""});
        targets.Bound("4 GB: channel report / read limit, in memory", InMemory(report),
                      Targets::Kind::AtMost, 1.2);
        targets.Bound("4 GB: channel report / read limit, processor time", Processor(report),
                      Targets::Kind::AtMost, 1.2);
        PrintSection(section);
        RemoveTree(big.folder);
    }
    return finish();
}
