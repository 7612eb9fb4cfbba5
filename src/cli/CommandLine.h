#pragma once

#include <wx/arrstr.h>

constexpr const char* kProgramName = "drelmark-cli";

// Exit statuses of the command line program.
constexpr int kExitSuccess = 0;
constexpr int kExitFailed = 1;  // some output could not be written
constexpr int kExitRefused = 2; // usage error or refused input: nothing was written

// The batch command line: splits every recording set its arguments name
// (the first argument names the program). Gives the exit status.
int RunCommandLine(const wxArrayString& arguments);

// The same for the arguments as the system hands them over, read as file
// names are (core/NameBytes.h); one that cannot be read is refused.
int RunCommandLine(int argc, char** argv);
