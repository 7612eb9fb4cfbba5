/*
 * Turns the command line into checked options, or into one message that tells why it cannot. A
 * single table drives this: the parser learns its options there, each entry carries the function
 * that stores its value, and the help text is laid out from it. Two scans first refuse arguments
 * by their position or form, then the parser splits the rest, the entries' functions run in the
 * order given, and the combination is checked last. The first error ends the work, and the
 * parser's own output is caught and handed back as that message.
 */
#include "cli/Options.h"

#include "platform/NameBytes.h"

#include <wx/cmdline.h>
#include <wx/msgout.h>
#include <wx/wxcrt.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

namespace {
// The description of --threads spells this limit out as text, so the two have to change together.
constexpr int kMostThreads = 16;
// The message when an option's value cannot be taken; nothing when it is.
using ValueError = std::optional<wxString>;

// One row of the option table. A null valueName decides that the parser treats the option as a
// switch; its take function is then called with an empty value. A take function either stores the
// value and returns nothing, or returns the message for the user.
struct OptionEntry
{
    const char* shortName;   // "" when the option has none
    const char* longName;    // every option has one: the parser reports it by it
    const char* valueName;   // nullptr for a switch
    const char* description; // its later lines are indented below the first
    ValueError (*take)(CliOptions& options, const wxString& value);
};

// The member is a template argument, not a parameter, so each flag gets a plain function that fits
// the table's take pointer.
template <bool CliOptions::*flag> ValueError SetFlag(CliOptions& options, const wxString&)
{
    options.*flag = true;
    return {};
}

// There is one action, so the last such option wins: "--help --version" shows the version.
template <Action action> ValueError SetAction(CliOptions& options, const wxString&)
{
    options.action = action;
    return {};
}

ValueError TakeProfileName(CliOptions& options, const wxString& value)
{
    // Kept apart from the name because an empty name still counts as given when --profile and
    // --profile-file are checked against each other.
    options.profileNamed = true;
    options.profileName = value;
    return {};
}

ValueError TakeProfileFile(CliOptions& options, const wxString& value)
{
    // An empty path has to be refused here: in the options it stands for "no --profile-file", so
    // it would pass unnoticed.
    if (value.empty())
        return wxString("--profile-file needs a path");
    options.profileFile = value;
    return {};
}

ValueError TakePrefix(CliOptions& options, const wxString& value)
{
    wxString custom;
    if (value == "none") {
        options.prefixMode = PrefixMode::None;
    } else if (value == "filename") {
        options.prefixMode = PrefixMode::FileName;
    } else if (value == "date") {
        options.prefixMode = PrefixMode::Date;
    } else if (value == "recdate") {
        // The match also cuts the rest into custom: "custom=Live_" leaves "Live_". A bare
        // "custom=" is accepted and leaves an empty prefix.
        options.prefixMode = PrefixMode::RecordingDate;
    } else if (value.StartsWith("custom=", &custom)) {
        options.prefixMode = PrefixMode::Custom;
        options.customPrefix = custom;
    } else {
        return "unknown prefix '" + value + "' (none, filename, date, recdate or custom=TEXT)";
    }
    return {};
}

ValueError TakeEngine(CliOptions& options, const wxString& value)
{
    if (value == "builtin")
        options.engine = Engine::Builtin;
    else if (value == "sox")
        options.engine = Engine::Sox;
    else
        return "unknown engine '" + value + "' (builtin or sox)";
    return {};
}

ValueError TakeFormat(CliOptions& options, const wxString& value)
{
    if (value == "wav")
        options.stemFormat = StemFormat::Wav;
    else if (value == "flac")
        options.stemFormat = StemFormat::Flac;
    else
        return "unknown format '" + value + "' (wav or flac)";
    return {};
}

ValueError TakeFlacLevel(CliOptions& options, const wxString& value)
{
    long level = -1;
    // The conversion has to use up the whole text, so "5x" and an empty value are refused like a
    // level out of range. The range is checked on the long, before it is narrowed to int.
    if (!value.ToLong(&level) || level < kLowestFlacLevel || level > kHighestFlacLevel)
        return wxString::Format("--flac-level takes a level from %d to %d, not '%s'",
                                kLowestFlacLevel, kHighestFlacLevel, value);
    options.flacLevel = static_cast<int>(level);
    // Giving the default level by hand looks the same as not giving one, so the combination check
    // needs this flag to tell them apart.
    options.flacLevelGiven = true;
    return {};
}

ValueError TakeThreads(CliOptions& options, const wxString& value)
{
    long threads = 0;
    // Zero is refused because the options use it for the engine's own choice, and the combination
    // check takes any number above it as a given --threads.
    if (!value.ToLong(&threads) || threads < 1 || threads > kMostThreads)
        return wxString::Format("--threads takes a number from 1 to %d, not '%s'", kMostThreads,
                                value);
    options.threads = static_cast<int>(threads);
    return {};
}

ValueError TakeOutputDirectory(CliOptions& options, const wxString& value)
{
    // An empty folder would mean "beside each recording" in the options, not an error.
    if (value.empty())
        return wxString("--output-dir needs a folder");
    options.outputDirectory = value;
    return {};
}

ValueError TakeExisting(CliOptions& options, const wxString& value)
{
    if (value == "replace")
        options.existing = ExistingStems::Replace;
    else if (value == "keep")
        options.existing = ExistingStems::Keep;
    else if (value == "refuse")
        options.existing = ExistingStems::Refuse;
    else
        return "unknown choice '" + value + "' for --existing (replace, keep or refuse)";
    return {};
}

// A time, or a marker by name or number, so anything but nothing.
ValueError TakeFrom(CliOptions& options, const wxString& value)
{
    if (value.empty())
        return wxString("--from needs a time or a marker");
    options.trim.from = value;
    return {};
}

ValueError TakeTo(CliOptions& options, const wxString& value)
{
    if (value.empty())
        return wxString("--to needs a time or a marker");
    options.trim.to = value;
    return {};
}

// Every option: the parser learns them from here and --help lists them in
// this order.
const OptionEntry kOptions[] = {
    {"", "profile", "NAME",
     "a profile of the Profiles folder beside the program\n"
     "(without one: the first, as in the window)",
     TakeProfileName},
    {"", "profile-file", "PATH", "a profile file anywhere", TakeProfileFile},
    {"", "prefix", "MODE",
     "none (default), filename, date (today's), recdate (the\n"
     "recording's own: its bext date, else the first part's\n"
     "modification time) or custom=TEXT",
     TakePrefix},
    {"", "engine", "ENGINE",
     "builtin (default): reads each set once and writes every\n"
     "output directly, mixes computed as SoX computes them\n"
     "sox: the window's SoX runs, one per part and entry",
     TakeEngine},
    {"", "output-dir", "DIR",
     "write the outputs into DIR (made when missing) instead\n"
     "of beside each recording; a folder per set there when\n"
     "the outputs of two sets would share a name",
     TakeOutputDirectory},
    {"", "format", "FORMAT",
     "wav (default) or flac: the stems' file type; FLAC\n"
     "holds integer samples of up to 24 bits (32-bit ones\n"
     "whose lowest byte is zero become 24-bit) and needs the\n"
     "builtin engine, with entries that only pick channels",
     TakeFormat},
    {"", "flac-level", "N", "0 (fastest) to 8 (smallest) FLAC compression; default 5",
     TakeFlacLevel},
    {"", "threads", "N",
     "threads of the builtin engine, which read, gather and\n"
     "write in turn (1 to 16); default one per core, up to four",
     TakeThreads},
    {"", "dry-run", nullptr, "check everything and show what would be written",
     SetFlag<&CliOptions::dryRun>},
    {"", "skip-silent", nullptr,
     "leave out the entries whose channels are all silent\n"
     "(no sample above -90 dBFS); each set is read once more\n"
     "before the split to find them",
     SetFlag<&CliOptions::skipSilent>},
    {"", "existing", "WHAT",
     "what becomes of stems an earlier run left: replace\n"
     "(default) writes them anew; keep leaves each complete\n"
     "one (same format and length) as it is and writes the\n"
     "rest, which resumes a stopped run; refuse writes nothing\n"
     "while any is there",
     TakeExisting},
    {"", "from", "WHERE",
     "start every stem here: a time (1:02:03.5, 95s, 12.5),\n"
     "a marker's name, or #N for the Nth marker",
     TakeFrom},
    {"", "to", "WHERE", "end every stem here (not included), as --from", TakeTo},
    {"", "report", nullptr,
     "print each channel's track name, peak and RMS level,\n"
     "clipped samples and silence, and the profile's entries\n"
     "that take silent channels only; writes nothing unless\n"
     "--skip-silent asks for the split too",
     SetFlag<&CliOptions::report>},
    {"", "make-profile", nullptr,
     "print a profile of the one set FILE names: a mono entry\n"
     "per channel, named by its track name; with --report,\n"
     "silent channels are commented out",
     SetAction<Action::MakeProfile>},
    {"q", "quiet", nullptr, "say nothing unless a set fails or is refused",
     SetFlag<&CliOptions::quiet>},
    {"", "list-profiles", nullptr, "list the profiles and exit", SetAction<Action::ListProfiles>},
    {"h", "help", nullptr, "show this help and exit", SetAction<Action::Help>},
    {"", "version", nullptr, "show the version and exit", SetAction<Action::Version>},
};

const char* const kSynopsis =
    "Usage: drelmark-cli [OPTION]... FILE.wav...\n"
    "Splits multi-channel WAV recordings into one WAV file per profile entry,\n"
    "written beside the recording. Each FILE names a recording set: a single\n"
    "file, or any part of a numbered set (Gig_1.wav or Gig_01.wav, Gig_02.wav,\n"
    "...); a folder names every set in it and in its session folders of\n"
    "numbered chunks (00000001.WAV, ...) down to four folders below it.\n"
    "Each set is processed once.\n";

const char* const kEpilogue =
    "A value follows its option or is joined to it by '=': --prefix=date.\n"
    "'--' ends the options: every later argument is a FILE, even one that\n"
    "starts with '-'.\n"
    "\n"
    "Exit status: 0 when every output was written, 1 when any failed, 2 for a\n"
    "usage error or refused input, in which case nothing was written.\n";

// Teaches the parser the table. Adding a row there is enough for the parser and the help text to
// know the option.
void Describe(wxCmdLineParser& parser)
{
    // On Windows the parser also takes '/' as the start of an option by default; with this a path
    // such as /gigs/a.wav stays a FILE everywhere.
    parser.SetSwitchChars("-");
    parser.EnableLongOptions();
    for (const OptionEntry& entry : kOptions) {
        // With a separator required, "--prefix.date" is an error instead of
        // the value ".date".
        if (entry.valueName)
            parser.AddOption(entry.shortName, entry.longName, entry.description,
                             wxCMD_LINE_VAL_STRING, wxCMD_LINE_NEEDS_SEPARATOR);
        else
            parser.AddSwitch(entry.shortName, entry.longName, entry.description);
    }
    // The parser accepts a command line without a FILE, because --help, --version and
    // --list-profiles need none. Whether one is missing is decided once the action is known.
    parser.AddParam("FILE.wav", wxCMD_LINE_VAL_STRING,
                    wxCMD_LINE_PARAM_OPTIONAL | wxCMD_LINE_PARAM_MULTIPLE);
}

// Hands the arguments over one by one, so none is split or converted again.
void SetArguments(wxCmdLineParser& parser, const wxArrayString& arguments)
{
    // The buffers own the characters that the pointers refer to, so they have to outlive the call
    // at the end. The pointers are gathered in a second pass, when the vector no longer grows and
    // moves its buffers.
    std::vector<wxWCharBuffer> texts;
    for (const wxString& argument : arguments)
        texts.push_back(argument.wc_str());
    std::vector<wxChar*> pointers;
    for (wxWCharBuffer& text : texts)
        pointers.push_back(text.data());
    parser.SetCmdLine(static_cast<int>(pointers.size()), pointers.data());
}

// Tells whether the argument after this one is its value, which the scans below must not judge as
// an argument of its own. Only the bare spelling counts: "--prefix" takes the next argument, while
// "--prefix=date" already holds its value.
bool TakesNextArgument(const wxString& argument)
{
    return std::any_of(std::begin(kOptions), std::end(kOptions), [&](const OptionEntry& entry) {
        return entry.valueName &&
               (argument == wxString("--") + entry.longName ||
                (entry.shortName[0] && argument == wxString("-") + entry.shortName));
    });
}

bool IsLongNameCharacter(wxUniChar character)
{
    // The hyphen is in the list, so "---x" passes the scan below and is left to the parser.
    return wxIsalnum(character) || character == '_' || character == '?' || character == '-';
}

// Where the parser expects an option, an argument that starts like a long
// one without a name ("--=x", "--.wav") makes it read before the name, so
// such an argument is refused before it gets there.
std::optional<wxString> NamelessLongOption(const wxArrayString& arguments)
{
    // The scan starts at 1 because the program's name comes first.
    for (size_t i = 1; i < arguments.size(); ++i) {
        const wxString& argument = arguments[i];
        // Whatever follows is a FILE, where a start such as "--=" has no special meaning.
        if (argument == "--")
            break;
        if (TakesNextArgument(argument))
            ++i;
        else if (argument.length() > 2 && argument.StartsWith("--") &&
                 !IsLongNameCharacter(argument[2]))
            return "unknown option " + argument;
    }
    return {};
}

// An empty FILE would be taken for the current folder, so it is refused by
// its position (an unset variable in a script, say).
std::optional<wxString> EmptyFileArgument(const wxArrayString& arguments)
{
    // After "--" an argument that looks like an option is a FILE and no longer swallows the next
    // one. For the arguments "--", "--prefix" and "", the empty one is therefore found, at
    // position 3.
    bool optionsEnded = false;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const wxString& argument = arguments[i];
        if (!optionsEnded && argument == "--")
            optionsEnded = true;
        else if (!optionsEnded && TakesNextArgument(argument))
            ++i;
        else if (argument.empty())
            return EmptyArgument(static_cast<int>(i)).message;
    }
    return {};
}

