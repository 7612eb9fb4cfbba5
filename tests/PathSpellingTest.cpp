/*
 * Runs the command line on recordings that links, mounts or other spellings also reach, and checks
 * that no input is overwritten and no set is split twice. A table drives the refusal test: each
 * case arranges its files and hands back its arguments, both folders are snapshotted, and then the
 * two engines in turn must exit with 2 and leave the folders equal to the snapshot. The remaining
 * tests cover spellings that are accepted or reported in a note. The fixture owns the second
 * folder and any mount, which has to be undone before the folders are deleted.
 */
#include "CliRunner.h"
#include "Planting.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>
#include <wx/arrstr.h>
#include <wx/filename.h>

#include <functional>

namespace {
// Program output arrives as bytes. Bytes that are not valid UTF-8 give an empty string, in which a
// search for a message finds nothing.
wxString Text(const std::string& bytes)
{
    return wxString::FromUTF8(bytes);
}

// The recordings folder and one elsewhere, where the links, mounts and
// other folders of a case go.
struct Places
{
    wxString rec;
    wxString other;
    // Joined with a forward slash on every platform; the cases about backslashes build their paths
    // themselves.
    wxString Rec(const wxString& name) const { return rec + "/" + name; }
    wxString Other(const wxString& name) const { return other + "/" + name; }
};

// The target comes first, then the place of the link. ASSERT_TRUE needs a void function and leaves
// only this one, so after a failure the caller carries on with the test already marked as failed.
void Link(const wxString& target, const wxString& at)
{
    ASSERT_TRUE(MakeSymbolicLink(target, at)) << at;
}

// The command line run on recordings reached by other spellings than their
// own: every input stays as it was, whatever the engine.
class PathSpellingTest : public CliTest
{
protected:
    // This body runs before the members and the base class are destroyed, so both folders still
    // exist while the mount is taken away.
    ~PathSpellingTest() override
    {
        // Before the folders go: their removal would reach through the mount.
        if (!mounted.empty())
            Unmount(mounted);
    }

    // The recordings folder mounted a second time at where; false when this
    // machine does not let the tests mount.
    bool BindRecordings(const wxString& where)
    {
        // A bind mount needs an existing folder to cover, so the folder is made first and stays
        // behind when mounting fails.
        MakeFolder(where);
        if (!BindMount(recordings.Path(), where))
            return false;
        // Set only after the mount succeeded, so the destructor never unmounts something that was
        // not mounted.
        mounted = where;
        return true;
    }

    // The arrange functions in the table have no access to the fixture, so they get its two paths
    // in this form.
    Places At() const { return {recordings.Path(), elsewhere.Path()}; }

    // Both folders, every file with its content and every link with where
    // it leads.
    std::map<wxString, std::string> Everything() const
    {
        // The two prefixes keep equal names apart. Take.wav can lie in both folders, as in the
        // case with a second name, and without a prefix one entry would replace the other.
        std::map<wxString, std::string> files;
        for (const auto& [name, content] : FolderSnapshot(recordings.Path()))
            files["rec/" + name] = content;
        for (const auto& [name, content] : FolderSnapshot(elsewhere.Path()))
            files["other/" + name] = content;
        return files;
    }

