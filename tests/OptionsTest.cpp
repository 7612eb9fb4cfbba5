/*
 * Checks how command-line arguments become options, and what the help text looks like. Two tables
 * drive the parsing tests: accepted command lines are paired with the changes they make to default
 * options, refused ones with the exact message. Both tests prepend a program name, parse while the
 * toolkit's message output is captured, and require that nothing was printed. Accepted options are
 * compared as text, so a mismatch can be read line by line.
 */
#include "cli/Options.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <wx/msgout.h>
#include <wx/tokenzr.h>

#include <functional>
#include <vector>

namespace {
// Reads the literals as UTF-8 rather than in the locale's encoding, so names such as "日本の 録音.wav"
// are the same text on both sides of a comparison.
wxArrayString Strings(const std::vector<const char*>& texts)
{
    wxArrayString strings;
    for (const char* text : texts)
        strings.Add(wxString::FromUTF8(text));
    return strings;
}

// Puts a program name at index 0, as in argv. The first real argument is therefore number 1, which
// is how the refusal messages count: in {"--profile", "Band", ""} the empty text is argument 3.
wxArrayString Arguments(const std::vector<const char*>& afterName)
{
    wxArrayString arguments = Strings(afterName);
    arguments.Insert("drelmark-cli", 0);
    return arguments;
}

// Every field on a line of its own, so that a failure shows which differs.
wxString Described(const CliOptions& options)
{
    // Indexed by the numeric value of the action, so the order here must follow the order of the
    // Action enumerators. A new enumerator without a text here would read past the end of the
    // array.
    const char* const actions[] = {"split",   "list profiles", "help",
                                   "version", "report",        "make profile"};
    // Follows the order of the PrefixMode enumerators in the same way; the recording date comes
    // last, after custom.
    const char* const prefixes[] = {"none", "filename", "date", "custom", "recdate"};
    wxString text;
    text << "action: " << actions[static_cast<int>(options.action)] << "\n";
    // The quotes keep an empty name that was given ('') apart from no name at all (none). The
    // explicit wxString gives both branches of the conditional the same type.
    text << "profile: "
         << (options.profileNamed ? "'" + options.profileName + "'" : wxString("none")) << "\n";
    text << "profile file: '" << options.profileFile << "'\n";
    // The custom text is printed whatever the mode, so a text left behind by another prefix mode
    // shows up as a difference.
    text << "prefix: " << prefixes[static_cast<int>(options.prefixMode)] << " '"
         << options.customPrefix << "'\n";
    text << "engine: " << (options.engine == Engine::Sox ? "sox" : "builtin") << "\n";
    // The level is printed for WAV as well, and " given" marks one that was typed. Level 0 chosen
    // by the user reads "flac level 0 given".
    text << "format: " << (options.stemFormat == StemFormat::Flac ? "flac" : "wav") << " level "
         << options.flacLevel << (options.flacLevelGiven ? " given" : "") << "\n";
    text << "dry run: " << (options.dryRun ? "yes" : "no") << "\n";
    text << "quiet: " << (options.quiet ? "yes" : "no") << "\n";
    text << "report: " << (options.report ? "yes" : "no") << "\n";
    text << "skip silent: " << (options.skipSilent ? "yes" : "no") << "\n";
    // Another table that relies on enumerator order: ExistingStems::Keep must have the value 1 to
    // print "keep".
    const char* const existing[] = {"replace", "keep", "refuse"};
    text << "existing: " << existing[static_cast<int>(options.existing)] << "\n";
    text << "from: '" << options.trim.from << "' to: '" << options.trim.to << "'\n";
    // One line per file, in the order held, so a changed order fails just as a missing file does.
    // With no files nothing is added.
    for (const wxString& file : options.files)
        text << "file: '" << file << "'\n";
    return text;
}

// Stands in for the toolkit's message output: parsing must print nothing
// of its own.
class PrintedMessages : public wxMessageOutput
{
public:
    // Set returns the output that was active before, which is kept for the destructor. From here
    // on, messages sent through wxMessageOutput are collected instead of shown.
    PrintedMessages() : previous(wxMessageOutput::Set(this)) {}
    // Puts the earlier output back before this object goes away; otherwise the toolkit would keep
    // a pointer to a destroyed object. Nested instances have to end in reverse order, which local
    // variables do by themselves.
    ~PrintedMessages() override { wxMessageOutput::Set(previous); }
    // A copy would restore the earlier output a second time when destroyed, while the original
    // might still be collecting.
    PrintedMessages(const PrintedMessages&) = delete;
    PrintedMessages& operator=(const PrintedMessages&) = delete;

