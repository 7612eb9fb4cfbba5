/*
 * Checks what a drop of files does to the demux state and the log. DetectRecordingSet takes the
 * dropped paths and fills in the set's folder, base name, file count and numbering; SetOf then
 * turns that state into a set that gives part names and paths. A table of folder contents and
 * drops runs as one test per row, and further tests cover refusals after a success, root folders
 * and the spelling of part names. The files written are empty, so recognition has just their names
 * to go by.
 */
#include "core/RecordingSet.h"
#include "window/DemuxState.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {
struct DropCase
{
    const char* name;
    std::vector<const char*> folderHolds; // a trailing "/" makes a folder
    std::vector<const char*> dropped;
    const char* baseName;
    // Files counted for the base name, which need not be the highest part number: Gig_1 and Gig_3
    // give 2, and Gig_1, Gig_2 and Gig_Kick give 3.
    int count;
    bool numbered;
    const char* logAfterPath; // what follows "New File: <path>\n"
};

// A number after an underscore splits a name when another file shares the base:
// 2024_05_10_Rehearsal beside 2024_05_11_Rehearsal gives 2024_05 with 2 files, but alone it keeps
// its whole name with 1.
const DropCase kDrops[] = {
    {"first part",
     {"Gig_1.wav", "Gig_2.wav", "Gig_3.wav"},
     {"Gig_1.wav"},
     "Gig",
     3,
     true,
     "3 file(s) in set\n"},
    {"last part",
     {"Gig_1.wav", "Gig_2.wav", "Gig_3.wav"},
     {"Gig_3.wav"},
     "Gig",
     3,
     true,
     "3 file(s) in set\n"},
    {"lone numbered name",
     {"Gig_12.wav"},
     {"Gig_12.wav"},
     "Gig_12",
     1,
     false,
     "1 file(s) in set\n"},
    {"single file", {"Live.wav"}, {"Live.wav"}, "Live", 1, false, "1 file(s) in set\n"},
    {"letters after the digits",
     {"Take_1.wav", "Take_2b.wav"},
     {"Take_2b.wav"},
     "Take",
     2,
     true,
     "2 file(s) in set\n"},
    {"gap in the numbers",
     {"Gig_1.wav", "Gig_3.wav"},
     {"Gig_3.wav"},
     "Gig",
     2,
     true,
     "2 file(s) in set\n"},
    {"zero padded",
     {"Song_01.wav", "Song_02.wav"},
     {"Song_01.wav"},
     "Song",
     2,
     true,
     "2 file(s) in set\n"},
    {"other names after the base count",
     {"Gig_1.wav", "Gig_2.wav", "Gig_Kick.wav"},
     {"Gig_1.wav"},
     "Gig",
     3,
     true,
     "3 file(s) in set\n"},
    {"extension in any case",
     {"Gig_1.WAV", "Gig_2.wav"},
     {"Gig_1.WAV"},
     "Gig",
     2,
     true,
     "2 file(s) in set\n"},
    {"two dots", {"Gig.final.wav"}, {"Gig.final.wav"}, "Gig.final", 1, false, "1 file(s) in set\n"},
    {"date name alone",
     {"2024_05_10_Rehearsal.wav"},
     {"2024_05_10_Rehearsal.wav"},
     "2024_05_10_Rehearsal",
     1,
     false,
     "1 file(s) in set\n"},
    {"date names",
     {"2024_05_10_Rehearsal.wav", "2024_05_11_Rehearsal.wav"},
     {"2024_05_10_Rehearsal.wav"},
     "2024_05",
     2,
     true,
     "2 file(s) in set\n"},
    {"underscore first", {"_1.wav"}, {"_1.wav"}, "_1", 1, false, "1 file(s) in set\n"},
    {"hidden part", {".Gig_1.wav"}, {".Gig_1.wav"}, ".Gig", 0, true, "0 file(s) in set\n"},
    {"folder named like a WAV file", {"x.wav/"}, {"x.wav"}, "x", 1, false, "1 file(s) in set\n"},
    {"no extension", {"Gig"}, {"Gig"}, "", 0, false, "\nThe file you dropped is not a .WAV file"},
    {"other extension",
     {"Gig.wave"},
     {"Gig.wave"},
     "",
     0,
     false,
     "\nThe file you dropped is not a .WAV file"},
};

// gtest finds this by its name and argument type, so it must stay in the namespace of DropCase.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const DropCase& c, std::ostream* out)
{
    *out << c.name;
}

class DropTest : public testing::TestWithParam<DropCase>
{
};

