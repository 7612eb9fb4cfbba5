#pragma once

#include "window/WindowGeometry.h"

#include <wx/config.h>

#include <memory>

// Gives a window test fresh settings. On Linux the tests move the settings
// file into a temporary folder with XDG_CONFIG_HOME; on Windows the settings
// live in the registry, which no variable moves, so the window's key is
// emptied before and after each test.
inline void ForgetWindowSettings()
{
#ifdef __WINDOWS__
    std::unique_ptr<wxConfigBase> store(CreateConfigStore());
    store->DeleteAll();
#endif
}
