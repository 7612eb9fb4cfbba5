#include "window/WindowOptions.h"

namespace {
const wxString kOnePass = "Options/OnePass";
const wxString kOutputFolder = "Options/OutputFolder";
} // namespace

WindowOptions ReadWindowOptions(const wxConfigBase& config)
{
    WindowOptions options;
    config.Read(kOnePass, &options.onePass, false);
    config.Read(kOutputFolder, &options.outputFolder, wxString());
    return options;
}

void StoreWindowOptions(wxConfigBase& config, const WindowOptions& options)
{
    config.Write(kOnePass, options.onePass);
    config.Write(kOutputFolder, options.outputFolder);
    config.Flush();
}
