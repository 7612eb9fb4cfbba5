// What the two benchmark programs both need: files and folders, noise sets,
// child programs timed from wait4, medians, and one way out on failure.
#pragma once

#include <sndfile.h>

#include <sys/resource.h>
#include <sys/time.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace bench {

using Command = std::vector<std::string>;

// How Fail leaves: the program's name before the message, its exit code,
// and what it ends first (a server it started); the work folder goes last.
void OnFailure(const char* program, int exitCode, std::function<void()> cleanUp = {});
[[noreturn]] void Fail(const std::string& message);

// $TMPDIR, or /tmp.
std::string TemporaryFolder();
// A new folder "<name>-XXXXXX" in `in`, removed by Fail on the way out.
std::string MakeWorkFolder(const std::string& in, const std::string& name);

// Set from a signal handler: every loop of the support stops early, and a
// child being waited for is asked to end.
void StopOnSignals(std::initializer_list<int> signals);
bool Stopped();

double Seconds(const timeval& time);
double ProcessorSeconds(const rusage& usage); // user + system

// The full path of an existing file; fails with `missing` and the path.
std::string Absolute(const std::string& path, const std::string& missing);
std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);
void MakeFolder(const std::string& path);
void RemoveTree(const std::string& folder);

// Removes every file directly in the folder but the kept paths, then syncs,
// so that no run pays for the writes of the one before.
void RemoveOutputs(const std::string& folder, const std::vector<std::string>& keep);

int BytesPerSample(int format); // of a libsndfile subtype

// A WAV part of full-scale noise: cheap enough for gigabytes, and the same
// samples for the same seed.
struct NoiseShape
{
    int channels = 0;
    int format = 0; // libsndfile subtype
    int sampleRate = 0;
    sf_count_t frames = 0;
};
void WriteNoisePart(const std::string& path, const NoiseShape& shape, std::uint64_t seed);

// A profile of one mono entry per channel, entries named by entryName.
std::string MonoProfile(int channels, const std::function<std::string(int)>& entryName);

double Median(std::vector<double> values);

// Fork counts the bench's pages at the fork in the child's peak memory;
// spawn starts a child of a large process without copying its page tables,
// but gives the child the parent's peak memory.
enum class Launch { Fork, Spawn };

struct ChildOptions
{
    Launch launch = Launch::Fork;
    std::string folder; // where it runs; empty: here
    bool quiet = false; // its error stream to /dev/null as well
};

// Starts the command (found on the PATH) with its input and output on
// /dev/null; -1 when it could not start, with the reason in `error`.
pid_t StartChild(const Command& command, const ChildOptions& options, int* error = nullptr);

struct ChildRun
{
    bool started = false;
    int startError = 0;
    int status = 0;
    rusage usage{}; // the child's and its waited-for children's
    std::chrono::steady_clock::time_point start;
    double seconds = 0; // from just before the start until it ended

    bool Succeeded() const;
};

// Runs the command to its end; when stopped, asks it to end.
ChildRun RunChild(const Command& command, const ChildOptions& options);

} // namespace bench
