/*
 * Holds the process-wide side of a benchmark run: one exit on failure, a stop flag, noise files
 * and timed child processes. The file helpers end in Fail when they cannot do their work, so
 * OnFailure belongs before them; until then the default name and exit code apply. A signal only
 * sets a flag, which WriteNoisePart reads between blocks and RunChild reads when its wait is
 * interrupted. RunChild starts the command through StartChild, then gathers status, usage and
 * elapsed time in a ChildRun.
 */
#include "BenchSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace bench {
namespace {
const char* gProgram = "bench";
int gExitCode = 1;
std::function<void()> gCleanUp;
std::string gWork;
// A type that a signal handler may write without tearing; volatile makes loops read it anew.
volatile std::sig_atomic_t gStop = 0;

void OnStop(int)
{
    gStop = 1;
}

// The pointers borrow the command's strings, so the command must outlive the array and stay
// unchanged.
std::vector<char*> Arguments(const Command& command)
{
    std::vector<char*> argv;
    for (const std::string& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}
} // namespace

void OnFailure(const char* program, int exitCode, std::function<void()> cleanUp)
{
    gProgram = program;
    gExitCode = exitCode;
    gCleanUp = std::move(cleanUp);
}

void Fail(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", gProgram, message.c_str());
    // The clean-up goes first, as a process it ends may still be using the work folder. std::exit
    // then leaves without destroying the callers' locals.
    if (gCleanUp)
        gCleanUp();
    if (!gWork.empty())
        RemoveTree(gWork);
    std::exit(gExitCode);
}

std::string TemporaryFolder()
{
    const char* temp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    return temp && *temp ? temp : "/tmp";
}

std::string MakeWorkFolder(const std::string& in, const std::string& name)
{
    // mkdtemp replaces the six X in place, hence the writable data().
    std::string work = in + "/" + name + "-XXXXXX";
    if (!mkdtemp(work.data()))
        Fail("cannot make a folder in " + in);
    gWork = work;
    return work;
}

void StopOnSignals(std::initializer_list<int> signals)
{
    // Zeroed flags leave out SA_RESTART, so a signal makes wait4 return with EINTR and RunChild
    // gets to look at the flag.
    struct sigaction stop = {};
    stop.sa_handler = OnStop;
    for (const int signal : signals)
        sigaction(signal, &stop, nullptr);
}

bool Stopped()
{
    return gStop != 0;
}

double Seconds(const timeval& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

double ProcessorSeconds(const rusage& usage)
{
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

std::string Absolute(const std::string& path, const std::string& missing)
{
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved)
        Fail(missing + path);
    std::string absolute = resolved;
    std::free(resolved);
    return absolute;
}

std::string ReadText(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file)
        Fail("cannot read " + path);
    std::string text;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, got);
    std::fclose(file);
    return text;
}

void WriteText(const std::string& path, const std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size())
        Fail("cannot write " + path);
    std::fclose(file);
}

void MakeFolder(const std::string& path)
{
    // Makes one level only, and a folder that already exists is a failure too.
    if (mkdir(path.c_str(), 0755) != 0)
        Fail("cannot make " + path + ": " + std::strerror(errno));
}

