/*
 * Checks how a recorder's card is sorted into recordings, with files written to temporary folders.
 * The fixture fills one card with sessions, numbered sets, single files and faulty sets; its
 * helper turns each result, set or refusal, into one line of text without the card's path, so that
 * cases compare plain strings. That card is read in two ways: by folder, which gives a list, and
 * by a named file, which gives the one set around it. The last two tests build a small folder per
 * case and also check the kind of refusal.
 */
#include "core/RecorderSets.h"
#include "TestSupport.h"
#include "WavBytes.h"

#include "platform/Platform.h"

#include <gtest/gtest.h>

namespace {
// A recorder's card: sessions of chunks, numbered sets, single files, and
// what goes wrong on real cards.
class RecorderSetsTest : public testing::Test
{
protected:
    // gtest builds a new fixture for each test, so each starts from a freshly written card. A
    // recording added here must also be added to the list expected by
    // AFolderYieldsEverySetOnceInNameOrder, which compares the whole card.
    RecorderSetsTest()
    {
        MakeFolder(card / "Soundcheck");
        WriteTestWav(card / "Soundcheck/00000001.WAV", 2, 10, 1);
        WriteTestWav(card / "Soundcheck/00000002.WAV", 2, 10, 2);
        WriteTestWav(card / "Soundcheck/Kick.wav", 1, 20); // an earlier output
        // One chunk is enough for a session, and the set takes the folder's name: Encore, not
        // 00000001.
        MakeFolder(card / "Encore");
        WriteTestWav(card / "Encore/00000001.WAV", 2, 10, 1);
        // A folder with a WAV file but no chunk names is no session, so nothing from it is
        // expected in the scan.
        MakeFolder(card / "Exports");
        WriteTestWav(card / "Exports/Mix.wav", 2, 10);
        // Only the name tells this folder from Encore, yet the scan must leave it out.
        MakeFolder(card / ".Trashes");
        WriteTestWav(card / ".Trashes/00000001.WAV", 2, 10);

        // Parts that follow each other in time.
        WriteBroadcastWav(card / "Gig_01.wav", 2, 10, 1, 1728000000);
        // Starts ten later than Gig_01, so the two can follow each other. The T01 pair below
        // shares one start and is refused for it.
        WriteBroadcastWav(card / "Gig_02.wav", 2, 10, 2, 1728000010);
        WriteTextFile(card / "._Gig_01.wav", "resource fork of another system");
        WriteTestWav(card / "Gig_2024-03-05.wav", 2, 10);
        WriteTestWav(card / "Gig_2024-03-06.wav", 2, 10);
        // As text, Set_10 sorts before Set_9, and it is written first too; only comparing the
        // numbers 9 and 10 gives the expected order.
        WriteTestWav(card / "Set_10.wav", 2, 10, 2);
        WriteTestWav(card / "Set_9.wav", 2, 10, 1);
        WriteTestWav(card / "Jam_1.wav", 2, 10, 1);
        WriteTestWav(card / "Jam_3.wav", 2, 10, 3);
        WriteTestWav(card / "Show_1.wav", 2, 10, 1);
        WriteTestWav(card / "Show_2.wav", 2, 10, 2);
        WriteTestWav(card / "Show_Kick.wav", 1, 20);
        WriteBroadcastWav(card / "T01_1.WAV", 1, 10, 1, 1728000000);
        WriteBroadcastWav(card / "T01_2.WAV", 1, 10, 2, 1728000000);
        // 1 and 01 are the same number in two spellings, so the pair has no order and is refused
        // as a whole.
        WriteTestWav(card / "Dup_1.wav", 2, 10, 1);
        WriteTestWav(card / "Dup_01.wav", 2, 10, 1);
        // A number at the end does not make a part by itself: without a neighbour the name stays
        // whole, TASCAM_0001.
        WriteTestWav(card / "TASCAM_0001.wav", 2, 10);
        WriteTextFile(card / "Notes.txt", "setlist");
    }

