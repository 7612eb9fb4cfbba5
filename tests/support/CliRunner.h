#pragma once

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <wx/string.h>

#include <sys/types.h>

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