void RemoveTree(const std::string& folder)
{
    // FTW_DEPTH visits contents before their folder, since remove takes only empty folders.
    // FTW_PHYS removes a symbolic link itself and never walks into its target. A failed remove
    // ends the walk.
    nftw(
        folder.c_str(),
        [](const char* path, const struct stat*, int, FTW*) { return remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

void RemoveOutputs(const std::string& folder, const std::vector<std::string>& keep)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        Fail("cannot list " + folder);
    // Paths are gathered first so the folder does not change while readdir walks it. They are
    // compared as text, so a kept path must be spelled as the folder, a slash and the name.
    std::vector<std::string> doomed;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        const std::string path = folder + "/" + name;
        if (name != "." && name != ".." && std::find(keep.begin(), keep.end(), path) == keep.end())
            doomed.push_back(path);
    }
    closedir(dir);
    // unlink, not remove: a folder among the set stays.
    for (const std::string& path : doomed)
        unlink(path.c_str());
    sync();
}

int BytesPerSample(int format)
{
    switch (format) {
    case SF_FORMAT_PCM_U8:
        return 1;
    case SF_FORMAT_PCM_16:
        return 2;
    case SF_FORMAT_PCM_24:
        return 3;
    case SF_FORMAT_DOUBLE:
        return 8;
    // 32-bit integers and floats land here, as does a subtype not listed.
    default:
        return 4;
    }
}

void WriteNoisePart(const std::string& path, const NoiseShape& shape, std::uint64_t seed)
{
    SF_INFO info{};
    info.channels = shape.channels;
    info.samplerate = shape.sampleRate;
    info.format = SF_FORMAT_WAV | shape.format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        Fail("cannot write " + path + ": " + sf_strerror(nullptr));
    // The shifts below would keep a zero state at zero forever. Adding 1 keeps seed 0 from giving
    // one.
    std::uint64_t state = 0x9E3779B97F4A7C15ull * (seed + 1);
    constexpr sf_count_t kBlockFrames = 4800;
    const size_t samples = static_cast<size_t>(kBlockFrames) * shape.channels;
    const int bytesPerSample = BytesPerSample(shape.format);
    // Rounded up to whole 8-byte words: 32 channels of 24-bit make 153600 samples a block, 460800
    // bytes, 57600 words.
    std::vector<std::uint64_t> words((samples * bytesPerSample + 7) / 8);
    const bool isFloat = shape.format == SF_FORMAT_FLOAT;
    const bool isDouble = shape.format == SF_FORMAT_DOUBLE;
    std::vector<float> floats(isFloat ? samples : 0);
    std::vector<double> doubles(isDouble ? samples : 0);
    for (sf_count_t done = 0; done < shape.frames && !Stopped();) {
        // The last block may be shorter: 10000 frames go out as 4800, 4800 and 400.
        const sf_count_t count = std::min(kBlockFrames, shape.frames - done);
        for (std::uint64_t& word : words) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        bool written = false;
        if (isFloat) {
            const auto* bits = reinterpret_cast<const std::int32_t*>(words.data());
            // Dividing by 2^31 scales a signed 32-bit value to full scale, so -1073741824 becomes
            // -0.5.
            for (size_t i = 0; i < samples; ++i)
                floats[i] = static_cast<float>(bits[i]) / 2147483648.0f;
            written = sf_writef_float(file, floats.data(), count) == count;
        } else if (isDouble) {
            // Random bits would hold NaNs; samples in [-1, 1) as a recorder writes.
            const auto* bits = reinterpret_cast<const std::int64_t*>(words.data());
            for (size_t i = 0; i < samples; ++i)
                doubles[i] = static_cast<double>(bits[i]) / 9223372036854775808.0;
            written = sf_writef_double(file, doubles.data(), count) == count;
        } else {
            // Any bytes are valid integer samples.
            const sf_count_t bytes = count * shape.channels * bytesPerSample;
            // Raw writing counts bytes, not frames, and skips sample conversion.
            written = sf_write_raw(file, words.data(), bytes) == bytes;
        }
        if (!written)
            Fail("cannot write " + path + ": " + sf_strerror(file));
        done += count;
    }
    sf_close(file);
}

std::string MonoProfile(int channels, const std::function<std::string(int)>& entryName)
{
    std::string text = std::to_string(channels) + " channels - one file each\n";
    // Channels count from 1, so a line reads like "Ch07, 7".
    for (int channel = 1; channel <= channels; ++channel)
        text += entryName(channel) + ", " + std::to_string(channel) + "\n";
    return text;
}

// Takes a copy because it sorts. An even count averages the middle two: 1, 2, 4, 10 gives 3. No
// values give 0.
double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

pid_t StartChild(const Command& command, const ChildOptions& options, int* error)
{
    std::vector<char*> argv = Arguments(command);
    if (options.launch == Launch::Spawn) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        if (options.quiet)
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (!options.folder.empty())
            posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
        pid_t pid = 0;
        // posix_spawnp returns the error number itself instead of setting errno.
        const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (error)
            *error = failed;
        return failed == 0 ? pid : -1;
    }
    // On this path only a failed fork gives -1. A folder that cannot be entered or a program that
    // cannot be run shows up later as exit status 126 or 127.
    const pid_t pid = fork();
    if (pid < 0 && error)
        *error = errno;
    if (pid == 0) {
        if (!options.folder.empty() && chdir(options.folder.c_str()) != 0)
            _exit(126);
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, STDIN_FILENO);
        dup2(devNull, STDOUT_FILENO);
        if (options.quiet)
            dup2(devNull, STDERR_FILENO);
        execvp(argv[0], argv.data());
        // _exit, not exit: the child must not run the bench's exit handlers or flush its copy of
        // the bench's buffered output.
        _exit(127);
    }
    return pid;
}

bool ChildRun::Succeeded() const
{
    // A child ended by a signal has not exited, so it does not count as a success.
    return started && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ChildRun RunChild(const Command& command, const ChildOptions& options)
{
    ChildRun run;
    // Taken before the start, so the cost of the fork or spawn is part of the time.
    run.start = std::chrono::steady_clock::now();
    const pid_t pid = StartChild(command, options, &run.startError);
    if (pid < 0)
        return run;
    run.started = true;
    // The usage of a waited-for child includes the children it waited for.
    while (wait4(pid, &run.status, 0, &run.usage) < 0 && errno == EINTR) {
        // The loop goes on waiting after the SIGTERM, so the child is still reaped and its usage
        // read.
        if (Stopped())
            kill(pid, SIGTERM);
    }
    run.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - run.start).count();
    return run;
}

} // namespace bench
