#include "cli/CommandLine.h"
#include "platform/NameBytes.h"
#include "platform/StopSignals.h"

#include <wx/init.h>

#include <clocale>

// The batch command line: the toolkit's base only, no display needed.
int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    Platform::FailWritesPastSizeLimit();
    // The arguments are read as file names are, not by the toolkit, which
    // would drop one it cannot convert.
    wxInitializer toolkit;
    if (!toolkit.IsOk())
        return kExitFailed;
    KeepNameBytes();
#ifdef __WINDOWS__
    (void)argc;
    (void)argv;
    return RunCommandLine(WideProgramArguments());
#else
    return RunCommandLine(argc, argv);
#endif
}
