#include "TestSupport.h"
#include "platform/NameBytes.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/utils.h>

#include <cstdio>

namespace {
class TestApp : public wxApp
{
public:
    bool OnInit() override
    {
        wxInitAllImageHandlers();
        return true;
    }
};
} // namespace

// The window tests need a display (Xvfb when there is no screen).
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    wxApp::SetInstance(new TestApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "cannot start the toolkit: is there a display?\n");
        return 1;
    }
    KeepNameBytes(); // as the window does once the toolkit has started
    InstallTestLogging();
    // The windows list the user's own profiles too: those of whoever runs
    // the tests stay out of them.
    int result = 0;
    {
        const TempFolder ownData;
        wxSetEnv("XDG_DATA_HOME", ownData.Path());
        result = RUN_ALL_TESTS();
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
