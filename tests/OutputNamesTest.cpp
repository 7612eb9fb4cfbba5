/*
 * Checks which names are accepted for output files, at two levels. The first two tests call the
 * Platform functions directly with tables of names: one tells whether a name stands for a single
 * visible file, the other gives the reason Windows could not hold it, or an empty text. The last
 * test sends names through a profile and a prefix to the whole program, under both engines, and
 * compares the files written or the refusal.
 */
#include "CliRunner.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

namespace {
TEST(PlainFileNameTest, TakesWhatNamesOneVisibleFile)
{
    const struct
    {
        // Some literals are split in two because a hex escape takes in every hex digit that
        // follows: without the break, the "e" after \x9F would become part of the escape.
        const char* name; // UTF-8
        // Dots and spaces are fine inside a name, as in "Gtr. 1", but not as its whole content or,
        // for a dot, at its end. The empty name passes although a lone space does not.
        bool plain;
    } cases[] = {
        {"Kick", true},
        {"Snare Top", true},
        {"  Snare Top", true}, // the window keeps white space before a name
        {"Gtr. 1", true},
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         true},
        {"\xF0\x9F\x8E\xB8 Lead", true},
        {"", true}, // a prefix or a name behind a prefix may be empty
        {"sub/Kick", false},
        {"..", false},
        {".", false},
        {"...", false},
        {". .", false},
        {" ", false},
        {"Kick.", false},
        {"Tab\there", false},
        {"Del\x7F", false},
        {"Next\xC2\x85Line", false}, // U+0085, a C1 control
        {"Csi\xC2\x9B", false},      // U+009B
        {"\xE2\x80\xAEkciK", false}, // U+202E, right-to-left override
        {"\xE2\x80\xAAKick", false}, // U+202A, left-to-right embedding
        {"\xE2\x81\xA6Kick", false}, // U+2066, left-to-right isolate
        {"Kick\xE2\x81\xA9", false}, // U+2069, pop directional isolate
        {"Kick\xE2\x80\x8F", true},  // U+200F, a mark that overrides nothing
        {"No\xC2\xA0"
         "Break",
         true}, // U+00A0
    };
    // FromUTF8 gives an empty string for bytes that are not valid UTF-8, and the empty name counts
    // as plain. A mistyped row expecting true would therefore pass without testing its name.
    for (const auto& c : cases)
        EXPECT_EQ(Platform::IsPlainFileName(wxString::FromUTF8(c.name)), c.plain) << c.name;
}

// Names Windows keeps for devices, or cannot store as they are spelt, and
// names it takes that merely look like them.
TEST(WindowsNameTest, TellsWhatWindowsCannotHold)
{
    const struct
    {
        // For devices, what counts is the part before the first dot, without regard to case or to
        // spaces at its end: "Nul.tar.gz" and "prn .wav" are both caught. The whole part must
        // match, so COM10 and CONSOLE pass.
        const char* name; // UTF-8
        // Empty where Windows takes the name. A device is spelt in capitals here however the name
        // spells it.
        const char* problem;
    } cases[] = {
        {"Kick.wav", ""},
        {"CON", "CON names a device on Windows"},
        {"con.wav", "CON names a device on Windows"},
        {"Nul.tar.gz", "NUL names a device on Windows"},
        {"AUX.wav", "AUX names a device on Windows"},
        {"prn .wav", "PRN names a device on Windows"},
        {"COM1", "COM1 names a device on Windows"},
        {"lpt9.wav", "LPT9 names a device on Windows"},
        {"COM\xC2\xB9.wav", "COM\xC2\xB9 names a device on Windows"},
        {"COM0.wav", ""},
        {"COM10.wav", ""},
        {"CONSOLE.wav", ""},
        {"Kick_CON.wav", ""},
        {"AUXILIARY.wav", ""},
        {"A<B.wav", "Windows does not take \"<\" in a file name"},
        {"A>B.wav", "Windows does not take \">\" in a file name"},
        {"C:Kick.wav", "Windows does not take \":\" in a file name"},
        {"Say \"hi\".wav", "Windows does not take \"\"\" in a file name"},
        {"A|B.wav", "Windows does not take \"|\" in a file name"},
        {"Why?.wav", "Windows does not take \"?\" in a file name"},
        {"All*.wav", "Windows does not take \"*\" in a file name"},
        {"a\\b.wav", "Windows does not take \"\\\" in a file name"},
        {"Tab\there.wav", "Windows does not take a control character in a file name"},
        {"Kick.", "Windows drops a dot or space at the end of a file name"},
        {"Kick ", "Windows drops a dot or space at the end of a file name"},
        {"\xE9\xBC\x93 \xF0\x9F\xA5\x81.wav", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Platform::WindowsNameProblem(wxString::FromUTF8(c.name)),
                  wxString::FromUTF8(c.problem))
            << c.name;
    }
}

