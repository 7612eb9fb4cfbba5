#pragma once

#include "run/Batch.h"
#include "run/EarlierStems.h"
#include "run/Trim.h"
#include "core/Plan.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <variant>

// What the command line was asked to do.
// Report: --report without a split; the report's figures serve a split when
// --skip-silent asks for one.
enum class Action { Split, ListProfiles, Help, Version, Report, MakeProfile };

struct CliOptions
{
    Action action = Action::Split;
    bool profileNamed = false; // --profile was given, even with an empty name
    wxString profileName;
    wxString profileFile;
    PrefixMode prefixMode = PrefixMode::None;
    wxString customPrefix;
    Engine engine = Engine::Builtin;
    wxString outputDirectory; // empty: beside each recording
    StemFormat stemFormat = StemFormat::Wav;
    int flacLevel = kDefaultFlacLevel;
    bool flacLevelGiven = false;
    int threads = 0; // 0: the builtin engine's own choice
    bool dryRun = false;
    bool quiet = false;
    bool report = false;
    bool skipSilent = false;
    ExistingStems existing = ExistingStems::Replace;
    TrimRequest trim; // --from and --to
    wxArrayString files;
};

// Arguments the options cannot be taken from, with the message for the user.
struct ArgumentError
{
    wxString message;
};

using ParsedOptions = std::variant<CliOptions, ArgumentError>;

// The options the arguments give, the program's name first as in argv. When
// an option is given twice, the later one counts.
ParsedOptions ParseOptions(const wxArrayString& arguments);

// What --help shows: every option of the table, and the exit statuses.
wxString HelpText();