    TempFolder elsewhere;
    // Empty while nothing is mounted.
    wxString mounted;
};

// One way of reaching an input by another path, with the refusal it must bring. The test does the
// mounting and writes the profile; arrange does the rest.
struct SpellingCase
{
    // Also becomes the test's name, and its wording has an effect: a description containing "link"
    // is skipped where symbolic links cannot be made. A new case that makes such links has to use
    // the word.
    const char* description;
    std::string profile;
    // Writes the recordings, makes the spelling and gives the arguments
    // after the engine and the profile.
    std::function<std::vector<wxString>(const Places&)> arrange;
    // Searched for within the error output, so other text may stand around it.
    const char* refusal;
    // When set, the recordings folder is already mounted at "bound" in the other folder before
    // arrange is called.
    bool needsMount = false;
    // Spellings only Windows reads as the same path.
    bool windowsOnly = false;
};

// Why a case that makes symbolic links cannot run here; empty where it can.
const char* NoLinksFor(const char* description)
{
    // A plain text search in the description, which also matches "links". The result is tested by
    // its first character, so it must be an empty string and not null when there is no obstacle.
    return std::string(description).find("link") != std::string::npos ? NoSymbolicLinks() : "";
}

// The path with forward slashes for backslashes.
wxString Forward(wxString path)
{
    path.Replace("\\", "/");
    return path;
}

// GoogleTest finds this by the type's namespace and prints the description when a case fails, in
// place of the raw bytes of the struct.
void PrintTo(const SpellingCase& spelling, std::ostream* out)
{
    *out << spelling.description;
}

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in testing::Test a second time.
class SpellingTest : public PathSpellingTest, public testing::WithParamInterface<SpellingCase>
{
};

const char* const kOverwritesInput = "Take.wav would overwrite an input file - aborting!";

// A single recording Take.wav, split by a profile whose entry is named Take.
std::vector<wxString> TakeIn(const Places& at, std::vector<wxString> arguments)
{
    // Two channels of 60 frames. The arguments pass through unchanged, which lets a case write its
    // recording and return its arguments in one statement.
    WriteTestWav(at.Rec("Take.wav"), 2, 60);
    return arguments;
}

// The last two values of a case are needsMount and windowsOnly, both false when left out. They are
// positional, so a Windows case has to spell out false for the mount first.
const SpellingCase kSpellings[] = {
    {"output folder a link to the recording's folder", "Take, 1\n",
     [](const Places& at) {
         Link(at.rec, at.Other("alias"));
         return TakeIn(at, {"--output-dir", at.Other("alias"), at.Rec("Take.wav")});
     },
     kOverwritesInput},
    {"recording named through a link to its folder, output folder direct", "Take, 1\n",
     [](const Places& at) {
         Link(at.rec, at.Other("alias"));
         return TakeIn(at, {"--output-dir", at.rec, at.Other("alias/Take.wav")});
     },
     kOverwritesInput},
    {"recording and output folder through two links", "Take, 1\n",
     [](const Places& at) {
         Link(at.rec, at.Other("alias"));
         // Chain leads to alias and alias to the recordings folder, so resolving one link is not
         // enough to see that the folders are the same.
         Link(at.Other("alias"), at.Other("chain"));
         return TakeIn(at, {"--output-dir", at.Other("chain"), at.Other("alias/Take.wav")});
     },
     kOverwritesInput},
    {"output folder a link beside the recording", "Take, 1\n",
     [](const Places& at) {
         // A relative target counts from the folder holding the link, so "here" is the recordings
         // folder itself. The bare names in the arguments rely on the command running in that
         // folder.
         Link(".", at.Rec("here"));
         return TakeIn(at, {"--output-dir", "here", "Take.wav"});
     },
     kOverwritesInput},
    {"output folder spelled with dot-dot through a link", "Take, 1\n",
     [](const Places& at) {
         // The folder sub has to exist for alias/sub/.. to resolve. It leads through the link into
         // the recordings folder, down into sub and back up to the recordings.
         MakeFolder(at.Rec("sub"));
         Link(at.rec, at.Other("alias"));
         return TakeIn(at, {"--output-dir", at.Other("alias/sub/.."), at.Rec("Take.wav")});
     },
     kOverwritesInput},
    {"recording spelled with dot-dot, output folder a link", "Take, 1\n",
     [](const Places& at) {
         MakeFolder(at.Rec("sub"));
         Link(at.rec, at.Other("alias"));
         return TakeIn(at, {"--output-dir", at.Other("alias"), "sub/../Take.wav"});
     },
     kOverwritesInput},
    {"output folder a bind mount of the recording's folder", "Take, 1\n",
     [](const Places& at) {
         // Nothing is linked here: "bound" is the mount the test has made beforehand, so Take.wav
         // appears there as soon as it is written.
         return TakeIn(at, {"--output-dir", at.Other("bound"), at.Rec("Take.wav")});
     },
     kOverwritesInput, true},
    {"a second name of the recording at the output's name", "Take, 1\n",
     [](const Places& at) {
         // The recording has to exist before it can get a second name, hence the arguments are
         // kept and returned last. The output folder really is another one; only the file Take.wav
         // in it is the same.
         std::vector<wxString> arguments =
             TakeIn(at, {"--output-dir", at.other, at.Rec("Take.wav")});
         // EXPECT and not ASSERT, because ASSERT returns without a value and this function must
         // return one.
         EXPECT_TRUE(MakeSecondName(at.Rec("Take.wav"), at.Other("Take.wav")));
         return arguments;
     },
     kOverwritesInput},
    {"recording named through a link to the file", "Take, 1\n",
     [](const Places& at) {
         // The link is made before its target exists and leads nowhere until TakeIn writes
         // Take.wav.
         Link(at.Rec("Take.wav"), at.Other("Pointer.wav"));
         return TakeIn(at, {"--output-dir", at.rec, at.Other("Pointer.wav")});
     },
     kOverwritesInput},
    {"output in another letter case through a link", "TAKE, 1\n",
     [](const Places& at) {
         // The entry TAKE gives TAKE.wav while the recording is Take.wav. This case is not limited
         // to Windows, so the refusal is expected even where letter case tells files apart.
         Link(at.rec, at.Other("alias"));
         return TakeIn(at, {"--output-dir", at.Other("alias"), at.Rec("Take.wav")});
     },
     "TAKE.wav would overwrite an input file - aborting!"},
    {"part file of a mix through a link", "Gig, 1-2\n",
     [](const Places& at) {
         // The refusal names Gig_1.wav although the entry is called just Gig, so comparing the
         // entry's name with the inputs would not reveal the clash.
         WriteTestWav(at.Rec("Gig_1.wav"), 2, 30, 1);
         WriteTestWav(at.Rec("Gig_2.wav"), 2, 20, 2);
         Link(at.rec, at.Other("alias"));
         return std::vector<wxString>{"--output-dir", at.Other("alias"), at.Rec("Gig_1.wav")};
     },
     "Gig_1.wav would overwrite an input file - aborting!"},
    {"output of one set over the recording of another through a link", "Take, 1\n",
     [](const Places& at) {
         // Without an output folder each set writes beside its recording. Gig.wav with the prefix
         // Gig and the entry Take gives Gig_Take.wav, reached through alias, which is the
         // recording of the first set.
         WriteTestWav(at.Rec("Gig_Take.wav"), 2, 30);
         WriteTestWav(at.Rec("Gig.wav"), 2, 20);
         Link(at.rec, at.Other("alias"));
         return std::vector<wxString>{"--prefix", "filename", at.Rec("Gig_Take.wav"),
                                      at.Other("alias/Gig.wav")};
     },
     "Gig_Take.wav would overwrite a recording of another set - aborting!"},
    {"two sets writing one output through a link", "Kick, 1\n",
     [](const Places& at) {
         // No prefix is asked for, so both sets write Kick.wav, one into the recordings folder and
         // one into alias, which are the same place.
         WriteTestWav(at.Rec("Early.wav"), 2, 30);
         WriteTestWav(at.Rec("Late.wav"), 2, 20);
         Link(at.rec, at.Other("alias"));
         return std::vector<wxString>{at.Rec("Early.wav"), at.Other("alias/Late.wav")};
     },
     "Kick.wav would be written by two sets - aborting!"},
    {"output folder the recording's folder in upper case", "Take, 1\n",
     [](const Places& at) {
         return TakeIn(at, {"--output-dir", at.rec.Upper(), at.Rec("Take.wav")});
     },
     kOverwritesInput, false, true},
    {"output folder with forward slashes, the recording with backslashes", "Take, 1\n",
     [](const Places& at) {
         return TakeIn(at, {"--output-dir", Forward(at.rec), at.rec + "\\Take.wav"});
     },
     kOverwritesInput, false, true},
    {"output folder with the drive letter in lower case", "Take, 1\n",
     [](const Places& at) {
         // Only the first character changes, so C:\Folder becomes c:\Folder.
         const wxString folder = at.rec.Left(1).Lower() + at.rec.Mid(1);
         return TakeIn(at, {"--output-dir", folder, "Take.wav"});
     },
     kOverwritesInput, false, true},
    {"output folder dot backslash", "Take, 1\n",
     [](const Places& at) {
         return TakeIn(at, {"--output-dir", ".\\", "Take.wav"});
     },
     kOverwritesInput, false, true},
    {"output folder dot-dot backslash from a folder inside", "Take, 1\n",
     [](const Places& at) {
         MakeFolder(at.Rec("sub"));
         return TakeIn(at, {"--output-dir", "sub\\..\\", "Take.wav"});
     },
     kOverwritesInput, false, true},
    {"output folder by its short name", "Take, 1\n",
     [](const Places& at) {
         // Where the volume keeps no short names the long one stands in.
         const wxString shortName = ShortName(at.rec);
         return TakeIn(
             at, {"--output-dir", shortName.empty() ? at.rec : shortName, at.Rec("Take.wav")});
     },
     kOverwritesInput, false, true},
    {"output in another letter case than the recording", "TAKE, 1\n",
     [](const Places& at) {
         // Three spellings meet here: Take.wav on disk, take.WAV as typed and TAKE.wav as the
         // output.
         return TakeIn(at, {"--output-dir", at.rec, "take.WAV"});
     },
     "TAKE.wav would overwrite an input file - aborting!", false, true},
};

// The checks for what this machine can do come first, since arrange would fail where links or
// mounts are impossible.
TEST_P(SpellingTest, RefusedAndEveryInputAsItWas)
{
    const SpellingCase& spelling = GetParam();
    if (spelling.windowsOnly && !Platform::kWindowsNames)
        GTEST_SKIP() << "backslashes, drive letters, short names and letter case name other "
                        "files here";
    if (*NoLinksFor(spelling.description))
        GTEST_SKIP() << NoLinksFor(spelling.description);
    if (spelling.needsMount && *NoMounts())
        GTEST_SKIP() << NoMounts();
    // Has to happen before arrange and under the name "bound", which the mount case uses in its
    // arguments.
    if (spelling.needsMount && !BindRecordings(elsewhere / "bound"))
        GTEST_SKIP() << "cannot bind-mount a folder here";
    WriteTextFile(app / "profile.txt", spelling.profile);
    const std::vector<wxString> arguments = spelling.arrange(At());
    // Taken once, after everything is arranged and before the first engine, so both engines are
    // measured against the same untouched state. The profile lies in neither folder.
    const auto before = Everything();
    for (const char* engine : {"builtin", "sox"}) {
        std::vector<wxString> command{"--engine", engine, "--profile-file", app / "profile.txt"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const ProgramResult result = Cli(command);
        EXPECT_EQ(result.exitCode, 2) << engine << ": " << result.err;
        EXPECT_TRUE(Text(result.err).Contains(spelling.refusal)) << engine << ": " << result.err;
        EXPECT_EQ(Everything(), before) << engine;
    }
}

INSTANTIATE_TEST_SUITE_P(CommandLine, SpellingTest, testing::ValuesIn(kSpellings),
                         [](const testing::TestParamInfo<SpellingCase>& spelling) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and no name twice, so descriptions have to stay distinct.
                             return CaseName(spelling.param.description);
                         });

// Two sets in one folder, one reached through a link, must both succeed in a single run. The file
// name prefix keeps their outputs apart; without it both would write Kick.wav and be refused.
TEST_F(PathSpellingTest, SetsReachingOneFolderThroughALinkShareItsLock)
{
    if (*NoSymbolicLinks())
        GTEST_SKIP() << NoSymbolicLinks();
    WriteTestWav(recordings / "Early.wav", 2, 30);
    WriteTestWav(recordings / "Late.wav", 2, 20);
    Link(recordings.Path(), elsewhere / "alias");
    WriteTextFile(app / "profile.txt", "Kick, 1\n");
    for (const char* engine : {"builtin", "sox"}) {
        const ProgramResult result =
            Cli({"--engine", engine, "--profile-file", app / "profile.txt", "--prefix", "filename",
                 recordings / "Early.wav", elsewhere / "alias/Late.wav"});
        ASSERT_EQ(result.exitCode, 0) << engine << ": " << result.err;
        // The recordings differ in length, 30 and 20 frames, so the sizes show that each output
        // came from its own set.
        EXPECT_EQ(ReadWav(recordings / "Early_Kick.wav").samples[0].size(), 30u) << engine;
        EXPECT_EQ(ReadWav(recordings / "Late_Kick.wav").samples[0].size(), 20u) << engine;
        // Removed so that the next engine starts without outputs and has to write its own.
        wxRemoveFile(recordings / "Early_Kick.wav");
        wxRemoveFile(recordings / "Late_Kick.wav");
    }
}

// Five arguments make three sets. Take.wav and alias/Take.wav are one recording, Gig_1.wav and
// alias/Gig_2.wav are parts of one set, and Pointer.wav counts as a set of its own in its folder.
TEST_F(PathSpellingTest, ASetNamedUnderTwoSpellingsIsSplitOnce)
{
    if (*NoSymbolicLinks())
        GTEST_SKIP() << NoSymbolicLinks();
    WriteTestWav(recordings / "Take.wav", 2, 30);
    WriteTestWav(recordings / "Gig_1.wav", 2, 30, 1);
    WriteTestWav(recordings / "Gig_2.wav", 2, 20, 2);
    Link(recordings.Path(), elsewhere / "alias");
    // A link to the file, in another folder, is split there.
    Link(recordings / "Take.wav", elsewhere / "Pointer.wav");
    WriteTextFile(app / "profile.txt", "Kick, 1\n");
    const ProgramResult result =
        Cli({"--dry-run", "--profile-file", app / "profile.txt", "--prefix", "filename", "Take.wav",
             elsewhere / "alias/Take.wav", "Gig_1.wav", elsewhere / "alias/Gig_2.wav",
             elsewhere / "Pointer.wav"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Each set's lines follow its own, indented.
    wxArrayString sets;
    for (const wxString& line : wxSplit(Text(result.out), '\n')) {
        if (!line.empty() && !line.StartsWith(" "))
            sets.Add(line);
    }
    // Compared in order: each set stands where it was first named and under its full path, even
    // when it was given by a bare name.
    EXPECT_EQ(sets, wxSplit(recordings / "Take.wav\n" + recordings / "Gig_1.wav\n" +
                                elsewhere / "Pointer.wav",
                            '\n'))
        << result.out;
}

// Soundcheck is a real folder inside the recordings and Show a link leading out. A run on the
// recordings splits the first, mentions the second in a note and leaves the files behind it alone.
TEST_F(PathSpellingTest, SessionFolderLinkedOutOfTheFolderNamedIsNotFollowed)
{
    if (*NoSymbolicLinks())
        GTEST_SKIP() << NoSymbolicLinks();
    MakeFolder(recordings / "Soundcheck");
    WriteTestWav(recordings / "Soundcheck/00000001.WAV", 2, 30, 1);
    MakeFolder(elsewhere / "Show");
    WriteTestWav(elsewhere / "Show/00000001.WAV", 2, 20, 1);
    Link(elsewhere / "Show", recordings / "Show");
    WriteTextFile(app / "profile.txt", "Kick, 1\n");
    const auto outside = FolderSnapshot(elsewhere / "Show");
    const wxString note = recordings / "Show" +
                          " is a link to another folder, not followed: name that folder to "
                          "split its recordings";

    const ProgramResult dryRun =
        Cli({"--dry-run", "--profile-file", app / "profile.txt", recordings.Path()});
    EXPECT_EQ(dryRun.exitCode, 0) << dryRun.err;
    EXPECT_TRUE(Text(dryRun.err).Contains(note)) << dryRun.err;
    // The note goes to the error output, so the plan on standard output must not contain the word
    // at all.
    EXPECT_FALSE(Text(dryRun.out).Contains("Show")) << dryRun.out;
    for (const char* engine : {"builtin", "sox"}) {
        const ProgramResult result =
            Cli({"--engine", engine, "--profile-file", app / "profile.txt", recordings.Path()});
        ASSERT_EQ(result.exitCode, 0) << engine << ": " << result.err;
        EXPECT_TRUE(Text(result.err).Contains(note)) << engine << ": " << result.err;
        // 30 frames mark the recording in Soundcheck; the one behind the link has 20.
        EXPECT_EQ(ReadWav(recordings / "Soundcheck/Kick.wav").samples[0].size(), 30u) << engine;
        EXPECT_EQ(FolderSnapshot(elsewhere / "Show"), outside) << engine;
    }
    // Named itself, the folder is split where it is.
    const ProgramResult named = Cli({"--profile-file", app / "profile.txt", recordings / "Show"});
    ASSERT_EQ(named.exitCode, 0) << named.err;
    EXPECT_EQ(ReadWav(elsewhere / "Show/Kick.wav").samples[0].size(), 20u);
}
} // namespace
