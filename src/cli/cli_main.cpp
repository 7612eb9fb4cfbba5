#include "cli/CommandLine.h"

#include <wx/init.h>

#include <clocale>
#include <csignal>

// The batch command line: the toolkit's base only, no display needed.
int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
#ifdef SIGXFSZ
    // Past a file size limit a write then fails and is cleaned up like any
    // other failed write, instead of ending the program on the spot.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    wxInitializer toolkit(argc, argv);
    if (!toolkit.IsOk())
        return kExitFailed;
    wxArrayString arguments;
    for (int i = 0; i < argc; ++i)
        arguments.Add(wxString(argv[i]));
    return RunCommandLine(arguments);
}