// Names as a profile and a custom prefix give them, through the real
// command line: written under the name the README promises, or refused
// with nothing written.
class OutputNamesTest : public CliTest
{
};

TEST_F(OutputNamesTest, EachNameIsWrittenAsPromisedOrRefused)
{
    const struct
    {
        const char* name;
        // Each line gives a name and then its channels. White space around the name is dropped
        // before any check, so " . " is judged as "." and "  kick" as "kick".
        std::string profile;
        std::vector<const char*> prefix; // UTF-8
        // In the order FileNamesIn gives them, not the profile's: the first case lists Kick.wav
        // before Snare Top.wav, though its profile has them the other way round.
        std::vector<wxString> written;   // empty: refused
        // Looked for only in refused cases, as a part of the error text. A refused case needs one,
        // since an empty text is found in any output.
        const char* message;
    } cases[] = {
        {"white space around a name is dropped",
         "  Snare Top , 2\n\tKick,1\n",
         {},
         {"Kick.wav", "Snare Top.wav"},
         ""},
        {"a hidden name behind a prefix is visible",
         ".hat, 1\n",
         {"--prefix", "filename"},
         {"Gig_.hat.wav"},
         ""},
        {"no name behind a prefix", " , 1\n", {"--prefix", "custom=Live"}, {"Live_.wav"}, ""},
        {"a prefix that ends in a dot",
         "Kick, 1\n",
         {"--prefix", "custom=Take 3."},
         {"Take 3._Kick.wav"},
         ""},
        {"a prefix that is a dot",
         "Kick, 1\n",
         {"--prefix", "custom=."},
         {},
         "profile.txt:1: not a plain file name: ._Kick.wav"},
        {"a prefix with a C1 control",
         "Kick, 1\n",
         {"--prefix", "custom=A\xC2\x85"
                      "B"},
         {},
         "not a plain file name: A\xC2\x85"
         "B"},
        {"a prefix with a right-to-left override",
         "Kick, 1\n",
         {"--prefix", "custom=\xE2\x80\xAEvaw"},
         {},
         "not a plain file name: \xE2\x80\xAEvaw"},
        {"a name of white space and dots",
         "Kick, 1\n . , 2\n",
         {},
         {},
         "profile.txt:2: not a plain file name: ."},
        {"white space before a name that repeats another",
         "Kick, 1\n  kick, 2\n",
         {},
         {},
         "profile.txt:1 and profile.txt:2 both write Kick.wav"},
    };
    // The name is judged once it is put together: ".hat" passes as "Gig_.hat.wav", while the
    // prefix "." fails as "._Kick.wav". In the last case "Kick" and "kick" differ only in case and
    // still count as the same file.
    for (const auto& c : cases) {
        for (const char* engine : {"builtin", "sox"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + engine);
            // A new folder for each engine, so that files from the run before cannot pass for this
            // one's.
            TempFolder out;
            // Two channels, because some of the profiles ask for channel 2.
            WriteTestWav(recordings / "Gig.wav", 2, 40);
            WriteTextFile(app / "profile.txt", c.profile);
            std::vector<wxString> arguments{"--engine",          engine,         "--profile-file",
                                            app / "profile.txt", "--output-dir", out.Path()};
            for (const char* word : c.prefix)
                arguments.push_back(wxString::FromUTF8(word));
            arguments.push_back("Gig.wav");
            const ProgramResult result = Cli(arguments);
            if (c.written.empty()) {
                EXPECT_EQ(result.exitCode, 2) << result.err;
                EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
            } else {
                EXPECT_EQ(result.exitCode, 0) << result.err;
            }
            // Serves both outcomes: for a refused case the expected list is empty, so even a valid
            // first line, such as "Kick, 1" before the bad second one, must leave no file behind.
            EXPECT_EQ(FileNamesIn(out.Path()), c.written);
        }
    }
}
} // namespace
