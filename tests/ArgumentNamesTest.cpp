/*
 * Runs the command-line program on file and folder names that are not valid UTF-8 and on empty
 * arguments. The tests build small recordings in a temporary tree, start the program as a child
 * process, and compare its exit code, its output and the files it wrote. Two views of one name
 * recur: the raw bytes, which the file system and SoX must get unchanged, and the readable form
 * for the log, where an odd byte becomes a replacement character.
 */
#include "CliRunner.h"
#include "platform/NameBytes.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

#include <functional>

namespace {
// A name as an old card writes it: Latin-1 bytes, not UTF-8.
wxString Latin1(const char* bytes)
{
    return NameFromBytes(bytes);
}

// What the log shows for a byte that is not UTF-8.
const char* const kShown = "\xEF\xBF\xBD";

// Adds to the command-line fixture a two-part set with Latin-1 names, a check of the stems split
// from it, and a way to start the program in a chosen current folder.
class ArgumentNamesTest : public CliTest
{
protected:
    // Café_1.wav and Café_2.wav, in Latin-1, in folder.
    void WriteCafeSet(const wxString& folder)
    {
        MakeFolder(folder);
        // The parts differ in length, 300 and 200 frames, and in the number their samples are made
        // from, so a stem shows which part came first.
        WriteTestWav(folder + "/" + Latin1("Caf\xE9_1.wav"), 2, 300, 1);
        WriteTestWav(folder + "/" + Latin1("Caf\xE9_2.wav"), 2, 200, 2);
    }

    // The stem holds channel of both parts, part 1 first.
    void ExpectStem(const wxString& path, int channel)
    {
        const WavContent stem = ReadWav(path);
        // These two checks are fatal because the lines below index into the samples; a stem that
        // is too short would be read past its end.
        ASSERT_EQ(stem.channels, 1) << path;
        ASSERT_EQ(stem.samples[0].size(), 500u) << path;
        EXPECT_EQ(stem.samples[0][10], TestSample(channel, 1, 10)) << path;
        // Part 1 fills samples 0 to 299, so sample 310 is frame 10 of part 2. Parts joined the
        // wrong way round would fail here and above.
        EXPECT_EQ(stem.samples[0][310], TestSample(channel, 2, 10)) << path;
    }

