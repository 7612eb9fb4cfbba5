#include "cli/CommandLine.h"
#include "platform/NameBytes.h"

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
    // The arguments are read as file names are, not by the toolkit, which
    // would drop one it cannot convert.
    wxInitializer toolkit;
    if (!toolkit.IsOk())
        return kExitFailed;
    KeepNameBytes();
    return RunCommandLine(argc, argv);
}
