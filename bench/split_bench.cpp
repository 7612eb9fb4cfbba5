// Times splitting a 32-channel recording set four ways and prints each as a
// ratio to the copy limit: reading the parts once and writing as many bytes.
//
//   drelmark_bench --cli PATH [--seconds N] [--repeat N] [--folder DIR]
//
// Each way runs in a child process, so its wall time and the peak resident
// memory of it and its own children are measured alone. The parts are in the
// page cache for every way. Two times are taken: until the program ends, with
// its output still in memory, and until that output has reached the disk.

#include <sndfile.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <random>
#include <string>
#include <vector>

namespace {
constexpr int kChannels = 32;
constexpr int kParts = 3;
constexpr int kSampleRate = 48000;
constexpr int kBytesPerSample = 3;

struct Measurement
{
    bool ran = false;
    bool succeeded = false;
    double seconds = 0;     // until the program ended
    double diskSeconds = 0; // until its output reached the disk
    double peakMiB = 0;
};

struct Settings
{
    std::string cli;
    std::string folder;
    int seconds = 20;
    int repeat = 5;
};

[[noreturn]] void Fail(const std::string& message)
{
    std::fprintf(stderr, "drelmark_bench: %s\n", message.c_str());
    std::exit(2);
}

std::string PartPath(const std::string& folder, int part)
{
    return folder + "/Gig_" + std::to_string(part) + ".wav";
}

std::string ChannelName(int channel)
{
    char name[16];
    std::snprintf(name, sizeof name, "Ch%02d", channel);
    return name;
}

void WriteNoisePart(const std::string& path, sf_count_t frames, unsigned seed)
{
    SF_INFO info{};
    info.channels = kChannels;
    info.samplerate = kSampleRate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        Fail("cannot write " + path + ": " + sf_strerror(nullptr));
    std::mt19937 random(seed);
    std::vector<int> block(static_cast<size_t>(kChannels) * 4800);
    for (sf_count_t done = 0; done < frames;) {
        const sf_count_t count = std::min<sf_count_t>(4800, frames - done);
        for (int& sample : block)
            sample = static_cast<int>(random() & 0xFFFFFF00u);
        sf_writef_int(file, block.data(), count);
        done += count;
    }
    sf_close(file);
}

void WriteProfile(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file)
        Fail("cannot write " + path);
    std::fprintf(file, "32 channels - one file each\n");
    for (int channel = 1; channel <= kChannels; ++channel)
        std::fprintf(file, "%s, %d\n", ChannelName(channel).c_str(), channel);
    std::fclose(file);
}

// Reads the parts once so that every way finds them in the page cache.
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

// Removes every file of the folder that is not an input, then lets the
// written data reach the disk so the next way does not pay for it.
void RemoveOutputs(const std::string& folder, const std::vector<std::string>& keep)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> doomed;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        const std::string path = folder + "/" + name;
        if (name == "." || name == ".." || std::find(keep.begin(), keep.end(), path) != keep.end())
            continue;
        doomed.push_back(path);
    }
    closedir(dir);
    for (const std::string& path : doomed)
        unlink(path.c_str());
    sync();
}

Measurement Measure(const std::vector<std::string>& command, const std::string& folder)
{
    Measurement result;
    result.ran = true;
    std::vector<char*> argv;
    for (const std::string& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, STDIN_FILENO);
        dup2(devNull, STDOUT_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // The usage of a waited-for child includes the children it waited for.
    wait4(pid, &status, 0, &usage);
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sync();
    result.diskSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.peakMiB = usage.ru_maxrss / 1024.0;
    result.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

// Keeps the shortest times of the runs so far.
void KeepBest(Measurement& best, const Measurement& run)
{
    if (!best.ran || !run.succeeded) {
        best = run;
        return;
    }
    best.seconds = std::min(best.seconds, run.seconds);
    best.diskSeconds = std::min(best.diskSeconds, run.diskSeconds);
    best.peakMiB = std::max(best.peakMiB, run.peakMiB);
}

// The read limit: every part read once, nothing written.
int ReadLimit(int argc, char** argv)
{
    ReadThrough(std::vector<std::string>(argv + 2, argv + argc));
    return 0;
}

// The copy limit: every part read once and its bytes written to one file.
int CopyLimit(int argc, char** argv)
{
    const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0)
        return 1;
    std::vector<char> buffer(1 << 20);
    for (int i = 3; i < argc; ++i) {
        const int in = open(argv[i], O_RDONLY);
        if (in < 0)
            return 1;
        for (ssize_t got; (got = read(in, buffer.data(), buffer.size())) > 0;) {
            if (write(out, buffer.data(), static_cast<size_t>(got)) != got)
                return 1;
        }
        close(in);
    }
    return close(out) == 0 ? 0 : 1;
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

std::vector<std::string> FfmpegCommand(const std::string& ffmpeg, const std::string& folder)
{
    const std::string list = folder + "/parts.txt";
    FILE* file = std::fopen(list.c_str(), "w");
    for (int part = 1; part <= kParts; ++part)
        std::fprintf(file, "file '%s'\n", PartPath(folder, part).c_str());
    std::fclose(file);

    std::string graph = "[0:a]asplit=32";
    for (int channel = 1; channel <= kChannels; ++channel)
        graph += "[s" + std::to_string(channel) + "]";
    for (int channel = 1; channel <= kChannels; ++channel) {
        graph += ";[s" + std::to_string(channel) + "]pan=mono|c0=c" + std::to_string(channel - 1) +
                 "[o" + std::to_string(channel) + "]";
    }
    std::vector<std::string> command{
        ffmpeg, "-v", "error", "-nostdin",        "-y", "-f", "concat", "-safe",
        "0",    "-i", list,    "-filter_complex", graph};
    for (int channel = 1; channel <= kChannels; ++channel) {
        command.insert(command.end(), {"-map", "[o" + std::to_string(channel) + "]", "-c:a",
                                       "pcm_s24le", "ff_" + ChannelName(channel) + ".wav"});
    }
    return command;
}

std::string SampleData(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return std::string();
    std::string data(static_cast<size_t>(info.frames) * info.channels * kBytesPerSample, '\0');
    if (sf_read_raw(file, data.data(), static_cast<sf_count_t>(data.size())) !=
        static_cast<sf_count_t>(data.size()))
        data.clear();
    sf_close(file);
    return data;
}

std::string Absolute(const std::string& path)
{
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved))
        Fail("no file at " + path);
    return resolved;
}

