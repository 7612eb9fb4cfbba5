#include "platform/Subprocess.h"

#include "platform/NameBytes.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/process.h>
#include <wx/sstream.h>
#include <wx/stream.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <memory>
#include <vector>

#ifndef __WINDOWS__
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

extern char** environ;
#endif

namespace {
#ifdef __WINDOWS__
using ArgumentBuffer = wxWCharBuffer;
ArgumentBuffer Encode(const wxString& argument)
{
    return argument.wc_str();
}
#else
using ArgumentBuffer = wxCharBuffer;
ArgumentBuffer Encode(const wxString& argument)
{
    return argument.fn_str();
}
#endif

wxString AllText(wxInputStream* stream)
{
    wxString text;
    if (!stream)
        return text;
    stream->Reset();
    wxStringOutputStream collected(&text);
    stream->Read(collected);
    return text;
}

wxString LastLine(const wxString& text)
{
    wxString last;
    for (const wxString& line : wxSplit(text, '\n', '\0')) {
        if (!line.Strip(wxString::both).empty())
            last = line;
    }
    return last;
}

// Ends a program the toolkit waits for once stopRequested says so: asks it
// first, and makes it after a grace time.
class StopWatch : public wxTimer
{
public:
    StopWatch(wxProcess& waited, const std::function<bool()>& stop)
        : process(waited), stopRequested(stop)
    {
        Start(50);
    }

    bool Stopped() const { return stopped; }

    void Notify() override
    {
        const long pid = process.GetPid();
        if (pid <= 0)
            return;
        if (!stopped && stopRequested()) {
            stopped = true;
            wxProcess::Kill(static_cast<int>(pid), wxSIGTERM);
        } else if (stopped && ++ticksSinceStop > 16) {
            wxProcess::Kill(static_cast<int>(pid), wxSIGKILL);
        }
    }

private:
    wxProcess& process;
    const std::function<bool()>& stopRequested;
    bool stopped = false;
    int ticksSinceStop = 0;
};

#ifndef __WINDOWS__
// Started without the toolkit, so that the wait can look at stopRequested
// and end the program: a terminal's interrupt reaches it anyway, a SIGTERM
// sent to this process alone would not.
ProcessResult SpawnAndWait(char* const* argv, const std::function<bool()>& stopRequested)
{
    ProcessResult result;
    int errors[2];
    if (pipe(errors) != 0)
        return result;
    fcntl(errors[0], F_SETFD, FD_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(errors[1]);
    if (spawned != 0) {
        close(errors[0]);
        return result;
    }

    using Clock = std::chrono::steady_clock;
    std::string said;
    int status = 0;
    bool open = true;
    Clock::time_point stopSent;
    for (;;) {
        if (open) {
            pollfd watched{errors[0], POLLIN, 0};
            if (poll(&watched, 1, 50) > 0) {
                char buffer[4096];
                const ssize_t count = read(errors[0], buffer, sizeof buffer);
                if (count > 0)
                    said.append(buffer, static_cast<size_t>(count));
                else if (count == 0)
                    open = false;
            }
        } else {
            usleep(50 * 1000);
        }
        if (waitpid(pid, &status, WNOHANG) == pid)
            break;
        if (!result.stopped && stopRequested()) {
            result.stopped = true;
            stopSent = Clock::now();
            kill(pid, SIGTERM);
        } else if (result.stopped && Clock::now() - stopSent > std::chrono::milliseconds(800)) {
            kill(pid, SIGKILL);
        }
    }
    close(errors[0]);
    result.started = true;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // SoX names files by their bytes, UTF-8 or not.
    result.errorText = NameFromBytes(said.c_str());
    result.lastErrorLine = LastLine(result.errorText);
    return result;
}
#endif

// The arguments as the system takes them, ended by a null pointer.
class ArgumentVector
{
public:
    explicit ArgumentVector(const wxArrayString& arguments)
    {
        buffers.reserve(arguments.size());
        for (const wxString& argument : arguments) {
            buffers.push_back(Encode(argument));
            pointers.push_back(buffers.back().data());
        }
        pointers.push_back(nullptr);
    }

    auto Data() { return pointers.data(); }

private:
    std::vector<ArgumentBuffer> buffers;
    std::vector<decltype(buffers[0].data())> pointers;
};

// The toolkit's wait, with what the program says on its streams captured.
// Gives the exit code, or -1 when it could not be started.
long ExecuteCaptured(const wxArrayString& arguments, wxProcess& process)
{
    ArgumentVector argv(arguments);
    process.Redirect();
    return wxExecute(argv.Data(), wxEXEC_SYNC | wxEXEC_HIDE_CONSOLE, &process);
}
} // namespace

ProcessResult RunProcess(const wxArrayString& arguments, const std::function<bool()>& stopRequested,
                         ProcessWait wait)
{
#ifndef __WINDOWS__
    if (stopRequested && wait == ProcessWait::Polling) {
        ArgumentVector argv(arguments);
        return SpawnAndWait(argv.Data(), stopRequested);
    }
#endif
    // SoX's error text ends up in the log when it fails.
    wxProcess process;
    ProcessResult result;
    std::unique_ptr<StopWatch> watch;
    if (stopRequested)
        watch = std::make_unique<StopWatch>(process, stopRequested);
    const long code = ExecuteCaptured(arguments, process);
    if (watch)
        result.stopped = watch->Stopped();
    if (code == -1)
        return result;
    result.started = true;
    result.exitCode = static_cast<int>(code);
    result.errorText = AllText(process.GetErrorStream());
    result.lastErrorLine = LastLine(result.errorText);
    return result;
}

wxString ProgramOutput(const wxArrayString& arguments)
{
    wxProcess process;
    if (ExecuteCaptured(arguments, process) == -1 || !process.GetInputStream())
        return wxString();
    wxStringOutputStream text;
    process.GetInputStream()->Read(text);
    return text.GetString();
}

wxString FindProgram(const wxString& program)
{
    if (program.Find(wxFileName::GetPathSeparator()) != wxNOT_FOUND) {
        return wxFileName::IsFileExecutable(program) && !wxDirExists(program) ? program
                                                                              : wxString();
    }
    wxPathList path;
    path.AddEnvList("PATH");
    const wxString found = path.FindAbsoluteValidPath(program);
    return wxFileName::IsFileExecutable(found) ? found : wxString();
}
