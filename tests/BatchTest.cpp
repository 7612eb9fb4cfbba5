/*
 * Checks the path from named files to planned work: CollectSets groups files into sets and
 * refusals, PlanSet turns a set into a job for one engine, and the jobs are then searched for
 * clashes, shown as a dry run or asked for their SoX runs. Most tests write tiny recordings and go
 * through the fixture's Plan, so no splitting takes place. The quoting of command lines is tested
 * apart, without files.
 */
#include "run/Batch.h"
#include "TestSupport.h"

#include "platform/Platform.h"
#include "platform/Subprocess.h"

#include <gtest/gtest.h>

namespace {
// A folder of recordings and a profile, planned as the command line plans.
class BatchTest : public testing::Test
{
protected:
    // Kick takes a single channel and Both mixes two, so the plans cover a plain copy of a channel
    // as well as a remix.
    BatchTest() { WriteTextFile(profile / "p.txt", "Kick, 1\nBoth, 1-2\n"); }

    wxArrayString Files(std::initializer_list<const char*> names) const
    {
        wxArrayString files;
        for (const char* name : names)
            files.Add(recordings / name);
        return files;
    }

    // Uses only the sets that were collected and drops the refusals, so a test about refusals
    // calls CollectSets itself. A set that cannot be planned is reported and left out, which makes
    // the result shorter; the ASSERT macros cannot be used here because the function returns a
    // value.
    std::vector<RecordingJob> Plan(const wxArrayString& files, Engine engine, PrefixMode prefix)
    {
        DemuxOptions options;
        options.profilePath = profile / "p.txt";
        options.prefixMode = prefix;
        std::vector<RecordingJob> jobs;
        for (const NamedSet& named : CollectSets(files).sets) {
            const Checked<RecordingJob> job = PlanSet(named, engine, wxString(), options);
            EXPECT_TRUE(job.Ok()) << job.Why().message;
            if (job.Ok())
                jobs.push_back(job.Value());
        }
        return jobs;
    }

