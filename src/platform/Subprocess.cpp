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

#ifdef __WINDOWS__
#include <windows.h>

#include <string>
#include <thread>
#endif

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

// A program's error text with its lines ended by LF alone: the C runtime
// on Windows ends them with CR LF, which would stay at the end of each line
// and keep its words from being matched.
wxString UnixLines(wxString text)
{
    text.Replace("\r\n", "\n");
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
    result.errorText = UnixLines(NameFromBytes(said.c_str()));
    result.lastErrorLine = LastLine(result.errorText);
    return result;
}
#endif

#ifdef __WINDOWS__
std::wstring CommandLineOf(const wxArrayString& arguments);

// Started in a job of its own that ends with this program: when the
// program is stopped, or ended from outside, SoX ends too instead of
// writing on unseen. No console either, so that none flashes up; its
// errors come through a pipe.
ProcessResult SpawnAndWait(const wxArrayString& arguments,
                           const std::function<bool()>& stopRequested)
{
    ProcessResult result;
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE errorRead = nullptr;
    HANDLE errorWrite = nullptr;
    if (!CreatePipe(&errorRead, &errorWrite, &inherited, 0))
        return result;
    SetHandleInformation(errorRead, HANDLE_FLAG_INHERIT, 0);
    const HANDLE nothing =
        CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherited, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = nothing;
    startup.hStdOutput = nothing;
    startup.hStdError = errorWrite;

    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    std::wstring command = CommandLineOf(arguments);
    PROCESS_INFORMATION process{};
    // Suspended until it is in the job, so that nothing it starts escapes.
    const BOOL started =
        CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE,
                       CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, nullptr, &startup, &process);
    CloseHandle(errorWrite);
    if (nothing != INVALID_HANDLE_VALUE)
        CloseHandle(nothing);
    if (!started) {
        CloseHandle(errorRead);
        if (job)
            CloseHandle(job);
        return result;
    }
    // Inside another job (a service, a CI runner) a system before Windows
    // 8 refuses a job of its own: the process is then ended by itself.
    const bool inJob = job && AssignProcessToJobObject(job, process.hProcess);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);

    std::string said;
    std::thread reader([errorRead, &said] {
        char chunk[4096];
        DWORD got = 0;
        while (ReadFile(errorRead, chunk, sizeof chunk, &got, nullptr) && got > 0)
            said.append(chunk, got);
    });
    while (WaitForSingleObject(process.hProcess, 50) == WAIT_TIMEOUT) {
        if (!result.stopped && stopRequested()) {
            result.stopped = true;
            // A console program without a console cannot be asked to stop.
            if (inJob)
                TerminateJobObject(job, 1);
            else
                TerminateProcess(process.hProcess, 1);
        }
    }
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    reader.join();
    CloseHandle(errorRead);
    CloseHandle(process.hProcess);
    if (job)
        CloseHandle(job);
    result.started = true;
    result.exitCode = static_cast<int>(code);
    // SoX writes in the ANSI code page, as it reads its arguments.
    result.errorText = UnixLines(NameFromBytes(said.c_str()));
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
    if (stopRequested && wait == ProcessWait::Polling) {
#ifdef __WINDOWS__
        return SpawnAndWait(arguments, stopRequested);
#else
        ArgumentVector argv(arguments);
        return SpawnAndWait(argv.Data(), stopRequested);
#endif
    }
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
    result.errorText = UnixLines(AllText(process.GetErrorStream()));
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

#ifdef __WINDOWS__
namespace {
bool FitsCodePage(const wxString& text)
{
    const std::wstring wide = text.ToStdWstring();
    if (wide.empty())
        return true;
    BOOL lost = FALSE;
    const int bytes =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(),
                            static_cast<int>(wide.size()), nullptr, 0, nullptr, &lost);
    return bytes > 0 && !lost;
}

wxString ShortPath(const wxString& path)
{
    const std::wstring wide = path.ToStdWstring();
    const DWORD length = GetShortPathNameW(wide.c_str(), nullptr, 0);
    if (length == 0)
        return wxString();
    std::wstring shortened(length, L'\0');
    const DWORD written = GetShortPathNameW(wide.c_str(), &shortened[0], length);
    if (written == 0 || written >= length)
        return wxString();
    shortened.resize(written);
    return wxString(shortened);
}
} // namespace
#endif

wxString NarrowProgramPath(const wxString& path)
{
#ifdef __WINDOWS__
    if (FitsCodePage(path) && path.length() < MAX_PATH)
        return path;
    const wxString whole = ShortPath(path);
    if (!whole.empty() && FitsCodePage(whole))
        return whole;
    const wxFileName name(path);
    const wxString folder = ShortPath(name.GetPath(wxPATH_GET_VOLUME));
    if (!folder.empty() && FitsCodePage(folder))
        return wxFileName(folder, name.GetFullName()).GetFullPath();
#endif
    return path;
}

wxString PosixQuoted(const wxString& argument)
{
    if (!argument.empty() && argument.find_first_of(" \t'\"\\$`*?") == wxString::npos)
        return argument;
    wxString quoted = argument;
    quoted.Replace("'", "'\\''");
    return "'" + quoted + "'";
}

wxString WindowsQuoted(const wxString& argument)
{
    // Blanks and quotes split words for the C runtime; the rest mean
    // something to cmd.exe outside quotes. Backslashes are plain text
    // unless a quote follows them.
    if (!argument.empty() && argument.find_first_of(" \t\"&|<>^()%!;,=") == wxString::npos)
        return argument;
    wxString quoted = "\"";
    size_t backslashes = 0;
    for (wxUniChar c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.Append('\\', c == '"' ? 2 * backslashes + 1 : backslashes);
        backslashes = 0;
        quoted += c;
    }
    quoted.Append('\\', 2 * backslashes);
    return quoted + "\"";
}

#ifdef __WINDOWS__
namespace {
std::wstring CommandLineOf(const wxArrayString& arguments)
{
    wxString text;
    for (const wxString& argument : arguments)
        text += (text.empty() ? "" : " ") + WindowsQuoted(argument);
    return text.ToStdWstring();
}
} // namespace
#endif

wxString CommandLineText(const wxArrayString& arguments)
{
    wxString text;
    for (const wxString& argument : arguments) {
#ifdef __WINDOWS__
        text += (text.empty() ? "" : " ") + WindowsQuoted(argument);
#else
        text += (text.empty() ? "" : " ") + PosixQuoted(argument);
#endif
    }
    return text;
}