    ProgramResult CliIn(const wxString& folder, const std::vector<wxString>& arguments)
    {
        // The program's own path goes first, as the child's argument zero.
        std::vector<wxString> all{Program()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return ChildProcess(all, folder).Wait();
    }
};

TEST_F(ArgumentNamesTest, NamesThatAreNotUtf8SplitLikeAnyOther)
{
    // The text is empty where the system can hold such names; otherwise it gives the reason for
    // skipping.
    if (*NoByteNames())
        GTEST_SKIP() << NoByteNames();
    WriteProfile("Duo", "Kick, 1\nSnare, 2\n");
    const struct
    {
        const char* name;
        // Runs once for each engine after the recordings folder is emptied, so it has to make
        // everything its case needs.
        std::function<void()> setUp;
        wxString folder;              // where the program runs
        std::vector<wxString> naming; // the arguments that name the set
        wxString outputs;             // where the stems go
        wxString prefix;              // of the stems' names
    } cases[] = {
        {"a part named as a file",
         [&] { WriteCafeSet(recordings / "card"); },
         recordings.Path(),
         {"card/" + Latin1("Caf\xE9_2.wav")},
         recordings / "card",
         Latin1("Caf\xE9_")},
        {"the card folder that holds it",
         [&] { WriteCafeSet(recordings / "card"); },
         recordings.Path(),
         {"card"},
         recordings / "card",
         Latin1("Caf\xE9_")},
        {"a name relative to a current folder not in UTF-8",
         [&] { WriteCafeSet(recordings / Latin1("Sp\xE4t")); },
         recordings / Latin1("Sp\xE4t"),
         {Latin1("Caf\xE9_1.wav")},
         recordings / Latin1("Sp\xE4t"),
         Latin1("Caf\xE9_")},
        {"a session folder not in UTF-8 on a card",
         [&] {
             MakeFolder(recordings / "card");
             // These files have bare numbers for names, so the stems are expected to take the
             // session folder's name as their prefix, as in Sess\xE9_Kick.wav.
             const wxString session = recordings / "card/" + Latin1("Sess\xE9");
             MakeFolder(session);
             WriteTestWav(session + "/00000001.WAV", 2, 300, 1);
             WriteTestWav(session + "/00000002.WAV", 2, 200, 2);
         },
         recordings.Path(),
         {"card"},
         recordings / "card/" + Latin1("Sess\xE9"),
         Latin1("Sess\xE9_")},
        {"an output folder not in UTF-8",
         [&] { WriteCafeSet(recordings / "card"); },
         recordings.Path(),
         {"--output-dir", Latin1("Stems \xE9t\xE9"), "card"},
         recordings / Latin1("Stems \xE9t\xE9"),
         Latin1("Caf\xE9_")},
    };
    for (const auto& c : cases) {
        for (const char* engine : {"builtin", "sox"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + engine);
            // Starting from an empty folder keeps the stems of the engine before from passing for
            // those of this one.
            wxFileName::Rmdir(recordings.Path(), wxPATH_RMDIR_RECURSIVE);
            MakeFolder(recordings.Path());
            c.setUp();
            std::vector<wxString> arguments{"--engine", engine,     "--profile",
                                            "Duo",      "--prefix", "filename"};
            arguments.insert(arguments.end(), c.naming.begin(), c.naming.end());
            const ProgramResult result = CliIn(c.folder, arguments);
            ASSERT_EQ(result.exitCode, 0) << result.err;
            ExpectStem(c.outputs + "/" + c.prefix + "Kick.wav", 1);
            ExpectStem(c.outputs + "/" + c.prefix + "Snare.wav", 2);
            // The log shows the odd bytes as replacement characters.
            EXPECT_NE(result.err.find(std::string("_Kick")), std::string::npos) << result.err;
            EXPECT_NE(result.err.find(kShown), std::string::npos) << result.err;
            // FromUTF8 gives an empty string for invalid input, so coming back unchanged shows
            // that the whole log is valid UTF-8.
            EXPECT_EQ(std::string(wxString::FromUTF8(result.err).utf8_str()), result.err);
        }
    }
}

TEST_F(ArgumentNamesTest, LogNamesTheFileReadably)
{
    if (*NoByteNames())
        GTEST_SKIP() << NoByteNames();
    WriteCafeSet(recordings / "card");
    WriteProfile("Duo", "Kick, 1\n");
    // Only part 1 is named, yet the listing must show part 2 as well, with its odd byte made
    // readable too.
    const ProgramResult result =
        Cli({"--dry-run", "--profile", "Duo", "card/" + Latin1("Caf\xE9_1.wav")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string card(std::string((recordings / "card/").utf8_str()));
    // The first line of the listing is the path of the recording.
    EXPECT_EQ(result.out.substr(0, result.out.find('\n')), card + "Caf" + kShown + "_1.wav");
    EXPECT_NE(result.out.find(std::string("Caf") + kShown + "_2.wav  0:00"), std::string::npos)
        << result.out;
}

TEST_F(ArgumentNamesTest, SoxGetsTheBytesAndItsMessageIsShown)
{
    if (*NoByteNames())
        GTEST_SKIP() << NoByteNames();
    WriteCafeSet(recordings / "card");
    WriteProfile("Duo", "Kick, 1\n");
    // Records its input, then fails naming it, as SoX names a file.
    UseStandInSox("printf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/inputs\"\n"
                  "echo \"sox FAIL formats: can't open input file \\`$1'\" >&2\nexit 2\n");
    const ProgramResult result =
        Cli({"--engine", "sox", "--profile", "Duo", "card/" + Latin1("Caf\xE9_1.wav")});
    EXPECT_EQ(result.exitCode, 1) << result.err;
    // The script wrote down its first argument as it came, so this compares raw bytes, with \xE9
    // still a single byte.
    const std::string first(PathBytes(recordings / "card/") + "Caf\xE9_1.wav");
    // Only the first line is compared, because the script appends one for each time it is started.
    EXPECT_EQ(ReadTextFile(app / "bin/inputs").substr(0, first.size() + 1), first + "\n");
    // The same path as the log must show it, with the replacement character where the script got
    // \xE9.
    const std::string shown(std::string((recordings / "card/").utf8_str()) + "Caf" + kShown +
                            "_1.wav");
    EXPECT_NE(
        result.err.find("SoX failed (exit code 2): sox FAIL formats: can't open input file `" +
                        shown + "'\n"),
        std::string::npos)
        << result.err;
}

TEST_F(ArgumentNamesTest, AnEmptyArgumentIsRefusedNotTakenForTheCurrentFolder)
{
    // The current folder holds a recording that an empty name would split.
    WriteTestWav(recordings / "Gig_1.wav", 2, 50, 1);
    WriteTestWav(recordings / "Gig_2.wav", 2, 50, 2);
    WriteProfile("Duo", "Kick, 1\nSnare, 2\n");
    // Compared after each case: a refused command must leave this state as it was.
    const auto before = Snapshot();
    const struct
    {
        // The numbers in the messages count from 1 after the program's name, options included: in
        // --profile Duo "" the empty one is argument 3. A valid recording beside it, as in the
        // second case, does not save the command.
        std::vector<wxString> arguments;
        const char* message;
    } cases[] = {
        {{"--profile", "Duo", ""}, "argument 3 is empty"},
        {{"--profile", "Duo", "--engine", "sox", "Gig_1.wav", ""}, "argument 6 is empty"},
        {{"--profile", "Duo", "--", ""}, "argument 4 is empty"},
        {{"--report", ""}, "argument 2 is empty"},
        {{"--make-profile", ""}, "argument 2 is empty"},
        {{"--dry-run", "--profile", "Duo", ""}, "argument 4 is empty"},
    };
    for (const auto& c : cases) {
        const ProgramResult result = Cli(c.arguments);
        // A command that is refused for its arguments ends with 2, while the failed SoX run in the
        // test above ends with 1.
        EXPECT_EQ(result.exitCode, 2) << c.message;
        EXPECT_EQ(result.out, "") << c.message;
        EXPECT_EQ(result.err, "drelmark-cli: " + std::string(c.message) +
                                  ": it names no file or folder\n"
                                  "Try 'drelmark-cli --help' for more information.\n");
        EXPECT_EQ(Snapshot(), before) << c.message;
    }
}
} // namespace
