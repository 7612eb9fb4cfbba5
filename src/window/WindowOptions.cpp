/*
 * Carries the window's choices to and from the config store, one key for each field under a common
 * Options group. Every read names a default, so an empty store still gives usable options. Reader
 * and writer share the key constants, and renaming one drops the value saved under the old name.
 */
#include "window/WindowOptions.h"

namespace {
const wxString kOnePass = "Options/OnePass";
const wxString kOutputFolder = "Options/OutputFolder";
const wxString kFlacStems = "Options/FlacStems";
const wxString kFlacLevel = "Options/FlacLevel";
const wxString kSkipSilent = "Options/SkipSilent";
} // namespace

WindowOptions ReadWindowOptions(const wxConfigBase& config)
{
    WindowOptions options;
    config.Read(kOnePass, &options.onePass, false);
    config.Read(kOutputFolder, &options.outputFolder, wxString());
    config.Read(kFlacStems, &options.flacStems, false);
    config.Read(kFlacLevel, &options.flacLevel, kDefaultFlacLevel);
    // A level edited by hand out of FLAC's range is taken as the default.
    if (options.flacLevel < kLowestFlacLevel || options.flacLevel > kHighestFlacLevel)
        options.flacLevel = kDefaultFlacLevel;
    config.Read(kSkipSilent, &options.skipSilent, false);
    return options;
}

// The level is written as given; the range is checked only on reading.
void StoreWindowOptions(wxConfigBase& config, const WindowOptions& options)
{
    config.Write(kOnePass, options.onePass);
    config.Write(kOutputFolder, options.outputFolder);
    config.Write(kFlacStems, options.flacStems);
    config.Write(kFlacLevel, options.flacLevel);
    config.Write(kSkipSilent, options.skipSilent);
    config.Flush();
}