    // The profile has a folder of its own, so p.txt does not turn up when the recordings folder is
    // collected.
    TempFolder recordings;
    TempFolder profile;
};

TEST_F(BatchTest, EachSetIsCollectedOnceAndUnusableFilesAreNamed)
{
    WriteTestWav(recordings / "Gig_1.wav", 2, 10, 1);
    WriteTestWav(recordings / "Gig_2.WAV", 2, 10, 2);
    WriteTestWav(recordings / "Solo.wav", 2, 10);
    WriteTextFile(recordings / "Notes.txt", "x");
    MakeFolder(recordings / "Old.wav");

    // Gig is named by both of its parts and Solo twice, yet two sets must result, in the order of
    // their first mention.
    const CollectedSets collected = CollectSets(Files(
        {"Gig_2.WAV", "Solo.wav", "Gig_1.wav", "Notes.txt", "Gone.wav", "Old.wav", "Solo.wav"}));
    ASSERT_EQ(collected.sets.size(), 2u);
    // The set keeps the file it was first named by, here part 2, and not its first part.
    EXPECT_EQ(collected.sets[0].file, recordings / "Gig_2.WAV");
    EXPECT_TRUE(collected.sets[0].set.numbered);
    EXPECT_EQ(collected.sets[0].set.partCount, 2);
    // Part names keep the case of the extension on disk, though part 1 ends in lower case.
    EXPECT_EQ(collected.sets[0].set.PartName(2), "Gig_2.WAV");
    EXPECT_FALSE(collected.sets[1].set.numbered);

    std::vector<wxString> messages;
    for (const Refusal& refusal : collected.refusals)
        messages.push_back(refusal.message);
    // Refusals come in the order of the arguments. Old.wav is a folder in spite of its name, so it
    // is searched for recordings and found empty.
    EXPECT_EQ(messages, (std::vector<wxString>{recordings / "Notes.txt: not a .WAV file",
                                               recordings / "Gone.wav: no such file",
                                               recordings / "Old.wav: holds no WAV recording"}));
}

TEST_F(BatchTest, FoldersAndFilesNameEachSetAndEachRefusalOnce)
{
    WriteTestWav(recordings / "Gig_1.wav", 2, 10, 1);
    WriteTestWav(recordings / "Gig_2.WAV", 2, 10, 2);
    WriteTestWav(recordings / "Solo.wav", 2, 10);
    WriteTestWav(recordings / "Jam_1.wav", 2, 10, 1);
    // Part 2 is left out on purpose, to make a set with a gap.
    WriteTestWav(recordings / "Jam_3.wav", 2, 10, 3);
    MakeFolder(recordings / "Soundcheck");
    WriteTestWav(recordings / "Soundcheck/00000001.WAV", 2, 10, 1);
    WriteTestWav(recordings / "Soundcheck/00000002.WAV", 2, 10, 2);

    // "" and "." name the folder itself.
    const CollectedSets collected = CollectSets(
        Files({"Solo.wav", "", "Gig_2.WAV", "Soundcheck/00000002.WAV", "Jam_3.wav", "."}));
    std::vector<wxString> named;
    for (const NamedSet& set : collected.sets)
        named.push_back(set.file);
    // Solo was named first, then "" brought in the rest of the folder. Sets found that way go by
    // their first part: Soundcheck/00000001.WAV shows that the subfolder was reached before its
    // second file was named.
    EXPECT_EQ(named, (std::vector<wxString>{recordings / "Solo.wav", recordings / "Gig_1.wav",
                                            recordings / "Soundcheck/00000001.WAV"}));
    // The gap in Jam is met through "", through Jam_3.wav and through ".", but is refused once.
    ASSERT_EQ(collected.refusals.size(), 1u);
    EXPECT_EQ(collected.refusals[0].message,
              recordings / "Jam_2.wav is missing: the parts go from Jam_1.wav to Jam_3.wav");
}

TEST_F(BatchTest, ClashesBetweenSetsAreFoundForBothEngines)
{
    WriteTestWav(recordings / "Gig_1.wav", 2, 10, 1);
    WriteTestWav(recordings / "Gig_2.wav", 2, 10, 2);
    WriteTestWav(recordings / "Solo.wav", 2, 10);
    WriteTestWav(recordings / "Solo_Kick.wav", 2, 10);
    // In the last case the prefix itself makes the clash: the Kick stem of Solo.wav would be
    // called Solo_Kick.wav, which is a recording of the other set. Without prefixes, both sets in
    // the case before would write Kick.wav.
    const struct
    {
        const char* name;
        std::initializer_list<const char*> files;
        PrefixMode prefix;
        const char* clash; // the message, empty when the sets may run one after the other
    } cases[] = {
        {"one set alone", {"Gig_1.wav"}, PrefixMode::None, ""},
        {"sets with their own prefixes", {"Gig_1.wav", "Solo.wav"}, PrefixMode::FileName, ""},
        {"two sets write one file",
         {"Gig_1.wav", "Solo.wav"},
         PrefixMode::None,
         "Kick.wav would be written by two sets"},
        {"an output is another set's recording",
         {"Solo.wav", "Solo_Kick.wav"},
         PrefixMode::FileName,
         "Solo_Kick.wav would overwrite a recording of another set"},
    };
    for (const auto& c : cases) {
        for (Engine engine : {Engine::Builtin, Engine::Sox}) {
            const std::vector<RecordingJob> jobs = Plan(Files(c.files), engine, c.prefix);
            const std::optional<Refusal> clash = FindClashBetweenSets(jobs, engine);
            if (*c.clash == '\0') {
                EXPECT_FALSE(clash) << c.name << ": " << clash->message;
                continue;
            }
            ASSERT_TRUE(clash) << c.name;
            // Only the ending is compared, since the table cannot know the temporary folder's
            // path.
            EXPECT_TRUE(clash->message.EndsWith(c.clash)) << c.name << ": " << clash->message;
        }
    }
}

TEST_F(BatchTest, DryRunListsWhatEachEngineWrites)
{
    WriteTestWav(recordings / "Gig_1.wav", 2, 10, 1);
    WriteTestWav(recordings / "Gig_2.wav", 2, 10, 2);
    // The free room changes from run to run; the bytes written do not.
    const auto withoutRoom = [](wxString text) {
        // Cuts from "  writes " through the end of that line; 7 is the length of " free)\n". If
        // either mark is missing the text stays whole, and the comparison below then shows it.
        const int at = text.Find(" free)\n");
        const int from = text.Find("  writes ");
        if (at != wxNOT_FOUND && from != wxNOT_FOUND)
            text.Remove(from, at + 7 - from);
        return text;
    };
    const wxString dryRun = DryRunText(
        Plan(Files({"Gig_1.wav"}), Engine::Builtin, PrefixMode::None)[0], Engine::Builtin);
    // The mix is written in the pass too, so no part file is.
    EXPECT_NE(dryRun.Find("  writes 8 kB into " + recordings.Path() + " ("), wxNOT_FOUND) << dryRun;
    const wxString builtin = withoutRoom(dryRun);
    // Adjacent literals are joined first and / binds tighter than +, so each "recordings /" puts
    // the folder in front of one path and the lines after it follow unchanged.
    EXPECT_EQ(builtin, recordings / "Gig_1.wav\n"
                                    "  2 part(s), 2 channels, 16-bit integer, 48000 Hz\n"
                                    "  Gig_1.wav  0:00\n"
                                    "  Gig_2.wav  0:00\n"
                                    "  together  0:00\n"
                                    "  " +
                           recordings / "Kick.wav <- channels 1\n"
                                        "  " +
                           recordings / "Both.wav <- remix 1-2\n");
    // With SoX, a set of several parts is split part by part, so the command for part 2 writes
    // Kick_2.wav, to be joined later.
    const wxString sox =
        DryRunText(Plan(Files({"Gig_1.wav"}), Engine::Sox, PrefixMode::None)[0], Engine::Sox);
    // The paths here need no quotes on either system.
    EXPECT_NE(sox.Find("  " + Platform::SoxExecutableName() + " " + recordings / "Gig_2.wav " +
                       recordings / "Kick_2.wav remix 1\n"),
              wxNOT_FOUND)
        << sox;
    EXPECT_EQ(sox.Find("part(s)"), wxNOT_FOUND) << sox;
    EXPECT_NE(sox.Find("\n  Gig_2.wav  0:00\n"), wxNOT_FOUND) << sox;
}

// A dry run's command, pasted into the system's prompt, gives SoX the same
// arguments.
TEST(CommandLineTextTest, QuotesAsEachSystemReadsItBack)
{
    const struct
    {
        const char* argument;
        const char* posix;
        const char* windows;
    } cases[] = {
        {"remix", "remix", "remix"},
        {"", "''", "\"\""},
        {"/home/a b/Gig_1.wav", "'/home/a b/Gig_1.wav'", "\"/home/a b/Gig_1.wav\""},
        {"C:\\Tools\\SoX\\sox.exe", "'C:\\Tools\\SoX\\sox.exe'", "C:\\Tools\\SoX\\sox.exe"},
        {"C:\\My Takes\\", "'C:\\My Takes\\'", "\"C:\\My Takes\\\\\""},
        {"It's", "'It'\\''s'", "It's"},
        {"say \"hi\"", "'say \"hi\"'", "\"say \\\"hi\\\"\""},
        {"a\\\"b", "'a\\\"b'", "\"a\\\\\\\"b\""},
        {"Rock & Roll.wav", "'Rock & Roll.wav'", "\"Rock & Roll.wav\""},
        {"100%", "100%", "\"100%\""},
        {"$HOME", "'$HOME'", "$HOME"},
        {"1v0.5,2", "1v0.5,2", "\"1v0.5,2\""},
    };
    for (const auto& c : cases) {
        const wxString argument = wxString::FromUTF8(c.argument);
        EXPECT_EQ(PosixQuoted(argument), wxString::FromUTF8(c.posix)) << c.argument;
        EXPECT_EQ(WindowsQuoted(argument), wxString::FromUTF8(c.windows)) << c.argument;
    }
    wxArrayString arguments;
    arguments.Add("sox");
    arguments.Add("a b");
    // Both quoting functions are tested on either system above; this one follows the system it
    // runs on.
    EXPECT_EQ(CommandLineText(arguments), Platform::kWindowsNames ? "sox \"a b\"" : "sox 'a b'");
}

TEST_F(BatchTest, SoxRunsLogEachPartByItsFileName)
{
    WriteTestWav(recordings / "Gig_01.wav", 2, 10, 1);
    WriteTestWav(recordings / "Gig_02.wav", 2, 10, 2);
    const std::vector<RecordingJob> jobs =
        Plan(Files({"Gig_02.wav"}), Engine::Sox, PrefixMode::None);
    ASSERT_EQ(jobs.size(), 1u);
    wxString log;
    // Entry 0 is Kick, so Both adds no lines. Two parts give two runs and a third joins them. The
    // left side of a line keeps the file's own Gig_01, while the part file is numbered plainly as
    // Kick_1.
    for (const SoxRun& run : jobs[0].plan.SoxRuns({0}))
        log += run.logLine;
    EXPECT_EQ(log, "Gig_01 (1)->Kick_1\nGig_02 (1)->Kick_2\nKick.wav\n");
}
} // namespace

