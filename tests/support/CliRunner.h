#pragma once

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <wx/string.h>

#include <sys/types.h>

#include <csignal>

#include <map>
#include <string>
#ifdef __WINDOWS__
#include <thread>
#endif
#include <vector>

struct ProgramResult
{
    int exitCode = -1; // -1 when a signal ended it
    int signal = 0;    // the signal that ended it, 0 when it exited
    std::string out;
    std::string err;
};

// A program started in a folder of choice, its output read while it runs.
class ChildProcess
{
public:
    // With errorOnTerminal, standard error is a terminal instead of a pipe.
    ChildProcess(const std::vector<wxString>& arguments, const wxString& folder,
                 bool errorOnTerminal = false);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid; }
    bool Running();
    ProgramResult Wait();

private:
    pid_t pid = -1;
#ifdef __WINDOWS__
    void* process = nullptr; // its handle
    std::thread outReader;
    std::thread errReader;
    std::string outText;
    std::string errText;
#endif
    int outFd = -1;
    int errFd = -1;
    bool reaped = false;
    int status = 0;
};

// Sends a POSIX signal to the process; false where it cannot be sent.
bool SendSignal(pid_t pid, int signal);
// True while a process of that number lives.
bool ProcessLives(pid_t pid);
// Why no POSIX signal can be sent to a program here; empty where it can.
inline const char* NoSignals()
{
#ifdef __WINDOWS__
    return "Windows has no POSIX signals to send to a program";
#else
    return "";
#endif
}
#ifdef __WINDOWS__
// Numbers for the POSIX signals Windows does not know, so that the tests
// naming them build there; SendSignal sends nothing on Windows.
#define SIGHUP 1
#define SIGKILL 9
#define SIGCONT 18
#define SIGSTOP 19
#endif

// ".exe" on Windows, nothing elsewhere.
inline wxString ExecutableSuffix()
{
#ifdef __WINDOWS__
    return ".exe";
#else
    return wxString();
#endif
}

// A copy of drelmark-cli in a program folder of its own, with a Profiles
// folder and a settings file that find the real SoX, and a recordings folder
// to run it in.
class CliTest : public testing::Test
{
protected:
    CliTest();

    wxString Program() const { return app / ("drelmark-cli" + ExecutableSuffix()); }
    void WriteProfile(const wxString& name, const std::string& text);
    void WriteSettings(const wxString& soxDirectory);

    // A stand-in for SoX in the program folder's "bin" folder; the settings
    // file then names that folder by a path relative to the program.
    void UseStandInSox(const std::string& body);

    // Runs the copy in the recordings folder.
    ProgramResult Cli(const std::vector<wxString>& arguments);

    // Every file of the recordings folder, hidden ones too, with its content.
    std::map<wxString, std::string> Snapshot() const;
    std::vector<wxString> FileNames() const;

    TempFolder app;
    TempFolder recordings;
};

// The real SoX on the PATH.
wxString RealSox();
