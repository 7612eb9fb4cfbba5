/*
 * Plans one and the same set with many profiles and compares the refusals of the command line with
 * those of the window. Each case writes its profile beside freshly made recordings, collects the
 * set once, then plans it through PlanSet for both engines and through PlanSoxDemux for the
 * window. Nothing is split: only the plan or the text of its refusal counts. The two sides differ
 * on purpose in the table, as the command line gives file and line and also refuses profiles the
 * window accepts.
 */
#include "run/Batch.h"
#include "run/SoxDemux.h"
#include "sox/SoxRuns.h"
#include "window/LogRuns.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {
// A profile as the command line and the window plan it for the same set.
struct ProfileCase
{
    const char* name;
    // Written to disk as it stands, since several cases depend on their CR or CRLF line ends.
    std::string profile;
    PrefixMode prefix;
    const char* commandLine; // the refusal as the command line names it; empty: planned
    const char* window;      // the refusal in the window's log; empty: planned
};

// Concerns the whole file, so it carries no line number. The window plans such a profile without a
// refusal.
const char* const kNoEntries =
    "Band.txt: no entries: no line holds a name, a comma and remix arguments";

// Blank lines and comments count in the line numbers: in "# Drums", blank, "Kick, 1", blank, "#
// again", "KICK, 2" the clash is between 3 and 6. A lone CR ends a line too. Of three equal names
// the first two are reported, and a line refused for itself comes before a repeated name. The
// window lets exact repeats pass but refuses names that differ only in letter case.
const ProfileCase kProfiles[] = {
    {"same name twice", "Kick, 1\nSnare, 2\nKick, 3\n", PrefixMode::None,
     "Band.txt:1 and Band.txt:3 both write Kick.wav", ""},
    {"same name in another letter case after comments and blank lines",
     "# Drums\n\nKick, 1\n\n# again\nKICK, 2\n", PrefixMode::None,
     "Band.txt:3 and Band.txt:6 both write Kick.wav (KICK.wav is the same file on cards, which "
     "ignore letter case)",
     "\n\nKICK.wav would be written as the output of Kick and as the output of KICK - aborting!"},
    {"same name behind a prefix with CRLF line ends", "Kick, 1\r\nSnare, 2\r\nKick, 1-2\r\n",
     PrefixMode::FileName, "Band.txt:1 and Band.txt:3 both write Gig_Kick.wav", ""},
    {"same name with CR line ends", "Snare, 2\r\rKick, 1\rKick, 1", PrefixMode::None,
     "Band.txt:3 and Band.txt:4 both write Kick.wav", ""},
    {"three of one name", "Kick, 1\nKick, 2\nKick, 3\n", PrefixMode::None,
     "Band.txt:1 and Band.txt:2 both write Kick.wav", ""},
    {"names alike but not the same", "Kick, 1\nKick 2, 2\nKick_In, 3\nSnare, 1\n", PrefixMode::None,
     "", ""},
    {"white space before a name", "Kick, 1\n  Kick, 2\n\tSnare, 3\n", PrefixMode::None,
     "Band.txt:1 and Band.txt:2 both write Kick.wav",
     "\n\nnot a plain file name: \tSnare - aborting!"},
    {"tabs instead of commas", "Kick\t1\nSnare\t2\n", PrefixMode::None, kNoEntries, ""},
    {"semicolons instead of commas", "Kick; 1\r\nSnare; 2\r\n", PrefixMode::None, kNoEntries, ""},
    {"empty file", "", PrefixMode::None, kNoEntries, ""},
    {"names without remix arguments", "# Band\nKick,\n,1\n", PrefixMode::None, kNoEntries, ""},
    {"not remix arguments after comment and blank lines",
     "# Friday\n\nKick, 1\n\nNotes, Friday show\n", PrefixMode::None,
     "Band.txt:5: not a remix specification: Friday show",
     "\n\nnot a remix specification: Friday show - aborting!"},
    {"not a plain name with CRLF line ends", "# one\r\n\r\nKick, 1\r\nsub/Kick, 2\r\n",
     PrefixMode::None, "Band.txt:4: not a plain file name: sub/Kick",
     "\n\nnot a plain file name: sub/Kick - aborting!"},
    {"a refused line before a repeated name", "Kick, 1\nKick, 2\nSnare, x\n", PrefixMode::None,
     "Band.txt:3: not a remix specification: x", "\n\nnot a remix specification: x - aborting!"},
    {"output is an input", "Kick, 1\n# late\nGig, 2\n", PrefixMode::None,
     "Band.txt:3: Gig_1.wav would overwrite an input file",
     "\n\nGig_1.wav would overwrite an input file - aborting!"},
    {"channel the recording lacks", "Kick, 1\n\nTom, 5\n", PrefixMode::None,
     "Band.txt:3: Gig_1.wav has 4 channels, but Tom (5) takes channel 5",
     "\n\nGig_1.wav has 4 channels, but Tom (5) takes channel 5 - aborting!"},
};

void PrintTo(const ProfileCase& c, std::ostream* out)
{
    *out << c.name;
}

class ProfileLinesTest : public testing::TestWithParam<ProfileCase>
{
};

TEST_P(ProfileLinesTest, CommandLineNamesTheLineAndWindowKeepsItsWay)
{
    const ProfileCase& c = GetParam();
    // Two folders, so that the profile does not lie among the recordings being collected.
    TempFolder recordings;
    TempFolder profiles;
    // Four channels, which is why the entry Tom with channel 5 is refused.
    WriteTestWav(recordings / "Gig_1.wav", 4, 20, 1);
    WriteTestWav(recordings / "Gig_2.wav", 4, 20, 2);
    WriteTextFile(profiles / "Band.txt", c.profile);
    DemuxOptions options;
    options.profilePath = profiles / "Band.txt";
    options.prefixMode = c.prefix;
    const CollectedSets collected = CollectSets(wxArrayString(1, recordings / "Gig_1.wav"));
    // The next line takes the first set, so the test stops here if there is none.
    ASSERT_EQ(collected.sets.size(), 1u);
    // A reference into collected, which has to live as long as it is used.
    const NamedSet& named = collected.sets[0];

    for (Engine engine : {Engine::Builtin, Engine::Sox}) {
        const Checked<RecordingJob> job = PlanSet(named, engine, wxString(), options);
        // A plan is turned into an empty string to match the empty text of the table; the reason
        // is asked for only when there is no plan. Both engines must give the same words.
        EXPECT_EQ(job.Ok() ? wxString() : job.Why().LocatedText(), c.commandLine)
            << (engine == Engine::Sox ? "sox" : "builtin");
    }
    const Checked<DemuxPlan> window = PlanSoxDemux(named.set, wxString(), options);
    // The whole log text is compared, including the blank lines in front and the closing words,
    // and it holds no line number.
    EXPECT_EQ(window.Ok() ? wxString() : LogText(window.Why()), c.window);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileLinesTest, testing::ValuesIn(kProfiles),
                         [](const testing::TestParamInfo<ProfileCase>& test) {
                             return CaseName(test.param.name);
                         });
} // namespace