namespace {
// The SoX runs a plan holds are those of its engine: none when the builtin
// engine writes every entry itself; the paths the checks take from the
// names alone are those the runs write.
TEST_F(BatchTest, OnlyTheSoxEnginePlansSoxRuns)
{
    WriteTestWav(recordings / "Gig_1.wav", 2, 10, 1);
    WriteTestWav(recordings / "Gig_2.wav", 2, 10, 2);
    WriteTestWav(recordings / "Solo.wav", 2, 10);
    const struct
    {
        const char* file;
        Engine engine;
        // A set of several parts needs one run for each part of each entry and one join for each
        // entry, so 2 * 2 + 2 is 6. Solo has nothing to join and needs one run for each of its two
        // entries.
        size_t runs;
    } cases[] = {
        {"Gig_1.wav", Engine::Builtin, 0},
        {"Solo.wav", Engine::Builtin, 0},
        {"Gig_1.wav", Engine::Sox, 2 * 2 + 2}, // two parts of two entries, two joins
        {"Solo.wav", Engine::Sox, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.engine == Engine::Sox ? " sox" : " builtin"));
        const std::vector<RecordingJob> jobs = Plan(Files({c.file}), c.engine, PrefixMode::None);
        ASSERT_EQ(jobs.size(), 1u);
        const DemuxPlan& plan = jobs[0].plan;
        EXPECT_EQ(plan.soxRuns.size(), c.runs);
        wxArrayString runOutputs;
        for (const SoxRun& run : plan.soxRuns)
            runOutputs.Add(run.outputPath);
        // The arrays are compared in order, so the paths worked out from the names must also come
        // in the order of the runs. For the builtin engine both are empty.
        EXPECT_EQ(runOutputs, plan.SoxWrittenPaths(SoxEntries(jobs[0], c.engine)));
        const wxString dryRun = DryRunText(jobs[0], c.engine);
        // The space after the executable's name marks a command, which a dry run may show only
        // when the plan has runs.
        EXPECT_EQ(dryRun.Contains(Platform::SoxExecutableName() + " "), c.runs > 0) << dryRun;
    }
}
} // namespace