TEST_P(DropTest, RecognisesTheSet)
{
    const DropCase& c = GetParam();
    TempFolder folder;
    for (const char* name : c.folderHolds) {
        const wxString entry = wxString::FromUTF8(name);
        if (entry.EndsWith("/"))
            MakeFolder(folder / entry.BeforeLast('/'));
        else
            WriteTextFile(folder / entry, "");
    }
    wxArrayString paths;
    for (const char* name : c.dropped)
        paths.Add(folder / name);

    DemuxState state;
    StringLog log;
    DetectRecordingSet(paths, state, log);

    // A row stands for a refusal when count, numbering and base name are all blank, and the folder
    // must then be blank too. The count alone would not do: .Gig_1.wav is accepted with a count of
    // 0.
    const bool accepted = c.count > 0 || c.numbered || c.baseName[0];
    EXPECT_EQ(state.setDirectory, accepted ? folder.Path() : wxString());
    EXPECT_EQ(state.setBaseName, c.baseName);
    EXPECT_EQ(state.setFileCount, c.count);
    EXPECT_EQ(state.setIsNumbered, c.numbered);
    EXPECT_EQ(log.text, "New File: " + paths[0] + "\n" + c.logAfterPath);
}

INSTANTIATE_TEST_SUITE_P(Cases, DropTest, testing::ValuesIn(kDrops),
                         [](const testing::TestParamInfo<DropCase>& test) {
                             // gtest takes just letters, digits and underscores in test names, and
                             // the rows' names contain spaces.
                             return CaseName(test.param.name);
                         });

// TEST uses DropTest as a suite name and not the class above, so there is no GetParam() here. The
// table's tests run under Cases/DropTest.
TEST(DropTest, RefusalsClearAnEarlierSet)
{
    TempFolder folder;
    WriteTextFile(folder / "Live.wav", "");
    DemuxState state;
    StringLog log;
    DetectRecordingSet(wxArrayString(1, folder / "Live.wav"), state, log);
    // Without a set to begin with, the checks for a cleared state below would prove nothing.
    ASSERT_EQ(state.setFileCount, 1);

    wxArrayString two;
    two.Add(folder / "Live.wav");
    two.Add(folder / "Other.wav");
    DetectRecordingSet(two, state, log);
    // The same log already holds the first drop's lines, so an exact match also shows that a new
    // drop replaces the earlier text.
    EXPECT_EQ(log.text, "You dropped multiple files\nPlease only drop the first file in a set");
    EXPECT_EQ(state.setFileCount, 0);
    EXPECT_TRUE(state.setBaseName.empty() && state.setDirectory.empty());

    // Fills the state again, so that the empty drop has something to clear as well.
    DetectRecordingSet(wxArrayString(1, folder / "Live.wav"), state, log);
    DetectRecordingSet(wxArrayString(), state, log);
    EXPECT_EQ(log.text, "Nothing was dropped");
    EXPECT_EQ(state.setFileCount, 0);
    EXPECT_FALSE(state.setIsNumbered);
}

TEST(DropTest, FileInTheRootFolderKeepsTheSeparator)
{
    const struct
    {
        const char* dropped;
        const char* folder;
        const char* partPath;
    } cases[] = {
#ifdef __WINDOWS__
        {"D:\\Gig_1.wav", "D:\\", "D:\\Gig_1.wav"},
        {"d:\\Live.wav", "d:\\", "d:\\Live.wav"},
        {"\\\\server\\share\\Gig_1.wav", "\\\\server\\share", "\\\\server\\share\\Gig_1.wav"},
        {"\\\\server\\share\\Takes\\Live.wav", "\\\\server\\share\\Takes",
         "\\\\server\\share\\Takes\\Live.wav"},
#else
        {"/Live.wav", "/", "/Live.wav"},
        {"/Gig_1.wav", "/", "/Gig_1.wav"},
#endif
    };
    for (const auto& c : cases) {
        DemuxState state;
        StringLog log;
        DetectRecordingSet(wxArrayString(1, c.dropped), state, log);
        EXPECT_EQ(state.setDirectory, c.folder) << c.dropped;
        // Joining must add a separator only where the folder lacks one: "/" and Live.wav give
        // /Live.wav, while \\server\share needs one before Gig_1.wav.
        EXPECT_EQ(SetOf(state).PartPath(1), c.partPath) << c.dropped;
        // Just the first line is compared, since the count after it depends on what the machine's
        // root folder holds.
        EXPECT_EQ(log.text.BeforeFirst('\n'), wxString("New File: ") + c.dropped);
    }
}

TEST(InputFileNameTest, OpensTheFilesThatWereFound)
{
    TempFolder folder;
    WriteTextFile(folder / "Gig_1.WAV", "");
    WriteTextFile(folder / "Gig_2.wav", "");
    WriteTextFile(folder / "Solo.Wav", "");
    DemuxState state;
    StringLog log;
    DetectRecordingSet(wxArrayString(1, folder / "Gig_2.wav"), state, log);
    EXPECT_EQ(SetOf(state).PartName(1), "Gig_1.WAV");
    EXPECT_EQ(SetOf(state).PartName(2), "Gig_2.wav");
    // No file was found for part 3, so its name is put together from the base name, the number and
    // .wav.
    EXPECT_EQ(SetOf(state).PartName(3), "Gig_3.wav");
    DetectRecordingSet(wxArrayString(1, folder / "Solo.Wav"), state, log);
    // The names found for Gig must be gone after a new drop, or part 1 would still be Gig_1.WAV.
    EXPECT_EQ(SetOf(state).PartName(1), "Solo.Wav");
}
} // namespace