    // A set as "name: its parts from the card, in order", a refusal as its
    // message, paths taken from the card.
    wxString Described(const Checked<RecordingSet>& found) const
    {
        const wxString cardPath = card.Path() + Platform::PathSeparator();
        if (!found.Ok()) {
            wxString message = found.Why().message;
            message.Replace(cardPath, "");
            return message;
        }
        const RecordingSet& set = found.Value();
        // Two rules are checked on each set described, whatever its case is about: the count
        // agrees with the names held, and a set is numbered exactly when it has more than one
        // part.
        EXPECT_EQ(set.partCount, static_cast<int>(set.partNames.size())) << set.baseName;
        EXPECT_EQ(set.numbered, set.partCount > 1) << set.baseName;
        wxString text = set.baseName + ":";
        // Parts are counted from 1, so the last one is partCount itself.
        for (int part = 1; part <= set.partCount; ++part) {
            wxString path = set.PartPath(part);
            path.Replace(cardPath, "");
            // Folders on the card as the cases spell them.
            path.Replace(Platform::PathSeparator(), "/");
            text += (part == 1 ? " " : " + ") + path;
        }
        return text;
    }

    TempFolder card;
};

TEST_F(RecorderSetsTest, AFolderYieldsEverySetOnceInNameOrder)
{
    std::vector<wxString> found;
    // The folder is given with a trailing separator on purpose. If it were doubled in the part
    // paths, Described would cut just one, and "/Gig_01.wav" would fail the comparison.
    for (const Checked<RecordingSet>& set :
         FindRecorderSets(card.Path() + Platform::PathSeparator()))
        found.push_back(Described(set));
    // Comparing the whole list checks order, completeness and what must be absent at once. A
    // refusal takes the place of its set and does not end the scan: Jam is refused, and Set and
    // Show still follow.
    EXPECT_EQ(found, (std::vector<wxString>{
                         "Dup_01.wav and Dup_1.wav carry the same part number",
                         "Encore: Encore/00000001.WAV",
                         "Gig: Gig_01.wav + Gig_02.wav",
                         "Gig_2024-03-05: Gig_2024-03-05.wav",
                         "Gig_2024-03-06: Gig_2024-03-06.wav",
                         "Jam_2.wav is missing: the parts go from Jam_1.wav to Jam_3.wav",
                         "Set: Set_9.wav + Set_10.wav",
                         "Show: Show_1.wav + Show_2.wav",
                         "Show_Kick: Show_Kick.wav",
                         "Soundcheck: Soundcheck/00000001.WAV + Soundcheck/00000002.WAV",
                         "T01_1.WAV and T01_2.WAV start at the same moment (time reference "
                         "1728000000): they are tracks of one take, not parts of one recording",
                         "TASCAM_0001: TASCAM_0001.wav",
                     }));
}

TEST_F(RecorderSetsTest, ASessionFolderYieldsItsChunksOnly)
{
    std::vector<wxString> found;
    for (const Checked<RecordingSet>& set : FindRecorderSets(card / "Soundcheck"))
        found.push_back(Described(set));
    EXPECT_EQ(found, (std::vector<wxString>{
                         "Soundcheck: Soundcheck/00000001.WAV + Soundcheck/00000002.WAV"}));
}

TEST_F(RecorderSetsTest, AFileYieldsTheSetItBelongsTo)
{
    const struct
    {
        const char* named;
        const char* set;
    } cases[] = {
        {"Gig_02.wav", "Gig: Gig_01.wav + Gig_02.wav"},
        {"Set_10.wav", "Set: Set_9.wav + Set_10.wav"},
        {"set_10.WAV", "Set: Set_9.wav + Set_10.wav"},
        {"Show_Kick.wav", "Show_Kick: Show_Kick.wav"},
        {"Gig_2024-03-05.wav", "Gig_2024-03-05: Gig_2024-03-05.wav"},
        {"TASCAM_0001.wav", "TASCAM_0001: TASCAM_0001.wav"},
        {"Soundcheck/00000002.WAV",
         "Soundcheck: Soundcheck/00000001.WAV + Soundcheck/00000002.WAV"},
        {"Soundcheck/Kick.wav", "Kick: Soundcheck/Kick.wav"},
        {"Encore/00000001.WAV", "Encore: Encore/00000001.WAV"},
        {"Jam_3.wav", "Jam_2.wav is missing: the parts go from Jam_1.wav to Jam_3.wav"},
        {"T01_2.WAV", "T01_1.WAV and T01_2.WAV start at the same moment (time reference "
                      "1728000000): they are tracks of one take, not parts of one recording"},
        {"Notes.txt", "Notes.txt: not a .WAV file"},
    };
    for (const auto& c : cases) {
        const Checked<RecordingSet> found = RecogniseRecorderSet(card / c.named);
        EXPECT_EQ(Described(found), c.set) << c.named;
        if (found.Ok()) {
            // The path is kept as it was asked for, not as the card spells it: for set_10.WAV the
            // part reads Set_10.wav, while namedPath still ends in set_10.WAV.
            EXPECT_EQ(found.Value().namedPath, card / c.named);
        }
    }
}

// The name of the absent file has to be made up from its neighbours, including the width of the
// number: 09 and 11 give 10, 01 and 03 give 02, and eight-digit chunks give 00000003.
TEST(RecorderSetsMissingPartTest, IsNamedWithTheNumberingOfItsNeighbours)
{
    const struct
    {
        const char* name;
        std::vector<const char*> files;
        const char* missing;
    } cases[] = {
        {"leading zeros", {"Gig_01.wav", "Gig_03.wav"}, "Gig_02.wav"},
        {"leading zeros passing ten", {"Gig_09.wav", "Gig_11.wav"}, "Gig_10.wav"},
        {"plain numbers passing ten", {"Gig_9.wav", "Gig_11.wav"}, "Gig_10.wav"},
        {"chunks", {"00000001.WAV", "00000002.WAV", "00000004.WAV"}, "00000003.WAV"},
    };
    for (const auto& c : cases) {
        // The scan takes in the whole folder, so a shared one would mix the Gig files of several
        // cases into one set.
        TempFolder folder;
        for (const char* file : c.files)
            WriteTestWav(folder / file, 2, 10);
        const std::vector<Checked<RecordingSet>> found = FindRecorderSets(folder.Path());
        ASSERT_EQ(found.size(), 1u) << c.name;
        ASSERT_FALSE(found[0].Ok()) << c.name;
        EXPECT_EQ(found[0].Why().kind, Refusal::Kind::PartMissing) << c.name;
        EXPECT_EQ(found[0].Why().subject, folder / c.missing) << c.name;
    }
}
TEST(RecorderSetsTakeTest, TracksOfOneTakeAreToldByTheirStartWhateverTheirCodingHistory)
{
    const struct
    {
        const char* name;
        size_t history;
    } cases[] = {
        {"no coding history", 0},
        {"a coding history of 20 kB", 20 << 10},
        {"a coding history of 200 kB", 200 << 10},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        const std::string history(c.history, 'A');
        // Both files are written from the same arguments, so their starts are equal and just the
        // names suggest parts 1 and 2. The history grows to 204800 characters in the last case,
        // which must not hide the time reference.
        for (const char* name : {"T01_1.WAV", "T01_2.WAV"})
            WriteTextFile(folder / name,
                          WavBytes::Riff({{"fmt ", WavBytes::Fmt(1)},
                                          {"bext", WavBytes::Bext("take", history, 1728000000)},
                                          {"data", WavBytes::Samples(1, 10, 1)}}));
        const std::vector<Checked<RecordingSet>> found = FindRecorderSets(folder.Path());
        ASSERT_EQ(found.size(), 1u) << c.name;
        ASSERT_FALSE(found[0].Ok()) << c.name;
        EXPECT_EQ(found[0].Why().kind, Refusal::Kind::NotParts) << c.name;
        EXPECT_NE(found[0].Why().message.find("start at the same moment (time reference "
                                              "1728000000)"),
                  wxString::npos)
            << c.name;
    }
}
} // namespace
