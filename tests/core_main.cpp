#include "TestSupport.h"
#include "platform/NameBytes.h"

#include <gtest/gtest.h>
#include <wx/init.h>

#include <clocale>

// The logic needs the toolkit's base only: no display, no window.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    std::setlocale(LC_ALL, ""); // as the window and the command line do
    wxInitializer toolkit(argc, argv);
    if (!toolkit.IsOk())
        return 1;
    KeepNameBytes(); // as both programs read file names
    InstallTestLogging();
    return RUN_ALL_TESTS();
}