// Keeps what the parser would print, so that its messages reach the user in
// the program's own form and never on their own.
class HeldMessages : public wxMessageOutput
{
public:
    // Takes the place of the global message output for as long as the object lives, and puts the
    // former one back at the end. A copy would put it back a second time, so copying is ruled out.
    HeldMessages() : previous(wxMessageOutput::Set(this)) {}
    ~HeldMessages() override { wxMessageOutput::Set(previous); }
    HeldMessages(const HeldMessages&) = delete;
    HeldMessages& operator=(const HeldMessages&) = delete;

    // Appends, so that a message printed in several pieces stays whole.
    void Output(const wxString& text) override { held += text; }
    const wxString& Text() const { return held; }

private:
    wxMessageOutput* previous;
    wxString held;
};

// The parser's own message when the arguments do not fit the table.
std::optional<wxString> SyntaxError(wxCmdLineParser& parser)
{
    // Has to exist before the parser runs, or its message would go straight to the user.
    HeldMessages messages;
    // The false argument keeps the usage text out of the message; a result of 0 means that the
    // arguments fit.
    if (parser.Parse(false) == 0)
        return std::nullopt;
    wxString message = messages.Text();
    // Cuts the line end the message carries, as the text is returned for the caller to place.
    return message.Trim();
}

