/*
 * Starts a program in a chosen folder, collects its output and exit status, and gives the
 * command-line tests a program folder of their own. On POSIX systems the constructor forks with
 * both outputs redirected, and Wait drains them before it collects the child's status. Running may
 * collect that status first, so the two share the reaped flag and the stored status. CliTest
 * copies the program and writes its settings once, then each Cli call runs that copy to its end.
 */
#include "CliRunner.h"

#include "platform/Platform.h"
#include "platform/Subprocess.h"

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#ifdef __WINDOWS__
#include <windows.h>
#endif

#ifndef __WINDOWS__
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Makes one read of at most 4096 bytes, after poll has reported something, so it does not wait.
// End of file and an error both clear open.
std::string ReadAvailable(int fd, bool& open)
{
    char chunk[4096];
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got <= 0) {
        open = false;
        return std::string();
    }
    return std::string(chunk, static_cast<size_t>(got));
}
} // namespace

ChildProcess::ChildProcess(const std::vector<wxString>& arguments, const wxString& folder,
                           bool errorOnTerminal)
{
    int out[2];
    int err[2];
    if (pipe(out) != 0) {
        ADD_FAILURE() << "pipe";
        return;
    }
    if (errorOnTerminal) {
        // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test
        // process.
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
            ADD_FAILURE() << "no terminal for standard error";
            return;
        }
        err[0] = master;
        err[1] = open(ptsname(master), O_RDWR | O_NOCTTY);
    } else if (pipe(err) != 0) {
        ADD_FAILURE() << "pipe";
        return;
    }

    // The pointers in argv lead into storage, so storage is filled completely first: a vector that
    // grows may move its strings.
    std::vector<std::string> storage;
    for (const wxString& argument : arguments)
        storage.push_back(std::string(argument.fn_str()));
    std::vector<char*> argv;
    for (std::string& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::string directory(folder.fn_str());

    pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(out[0]);
        close(err[0]);
        // A program that reads its standard input meets the end at once instead of waiting for
        // someone to type.
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, STDIN_FILENO);
        // _exit skips the exit handlers and stream buffers copied from the parent. A folder that
        // cannot be entered shows as exit code 126, a program that cannot be started as 127.
        if (chdir(directory.c_str()) != 0)
            _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // While the parent holds a write end open, reading never reaches the end and Wait would not
    // return.
    close(out[1]);
    close(err[1]);
    outFd = out[0];
    errFd = err[0];
}

ChildProcess::~ChildProcess()
{
    if (pid > 0 && !reaped) {
        kill(pid, SIGKILL);
        Wait();
    }
}

bool ChildProcess::Running()
{
    if (reaped)
        return false;
    // A child's status can be collected only once; setting reaped keeps Wait from asking again.
    if (waitpid(pid, &status, WNOHANG) == pid)
        reaped = true;
    return !reaped;
}

ProgramResult ChildProcess::Wait()
{
    ProgramResult result;
    bool outOpen = outFd >= 0;
    bool errOpen = errFd >= 0;
    while (outOpen || errOpen) {
        // poll skips an entry whose descriptor is -1, so a finished output drops out while the
        // other is still read. Reading both together keeps the child from stalling on a full pipe.
        pollfd fds[2] = {{outOpen ? outFd : -1, POLLIN, 0}, {errOpen ? errFd : -1, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            break;
        if (fds[0].revents)
            result.out += ReadAvailable(outFd, outOpen);
        // A terminal reports its end as an error once the program is gone.
        if (fds[1].revents)
            result.err += ReadAvailable(errFd, errOpen);
    }
    if (outFd >= 0)
        close(outFd);
    if (errFd >= 0)
        close(errFd);
    // A second Wait then reads nothing and returns the same status with empty output.
    outFd = errFd = -1;
    if (!reaped && pid > 0)
        waitpid(pid, &status, 0);
    reaped = true;
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

bool SendSignal(pid_t pid, int signal)
{
    return kill(pid, signal) == 0;
}

bool ProcessLives(pid_t pid)
{
    // Signal 0 delivers nothing and only checks that the process can be signalled; an ended child
    // not yet reaped still counts.
    return kill(pid, 0) == 0;
}
#else
bool SendSignal(pid_t, int)
{
    return false;
}

bool ProcessLives(pid_t pid)
{
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!process)
        return false;
    const bool lives = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return lives;
}
#endif

wxString RealSox()
{
    return FindProgram(Platform::SoxExecutableName());
}

CliTest::CliTest()
{
    EXPECT_TRUE(wxCopyFile(DRELMARK_CLI_PATH, Program()));
    EXPECT_TRUE(wxFileName(Program()).SetPermissions(wxPOSIX_USER_READ | wxPOSIX_USER_WRITE |
                                                     wxPOSIX_USER_EXECUTE));
    MakeFolder(app / "Profiles");
    // The setting names the folder, not the program: /usr/bin/sox gives /usr/bin.
    WriteSettings(wxFileName(RealSox()).GetPath());
}

void CliTest::WriteProfile(const wxString& name, const std::string& text)
{
    WriteTextFile(app / "Profiles/" + name + ".txt", text);
}

void CliTest::WriteSettings(const wxString& soxDirectory)
{
    WriteTextFile(app / "drelmark.ini",
                  "; test settings\nSoxDirectory=" + std::string(soxDirectory.utf8_str()) + "\n");
}

void CliTest::UseStandInSox(const std::string& body)
{
    WriteStandInSox(app / "bin", body);
    WriteSettings("bin");
}

ProgramResult CliTest::Cli(const std::vector<wxString>& arguments)
{
    std::vector<wxString> all{Program()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return ChildProcess(all, recordings.Path()).Wait();
}

std::map<wxString, std::string> CliTest::Snapshot() const
{
    return FolderSnapshot(recordings.Path());
}

std::vector<wxString> CliTest::FileNames() const
{
    return FileNamesIn(recordings.Path());
}