    // Appends, so several messages from one parse are all kept and a later one cannot hide an
    // earlier one.
    void Output(const wxString& text) override { printed += text; }
    const wxString& Text() const { return printed; }

private:
    // Not owned: it is only handed back to Set, never deleted here.
    wxMessageOutput* previous;
    wxString printed;
};

struct AcceptedCase
{
    const char* name;
    std::vector<const char*> arguments;      // after the program's name
    // Only the differences from a default CliOptions are written. An option set to its default
    // value, such as --prefix=none, therefore needs no line in the case.
    std::function<void(CliOptions&)> expect; // turns the defaults into the expected options
};

// GoogleTest finds this overload through the argument's type and uses it to print a parameter. The
// label is enough, since the vector and the function would say little in a failure message.
void PrintTo(const AcceptedCase& c, std::ostream* out)
{
    *out << c.name;
}

const AcceptedCase kAccepted[] = {
    {"a file alone", {"Gig.wav"}, [](CliOptions& o) { o.files = Strings({"Gig.wav"}); }},
    {"every option with its value after it",
     {"--profile", "Band", "--prefix", "filename", "--engine", "sox", "--dry-run", "--quiet",
      "Gig_1.wav", "Show.wav"},
     [](CliOptions& o) {
         o.profileNamed = true;
         o.profileName = "Band";
         o.prefixMode = PrefixMode::FileName;
         o.engine = Engine::Sox;
         o.dryRun = true;
         o.quiet = true;
         o.files = Strings({"Gig_1.wav", "Show.wav"});
     }},
    {"values joined by an equals sign",
     {"--profile=Band 16ch", "--prefix=date", "--engine=sox", "Gig.wav"},
     [](CliOptions& o) {
         // Only the equals sign ends the option's name, so the blank in "Band 16ch" stays in the
         // value.
         o.profileNamed = true;
         o.profileName = "Band 16ch";
         o.prefixMode = PrefixMode::Date;
         o.engine = Engine::Sox;
         o.files = Strings({"Gig.wav"});
     }},
    {"the recording's own date",
     {"--prefix", "recdate", "Gig.wav"},
     [](CliOptions& o) {
         o.prefixMode = PrefixMode::RecordingDate;
         o.files = Strings({"Gig.wav"});
     }},
    {"custom prefix with a blank and an equals sign",
     {"--prefix=custom=My Show", "Gig.wav"},
     [](CliOptions& o) {
         // Two equals signs with different jobs: the first parts --prefix from its value, the
         // second parts custom from its text. The blank belongs to the text.
         o.prefixMode = PrefixMode::Custom;
         o.customPrefix = "My Show";
         o.files = Strings({"Gig.wav"});
     }},
    {"empty custom prefix",
     {"--prefix", "custom=", "Gig.wav"},
     [](CliOptions& o) {
         // The text stays at its default, but the mode still changes. The equals sign is what
         // counts: "custom" without it is among the refused cases.
         o.prefixMode = PrefixMode::Custom;
         o.files = Strings({"Gig.wav"});
     }},
    {"value that looks like an option",
     {"--profile", "--quiet", "Gig.wav"},
     [](CliOptions& o) {
         // An option that needs a value takes the next argument whatever it looks like, so --quiet
         // becomes the profile's name and quiet stays off.
         o.profileNamed = true;
         o.profileName = "--quiet";
         o.files = Strings({"Gig.wav"});
     }},
    {"profile file that starts with a dash",
     {"--profile-file", "-rig.txt", "Gig.wav"},
     [](CliOptions& o) {
         o.profileFile = "-rig.txt";
         o.files = Strings({"Gig.wav"});
     }},
    {"profile file with blanks and accents",
     {"--profile-file=/rigs/Bühne 2.txt", "Gig.wav"},
     [](CliOptions& o) {
         o.profileFile = wxString::FromUTF8("/rigs/Bühne 2.txt");
         o.files = Strings({"Gig.wav"});
     }},
    {"double dash ends the options",
     {"-q", "--", "--weird.wav", "-q"},
     [](CliOptions& o) {
         // Quiet comes from the first -q. The second one stands after the double dash and is a
         // file name like any other.
         o.quiet = true;
         o.files = Strings({"--weird.wav", "-q"});
     }},
    {"names the parser cannot read after the double dash",
     {"--", "--.wav", "--=x.wav"},
     [](CliOptions& o) {
         // Without the double dash before it, "--.wav" is refused as an unknown option. These
         // names must get past the toolkit's parser without being read as options.
         o.files = Strings({"--.wav", "--=x.wav"});
     }},
    {"value that starts like an option without a name",
     {"--profile-file", "--=rig.txt", "Gig.wav"},
     [](CliOptions& o) {
         // A check for arguments that start with "--=" has to know which of them are values: here
         // the text follows --profile-file and is kept, while on its own it is refused.
         o.profileFile = "--=rig.txt";
         o.files = Strings({"Gig.wav"});
     }},
    {"short quiet",
     {"-q", "Gig.wav"},
     [](CliOptions& o) {
         o.quiet = true;
         o.files = Strings({"Gig.wav"});
     }},
    {"short switches together",
     {"-qh"},
     [](CliOptions& o) {
         // The bundle -qh means -q -h. Help is the action, so the missing file is no error.
         o.quiet = true;
         o.action = Action::Help;
     }},
    {"a lone dash is a file", {"-"}, [](CliOptions& o) { o.files = Strings({"-"}); }},
    {"an empty value of an option is that option's to judge",
     {"--profile", "", "Gig.wav"},
     [](CliOptions& o) {
         // An empty argument is refused when it stands for a file, but this one is the value of
         // --profile. The check for empty files must pass over it.
         o.profileNamed = true;
         o.files = Strings({"Gig.wav"});
     }},
    {"file names with blanks and other scripts",
     {"Grüße Welt.wav", "日本の 録音.wav", "🎸 take_1.wav"},
     [](CliOptions& o) {
         o.files = Strings({"Grüße Welt.wav", "日本の 録音.wav", "🎸 take_1.wav"});
     }},
    {"options among the files",
     {"Gig.wav", "--dry-run", "Show.wav"},
     [](CliOptions& o) {
         o.dryRun = true;
         o.files = Strings({"Gig.wav", "Show.wav"});
     }},
    {"the later value counts",
     {"--engine", "sox", "--engine", "builtin", "--prefix", "date", "--prefix=none", "--profile",
      "A", "--profile", "B", "Gig.wav"},
     [](CliOptions& o) {
         // Engine and prefix end at their defaults again, so just the profile differs: B replaces
         // A.
         o.profileNamed = true;
         o.profileName = "B";
         o.files = Strings({"Gig.wav"});
     }},
    {"empty profile name is still a choice",
     {"--profile=", "Gig.wav"},
     [](CliOptions& o) {
         // profileNamed records that the option was given, which an empty name alone could not
         // tell.
         o.profileNamed = true;
         o.files = Strings({"Gig.wav"});
     }},
    {"FLAC at a level of choice",
     {"--format", "flac", "--flac-level=0", "Gig.wav"},
     [](CliOptions& o) {
         // Zero is the lowest level allowed, not a sign for "unset"; flacLevelGiven carries that
         // separately.
         o.stemFormat = StemFormat::Flac;
         o.flacLevel = 0;
         o.flacLevelGiven = true;
         o.files = Strings({"Gig.wav"});
     }},
    {"FLAC at the default level",
     {"--format=flac", "Gig.wav"},
     [](CliOptions& o) {
         // flacLevelGiven stays false, so the text compared has no " given" after the level.
         o.stemFormat = StemFormat::Flac;
         o.files = Strings({"Gig.wav"});
     }},
    {"threads of the builtin engine",
     {"--threads", "1", "Gig.wav"},
     [](CliOptions& o) {
         o.threads = 1;
         o.files = Strings({"Gig.wav"});
     }},
    {"WAV named",
     {"--format", "flac", "--format", "wav", "Gig.wav"},
     [](CliOptions& o) { o.files = Strings({"Gig.wav"}); }},
    {"help needs no file", {"--help"}, [](CliOptions& o) { o.action = Action::Help; }},
    {"short help", {"-h"}, [](CliOptions& o) { o.action = Action::Help; }},
    {"version", {"--version"}, [](CliOptions& o) { o.action = Action::Version; }},
    {"list profiles", {"--list-profiles"}, [](CliOptions& o) { o.action = Action::ListProfiles; }},
    {"the later action counts",
     {"--help", "--version"},
     [](CliOptions& o) { o.action = Action::Version; }},
    {"a report alone writes nothing",
     {"--report", "Gig.wav"},
     [](CliOptions& o) {
         // --report sets both the flag and the action. The next cases show that the flag can stay
         // while the action becomes another one.
         o.action = Action::Report;
         o.report = true;
         o.files = Strings({"Gig.wav"});
     }},
    {"a report with skipping silent entries splits",
     {"--report", "--skip-silent", "Gig.wav"},
     [](CliOptions& o) {
         // With --skip-silent the action stays at its default and the report flag is kept, so the
         // order of deciding matters: the action depends on both options together.
         o.report = true;
         o.skipSilent = true;
         o.files = Strings({"Gig.wav"});
     }},
    {"skipping silent entries splits",
     {"--skip-silent", "Gig.wav"},
     [](CliOptions& o) {
         o.skipSilent = true;
         o.files = Strings({"Gig.wav"});
     }},
    {"earlier stems kept, the later choice counting",
     {"--existing", "refuse", "--existing=keep", "Gig.wav"},
     [](CliOptions& o) {
         o.existing = ExistingStems::Keep;
         o.files = Strings({"Gig.wav"});
     }},
    {"a span by time and by a marker that starts like an option's value",
     {"--from", "1:02:03.5", "--to=#3", "Gig.wav"},
     [](CliOptions& o) {
         // Both ends are kept as typed. Parsing does not turn "1:02:03.5" into seconds or look up
         // the marker.
         o.trim.from = "1:02:03.5";
         o.trim.to = "#3";
         o.files = Strings({"Gig.wav"});
     }},
    {"make a profile",
     {"--make-profile", "Gig.wav"},
     [](CliOptions& o) {
         o.action = Action::MakeProfile;
         o.files = Strings({"Gig.wav"});
     }},
    {"make a profile without the silent channels",
     {"--report", "--make-profile", "Gig.wav"},
     [](CliOptions& o) {
         // Here the report flag goes along with making a profile and does not replace it, although
         // --report comes first.
         o.action = Action::MakeProfile;
         o.report = true;
         o.files = Strings({"Gig.wav"});
     }},
    {"help after a report",
     {"--report", "--help"},
     [](CliOptions& o) {
         // Help wins over the report and needs no file, while --report alone without one is
         // refused.
         o.action = Action::Help;
         o.report = true;
     }},
};

class AcceptedOptionsTest : public testing::TestWithParam<AcceptedCase>
{
};

TEST_P(AcceptedOptionsTest, GivesTheOptions)
{
    const AcceptedCase& c = GetParam();
    CliOptions expected;
    // The case's function starts from a default object, so changing a default in CliOptions moves
    // the expected options of all cases with it.
    c.expect(expected);

    // Must be in place before ParseOptions runs, or messages printed during parsing would go to
    // the real output unseen by the check below.
    PrintedMessages printed;
    const ParsedOptions parsed = ParseOptions(Arguments(c.arguments));
    const auto* options = std::get_if<CliOptions>(&parsed);
    // The streamed message is evaluated only when the assertion fails. That makes std::get valid
    // here: without a CliOptions inside, the result holds the error.
    ASSERT_NE(options, nullptr) << std::get<ArgumentError>(parsed).message;
    EXPECT_EQ(Described(*options), Described(expected));
    EXPECT_EQ(printed.Text(), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, AcceptedOptionsTest, testing::ValuesIn(kAccepted),
                         [](const testing::TestParamInfo<AcceptedCase>& test) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, while the labels have blanks and hyphens, so they go through
                             // CaseName.
                             return CaseName(test.param.name);
                         });

struct RefusedCase
{
    const char* name;
    // What comes before an argument decides how it is read: in {"--profile", "--", "--=x"} the
    // double dash is the profile's name, so options have not ended and --=x is refused.
    std::vector<const char*> arguments; // after the program's name
    // Compared whole, so the wording is part of the check. Numeric limits are tried just outside
    // their range: 9 and -1 for levels from 0 to 8, and 0 for threads from 1 to 16.
    const char* message;
};

void PrintTo(const RefusedCase& c, std::ostream* out)
{
    *out << c.name;
}

// The messages that start with a capital come from the toolkit's parser.
const RefusedCase kRefused[] = {
    {"nothing", {}, "no FILE given"},
    {"options but no file", {"--quiet", "--engine", "sox"}, "no FILE given"},
    {"double dash alone", {"--"}, "no FILE given"},
    {"unknown option", {"--fast", "Gig.wav"}, "Unknown long option 'fast'"},
    {"unknown short option", {"-x", "Gig.wav"}, "Unknown option 'x'"},
    {"unknown among short switches", {"-qx", "Gig.wav"}, "Unknown option 'x'"},
    {"option without a name", {"--=x", "Gig.wav"}, "unknown option --=x"},
    {"file that starts with two dashes", {"--.wav"}, "unknown option --.wav"},
    {"option without a name after a value",
     {"--profile", "--", "--=x", "Gig.wav"},
     "unknown option --=x"},
    {"file that starts with a dash", {"-5.wav"}, "Unknown option '5'"},
    {"missing value", {"Gig.wav", "--profile"}, "Option 'profile' requires a value."},
    {"switch with a value",
     {"--quiet=yes", "Gig.wav"},
     "Unexpected characters following option 'quiet'."},
    {"value glued to the option",
     {"--prefix.date", "Gig.wav"},
     "Separator expected after the option 'prefix'."},
    {"both profile options",
     {"--profile", "Alpha", "--profile-file", "a.txt", "Gig.wav"},
     "give either --profile or --profile-file, not both"},
    {"unknown prefix",
     {"--prefix=time", "Gig.wav"},
     "unknown prefix 'time' (none, filename, date, recdate or custom=TEXT)"},
    {"custom prefix without its text",
     {"--prefix", "custom", "Gig.wav"},
     "unknown prefix 'custom' (none, filename, date, recdate or custom=TEXT)"},
    {"unknown engine", {"--engine", "fast", "Gig.wav"}, "unknown engine 'fast' (builtin or sox)"},
    {"empty profile file", {"--profile-file=", "Gig.wav"}, "--profile-file needs a path"},
    {"report without a file", {"--report"}, "no FILE given"},
    // An unset "$FILE" in a script: never the current folder.
    {"empty file", {"--profile", "Band", ""}, "argument 3 is empty: it names no file or folder"},
    {"empty file among others",
     {"Gig_1.wav", "", "Gig_2.wav"},
     "argument 2 is empty: it names no file or folder"},
    {"empty file after the options end",
     {"--", "-5.wav", ""},
     "argument 3 is empty: it names no file or folder"},
    {"empty file of a report", {"--report", ""}, "argument 2 is empty: it names no file or folder"},
    {"empty file of a profile made",
     {"--make-profile", ""},
     "argument 2 is empty: it names no file or folder"},
    {"profile made of no file", {"--make-profile", "--report"}, "no FILE given"},
    {"profile made skipping silent channels",
     {"--make-profile", "--skip-silent", "Gig.wav"},
     "--make-profile takes --report, not --skip-silent, to leave out silent channels"},
    {"unknown format", {"--format", "mp3", "Gig.wav"}, "unknown format 'mp3' (wav or flac)"},
    {"unknown choice for earlier stems",
     {"--existing", "skip", "Gig.wav"},
     "unknown choice 'skip' for --existing (replace, keep or refuse)"},
    {"an empty end", {"--to=", "Gig.wav"}, "--to needs a time or a marker"},
    {"a span with the SoX engine",
     {"--engine", "sox", "--to", "95s", "Gig.wav"},
     "--from and --to need the builtin engine: SoX's runs carry no markers or time reference to "
     "move"},
    {"FLAC level too high",
     {"--format", "flac", "--flac-level", "9", "Gig.wav"},
     "--flac-level takes a level from 0 to 8, not '9'"},
    {"FLAC level below the lowest",
     {"--format", "flac", "--flac-level=-1", "Gig.wav"},
     "--flac-level takes a level from 0 to 8, not '-1'"},
    {"FLAC level not a number",
     {"--format", "flac", "--flac-level", "best", "Gig.wav"},
     "--flac-level takes a level from 0 to 8, not 'best'"},
    {"FLAC level without FLAC",
     {"--flac-level", "3", "Gig.wav"},
     "--flac-level needs --format flac"},
    {"no threads", {"--threads=0", "Gig.wav"}, "--threads takes a number from 1 to 16, not '0'"},
    {"threads not a number",
     {"--threads", "many", "Gig.wav"},
     "--threads takes a number from 1 to 16, not 'many'"},
    {"threads of SoX",
     {"--engine", "sox", "--threads", "2", "Gig.wav"},
     "--threads needs the builtin engine: SoX's runs go one at a time"},
    {"FLAC through SoX",
     {"--engine", "sox", "--format", "flac", "Gig.wav"},
     "--format flac needs the builtin engine: SoX's runs write WAV"},
};

class RefusedOptionsTest : public testing::TestWithParam<RefusedCase>
{
};

TEST_P(RefusedOptionsTest, GivesTheMessage)
{
    const RefusedCase& c = GetParam();
    PrintedMessages printed;
    const ParsedOptions parsed = ParseOptions(Arguments(c.arguments));
    const auto* error = std::get_if<ArgumentError>(&parsed);
    // If a command line is accepted by mistake, the failure prints the options it gave. As above,
    // std::get runs only on that path.
    ASSERT_NE(error, nullptr) << Described(std::get<CliOptions>(parsed));
    EXPECT_EQ(error->message, c.message);
    // The message has to come back in the result alone. The toolkit's parser reports errors
    // through the message output by default, and this catches such text.
    EXPECT_EQ(printed.Text(), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedOptionsTest, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<RefusedCase>& test) {
                             return CaseName(test.param.name);
                         });

TEST(HelpTest, ListsTheOptionsInAlignedColumns)
{
    const wxString help = HelpText();
    EXPECT_TRUE(help.StartsWith("Usage: drelmark-cli [OPTION]... FILE.wav...\n")) << help;
    // The leading newline ties each part to the start of a line. Descriptions begin after 23
    // characters: two blanks, the 14 of "--profile NAME" and seven more blanks; continuation lines
    // are indented by the same 23.
    for (const char* part : {
             "\n  --profile NAME       a profile of the Profiles folder beside the program\n"
             "                       (without one: the first, as in the window)\n",
             "\n  --engine ENGINE      builtin (default): reads each set once and writes every\n"
             "                       output directly, mixes computed as SoX computes them\n"
             "                       sox: the window's SoX runs, one per part and entry\n",
             "\n  -q, --quiet          say nothing unless a set fails or is refused\n",
             "\n  --version            show the version and exit\n\n",
             "\nExit status: 0 when every output was written, 1 when any failed, 2 for a\n"
             "usage error or refused input, in which case nothing was written.\n",
         })
        EXPECT_NE(help.Find(part), wxNOT_FOUND) << part << "\nnot in\n" << help;
}

TEST(HelpTest, FitsAnEightyColumnTerminal)
{
    // With a delimiter of whitespace only, the tokenizer skips empty tokens. Blank lines are thus
    // not visited, which is harmless for a limit on length.
    wxStringTokenizer lines(HelpText(), "\n");
    while (lines.HasMoreTokens()) {
        const wxString line = lines.GetNextToken();
        // Counts characters without the newline, so a line of exactly 80 still passes.
        EXPECT_LE(line.length(), 80u) << line;
    }
}
} // namespace