// The name has to be in the table, since the search result is used without a check. The names
// passed in come from the parser, which got them from the same table.
const OptionEntry& EntryNamed(const wxString& longName)
{
    return *std::find_if(std::begin(kOptions), std::end(kOptions),
                         [&](const OptionEntry& entry) { return longName == entry.longName; });
}

// What no single option can tell.
ParsedOptions CheckCombination(CliOptions options)
{
    // Runs on the final values, after later options have replaced earlier ones: "--engine sox
    // --engine builtin --threads 2" is accepted.
    if (options.profileNamed && !options.profileFile.empty())
        return ArgumentError{"give either --profile or --profile-file, not both"};
    if (options.flacLevelGiven && options.stemFormat != StemFormat::Flac)
        return ArgumentError{"--flac-level needs --format flac"};
    if (options.threads > 0 && options.engine == Engine::Sox)
        return ArgumentError{"--threads needs the builtin engine: SoX's runs go one at a time"};
    if (options.stemFormat == StemFormat::Flac && options.engine == Engine::Sox)
        return ArgumentError{"--format flac needs the builtin engine: SoX's runs write WAV"};
    if (options.trim.Given() && options.engine == Engine::Sox)
        return ArgumentError{"--from and --to need the builtin engine: SoX's runs carry no "
                             "markers or time reference to move"};
    if (options.action == Action::MakeProfile && options.skipSilent)
        return ArgumentError{"--make-profile takes --report, not --skip-silent, to leave out "
                             "silent channels"};
    // A report alone must not write stems, so it gets its own action. With --skip-silent the
    // action stays Split and the report flag asks for the figures as well. Actions such as
    // --list-profiles are left as they are.
    if (options.action == Action::Split && options.report && !options.skipSilent)
        options.action = Action::Report;
    const bool readsFiles = options.action == Action::Split || options.action == Action::Report ||
                            options.action == Action::MakeProfile;
    if (readsFiles && options.files.empty())
        return ArgumentError{"no FILE given"};
    return options;
}

