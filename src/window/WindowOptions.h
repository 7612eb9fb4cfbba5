#pragma once

#include <wx/confbase.h>
#include <wx/string.h>

#include "files/StemFormat.h"

// The window's choices that last from one start to the next.
struct WindowOptions
{
    bool onePass = false;  // the builtin engine splits instead of SoX
    wxString outputFolder; // empty: beside the recording
    // What the one-pass run writes and leaves out; SoX runs write WAV files
    // of every entry whatever these say.
    bool flacStems = false;
    int flacLevel = kDefaultFlacLevel;
    bool skipSilent = false;
};

WindowOptions ReadWindowOptions(const wxConfigBase& config);

// Writes the options and flushes the store, so a crash keeps them.
void StoreWindowOptions(wxConfigBase& config, const WindowOptions& options);