Settings ParseSettings(int argc, char** argv)
{
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc)
            Fail(option + " needs a value");
        const std::string value = argv[++i];
        if (option == "--cli")
            settings.cli = value;
        else if (option == "--folder")
            settings.folder = value;
        else if (option == "--seconds")
            settings.seconds = std::max(1, std::atoi(value.c_str()));
        else if (option == "--repeat")
            settings.repeat = std::max(1, std::atoi(value.c_str()));
        else
            Fail("unknown option " + option);
    }
    if (settings.cli.empty())
        Fail("usage: drelmark_bench --cli PATH [--seconds N] [--repeat N] [--folder DIR]");
    settings.cli = Absolute(settings.cli);
    return settings;
}

void PrintRow(const char* name, const Measurement& run, const Measurement& limit)
{
    if (!run.ran) {
        std::printf("%-16s skipped: not installed\n", name);
        return;
    }
    if (!run.succeeded) {
        std::printf("%-16s FAILED\n", name);
        return;
    }
    std::printf("%-16s %7.2f s %6.2fx   %7.2f s %6.2fx   %7.1f MiB\n", name, run.seconds,
                run.seconds / limit.seconds, run.diskSeconds, run.diskSeconds / limit.diskSeconds,
                run.peakMiB);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--copy-limit") == 0)
        return CopyLimit(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "--read-limit") == 0)
        return ReadLimit(argc, argv);

    Settings settings = ParseSettings(argc, argv);
    const bool ownFolder = settings.folder.empty();
    if (ownFolder) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/drelmark-bench-XXXXXX";
        if (!mkdtemp(pattern.data()))
            Fail("cannot make a folder for the recordings");
        settings.folder = pattern;
    }

    const sf_count_t partFrames = static_cast<sf_count_t>(settings.seconds) * kSampleRate;
    const double megabytes =
        kParts * static_cast<double>(partFrames) * kChannels * kBytesPerSample / 1e6;
    std::printf("Generating %d parts of %d s: %d channels, 24-bit, %d Hz, %.0f MB of samples\n",
                kParts, settings.seconds, kChannels, kSampleRate, megabytes);
    std::fflush(stdout);
    std::vector<std::string> inputs;
    for (int part = 1; part <= kParts; ++part) {
        inputs.push_back(PartPath(settings.folder, part));
        WriteNoisePart(inputs.back(), partFrames, static_cast<unsigned>(part));
    }
    const std::string profile = settings.folder + "/profile.txt";
    const std::string partList = settings.folder + "/parts.txt";
    WriteProfile(profile);
    std::vector<std::string> kept = inputs;
    kept.push_back(profile);
    kept.push_back(partList);
    ReadThrough(inputs);

    std::printf("Running (best of %d for the copy limit and the builtin engine)...\n\n",
                settings.repeat);
    std::fflush(stdout);
    std::vector<std::string> copy{Absolute(argv[0]), "--copy-limit", "copy.raw"};
    copy.insert(copy.end(), inputs.begin(), inputs.end());
    const std::vector<std::string> builtinCommand{settings.cli, "--quiet", "--profile-file",
                                                  profile, inputs[0]};
    // Taken in turns, so that a machine that slows down for a while slows
    // both alike.
    Measurement limit;
    Measurement builtin;
    for (int i = 0; i < settings.repeat && (i == 0 || (limit.succeeded && builtin.succeeded));
         ++i) {
        RemoveOutputs(settings.folder, kept);
        KeepBest(limit, Measure(copy, settings.folder));
        RemoveOutputs(settings.folder, kept);
        KeepBest(builtin, Measure(builtinCommand, settings.folder));
    }
    const std::string checked = settings.folder + "/" + ChannelName(7) + ".wav";
    const std::string builtinSamples = SampleData(checked);

    RemoveOutputs(settings.folder, kept);
    const Measurement sox =
        Measure({settings.cli, "--quiet", "--engine", "sox", "--profile-file", profile, inputs[0]},
                settings.folder);
    const bool sameSamples = !builtinSamples.empty() && builtinSamples == SampleData(checked);

    // The channel report reads the set once and writes nothing: it is held
    // against reading the parts once.
    std::vector<std::string> read{Absolute(argv[0]), "--read-limit"};
    read.insert(read.end(), inputs.begin(), inputs.end());
    const std::vector<std::string> reportCommand{settings.cli, "--report", "--profile-file",
                                                 profile, inputs[0]};
    const std::vector<std::string> flacCommand{settings.cli,     "--quiet", "--format", "flac",
                                               "--profile-file", profile,   inputs[0]};
    Measurement readLimit;
    Measurement report;
    Measurement flac;
    for (int i = 0; i < settings.repeat && (i == 0 || (readLimit.succeeded && report.succeeded));
         ++i) {
        KeepBest(readLimit, Measure(read, settings.folder));
        KeepBest(report, Measure(reportCommand, settings.folder));
    }
    // FLAC is bounded by its encoder: a few turns are enough.
    for (int i = 0; i < std::min(settings.repeat, 3) && (i == 0 || flac.succeeded); ++i) {
        RemoveOutputs(settings.folder, kept);
        KeepBest(flac, Measure(flacCommand, settings.folder));
    }
    RemoveOutputs(settings.folder, kept);

    Measurement ffmpeg;
    const std::string ffmpegProgram = FindOnPath("ffmpeg");
    if (!ffmpegProgram.empty()) {
        RemoveOutputs(settings.folder, kept);
        ffmpeg = Measure(FfmpegCommand(ffmpegProgram, settings.folder), settings.folder);
    }
    RemoveOutputs(settings.folder, kept);

    std::printf("%-16s %19s   %19s   %11s\n", "", "in memory", "on disk", "peak");
    std::printf("%-16s %9s %9s   %9s %9s   %11s\n", "way", "time", "vs copy", "time", "vs copy",
                "memory");
    PrintRow("copy limit", limit, limit);
    PrintRow("builtin engine", builtin, limit);
    PrintRow("sox engine", sox, limit);
    PrintRow("ffmpeg", ffmpeg, limit);
    std::printf("\n");
    PrintRow("read limit", readLimit, readLimit);
    PrintRow("channel report", report, readLimit);
    std::printf("\n");
    PrintRow("FLAC split", flac, limit);
    if (flac.succeeded && builtin.succeeded)
        std::printf("%-16s %9s %6.2fx   %9s %6.2fx\n", "  vs WAV split", "",
                    flac.seconds / builtin.seconds, "", flac.diskSeconds / builtin.diskSeconds);
    std::printf("\nbuiltin and sox engine write the same samples (%s.wav): %s\n",
                ChannelName(7).c_str(), sameSamples ? "yes" : "NO");

    bool met = limit.succeeded && builtin.succeeded && sox.succeeded && sameSamples;
    const auto target = [&](const std::string& what, double value, double bound, bool below) {
        const bool reached = below ? value <= bound : value >= bound;
        std::printf("target %-52s %6.2f  %s\n", what.c_str(), value, reached ? "met" : "MISSED");
        met = met && reached;
    };
    if (met) {
        std::printf("\n");
        target("builtin / copy limit, in memory (at most 1.5)", builtin.seconds / limit.seconds,
               1.5, true);
        target("builtin / copy limit, on disk (at most 1.5)",
               builtin.diskSeconds / limit.diskSeconds, 1.5, true);
        target("sox engine / builtin, on disk (at least 10)", sox.diskSeconds / builtin.diskSeconds,
               10, false);
        if (ffmpeg.succeeded) {
            target("ffmpeg / builtin, on disk (at least 10)",
                   ffmpeg.diskSeconds / builtin.diskSeconds, 10, false);
        }
        target("builtin peak memory in MiB (under 64)", builtin.peakMiB, 64, true);
        if (readLimit.succeeded && report.succeeded)
            target("channel report / read limit, in memory (at most 1.2)",
                   report.seconds / readLimit.seconds, 1.2, true);
    }

    if (ownFolder) {
        for (const std::string& path : kept)
            unlink(path.c_str());
        rmdir(settings.folder.c_str());
    }
    return met ? 0 : 1;
}