// Gives the left column of the help, such as "-q, --quiet" or "--prefix MODE". The width is
// measured on this text too, so both passes of the help text see the same names.
wxString Names(const OptionEntry& entry)
{
    wxString names = entry.shortName[0] ? wxString("-") + entry.shortName + ", " : wxString();
    names += wxString("--") + entry.longName;
    if (entry.valueName)
        names += wxString(" ") + entry.valueName;
    return names;
}
} // namespace

ParsedOptions ParseOptions(const wxArrayString& arguments)
{
    // Both scans have to come before the parser: the first keeps out arguments it would misread,
    // the second finds empty ones while their position is still known.
    if (const std::optional<wxString> error = NamelessLongOption(arguments))
        return ArgumentError{*error};
    if (const std::optional<wxString> error = EmptyFileArgument(arguments))
        return ArgumentError{*error};
    wxCmdLineParser parser;
    Describe(parser);
    SetArguments(parser, arguments);
    if (const std::optional<wxString> error = SyntaxError(parser))
        return ArgumentError{*error};

    // In the order given, so that a later option overrides an earlier one.
    CliOptions options;
    for (const wxCmdLineArg& argument : parser.GetArguments()) {
        // FILE arguments may stand between options; they are gathered in the order given.
        if (argument.GetKind() == wxCMD_LINE_PARAM) {
            options.files.Add(argument.GetStrVal());
            continue;
        }
        const wxString value =
            argument.GetKind() == wxCMD_LINE_OPTION ? argument.GetStrVal() : wxString();
        // The first value that is refused ends the loop, and the options gathered so far are
        // dropped.
        if (const ValueError error = EntryNamed(argument.GetLongName()).take(options, value))
            return ArgumentError{*error};
    }
    return CheckCombination(options);
}

// Lays the table out in two columns, measuring the names in one pass and writing the lines in a
// second.
wxString HelpText()
{
    size_t width = 0;
    for (const OptionEntry& entry : kOptions)
        width = std::max(width, Names(entry).length());
    // Two blanks of margin, the widest name and a gap of two. The widest is "--profile-file PATH"
    // with 19 characters, so later description lines start after 23 blanks.
    const wxString indent(' ', 2 + width + 2);
    wxString list;
    for (const OptionEntry& entry : kOptions) {
        wxString names = Names(entry);
        // The width is the longest name's, so this difference cannot fall below zero.
        names.Pad(width - names.length());
        wxString description = entry.description;
        description.Replace("\n", "\n" + indent);
        list += "  " + names + "  " + description + "\n";
    }
    // The brackets make the middle part a wxString first; without them two plain character
    // pointers would be added, which does not compile.
    return kSynopsis + ("\n" + list + "\n") + kEpilogue;
}
