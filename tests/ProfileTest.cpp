/*
 * Checks how profiles are found and read: which files of a folder are listed and in what order,
 * how a line is cut at its commas, which encodings and line ends decode, and which strings pass as
 * remix arguments. Most tests write bytes into a TempFolder, read them back and compare with a
 * table of cases. ReadProfile fills two parallel arrays, while ReadProfileEntries returns a
 * Checked that holds either the entries with their line numbers or a Refusal. The last test runs
 * ReadProfile and IsRemixSpecification over the shipped profiles.
 */
#include "core/Profile.h"
#include "core/ProfileCatalogue.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <wx/log.h>

#include <cstdint>

namespace {
wxArrayString Strings(std::initializer_list<const char*> items)
{
    wxArrayString strings;
    // Decoded as UTF-8 explicitly, since a plain const char* would be converted by the current
    // locale.
    for (const char* item : items)
        strings.Add(wxString::FromUTF8(item));
    return strings;
}

// The order is that of the code values: "2" (0x32), capitals, "_" (0x5F), small letters, then É
// (0xC9). A sort by language rules would put "acoustic" before "Band".
TEST(ScanProfilesTest, ListsTextFilesSortedByCodeValue)
{
    TempFolder folder;
    // The last five names must be left out, for their extension or their leading dot, while .TXT
    // counts as .txt. É stands in a literal of its own because a hex escape takes in every hex
    // digit after it, and the "c" of "clair" is one.
    for (const char* name :
         {"acoustic.txt", "Band Live.txt", "Zoo.txt", "Band.TXT", "_Test.txt", "2 Mics.txt",
          "\xC3\x89"
          "clair.txt",
          "readme.md", "Band.txt.bak", "Band.text", ".Hidden.txt", ".txt"})
        WriteTextFile(folder / wxString::FromUTF8(name), "");
    // A folder with a fitting name and a file one level down: neither is a profile of this folder.
    MakeFolder(folder / "Old.txt");
    MakeFolder(folder / "sub");
    WriteTextFile(folder / "sub/Inner.txt", "");

    EXPECT_EQ(ScanProfiles(folder.Path()),
              Strings({"2 Mics", "Band", "Band Live", "Zoo", "_Test", "acoustic",
                       "\xC3\x89"
                       "clair"}));
    EXPECT_TRUE(ScanProfiles(folder / "missing").empty());
}

// By code points the first check would come out the other way: U+1F3B8 is the greater number, but
// its first unit, 0xD83C, is below 0xFF21.
TEST(ScanProfilesTest, SortsByUtf16CodeUnits)
{
    // U+1F3B8 is a surrogate pair in UTF-16 and so sorts before U+FF21.
    EXPECT_LT(
        CompareUtf16(wxString::FromUTF8("\xF0\x9F\x8E\xB8"), wxString::FromUTF8("\xEF\xBC\xA1")),
        0);
    EXPECT_LT(CompareUtf16("Band", "Band Live"), 0);
}

// Only the extension is matched without regard to case; the name itself must match exactly. A
// profile without a file gets the plain name with ".txt".
TEST(ProfileFileNameTest, FindsTheCatalogueFileWhateverTheCaseOfItsExtension)
{
    TempFolder folder;
    WriteTextFile(folder / "Band.TXT", "");
    WriteTextFile(folder / "band.txt", "");
    EXPECT_EQ(ProfileFileName(folder.Path(), "Band"), "Band.TXT");
    EXPECT_EQ(ProfileFileName(folder.Path(), "band"), "band.txt");
    EXPECT_EQ(ProfileFileName(folder.Path(), "Gone"), "Gone.txt");
}

struct LineCase
{
    const char* line;
    bool usable;
    const char* outputName;
    const char* remixSpec;
};

// The cut is at the last comma with at least one character on both sides; the name then ends at
// the first comma. So "a,b," gives "a" and "b,", since nothing follows its last comma. Blanks go
// from the end of the name and around the arguments, but stay in front of the name, and a lone
// blank stays an argument.
TEST(ReadProfileTest, CutsEveryLineIntoNameAndRemixArguments)
{
    const LineCase cases[] = {
        {"Kick, 1", true, "Kick", "1"},
        {"  Snare Top ,2  ", true, "  Snare Top", "2"},
        {"Keys, 3 4", true, "Keys", "3 4"},
        {"Gtr, 5, 6", true, "Gtr", "6"},
        {"a,b,", true, "a", "b,"},
        {"Kick, ", true, "Kick", " "},
        {" ,1", true, "", "1"},
        {",,,", true, "", ","},
        {"Vox\t,\t7v0.5\t", true, "Vox", "7v0.5"},
        {"Kick,", false, "", ""},
        {",1", false, "", ""},
        {"Kick 1", false, "", ""},
        {"", false, "", ""},
    };
    TempFolder folder;
    std::string text;
    wxArrayString expectedNames;
    wxArrayString expectedSpecs;
    // All lines go into one file, so a line wrongly taken or dropped shifts the ones after it and
    // the comparison of the arrays fails.
    for (const LineCase& c : cases) {
        text += std::string(c.line) + "\n";
        if (c.usable) {
            expectedNames.Add(c.outputName);
            expectedSpecs.Add(c.remixSpec);
        }
    }
    WriteTextFile(folder / "Band.txt", text);
    wxArrayString names;
    wxArrayString specs;
    ASSERT_TRUE(ReadProfile(folder.Path(), "Band", names, specs));
    EXPECT_EQ(names, expectedNames);
    EXPECT_EQ(specs, expectedSpecs);
}

std::string Utf32le(const std::string& ascii)
{
    // The length is given because the literal holds zero bytes: without it the string would end
    // after FF FE, which is the mark of UTF-16.
    std::string out("\xFF\xFE\0\0", 4);
    for (char c : ascii)
        out += std::string{c, '\0', '\0', '\0'};
    return out;
}

TEST(ReadProfileTest, DecodesEveryEncodingAndLineEnd)
{
    const std::string plain = "Kick, 1\nSnare, 2\n";
    const struct
    {
        const char* name;
        std::string bytes;
        // In UTF-8 whatever the file holds: the single byte E4 is no valid UTF-8 before an "s" and
        // must come out as C3 A4.
        const char* firstName;
    } files[] = {
        {"UTF-8", plain, "Kick"},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + plain, "Kick"},
        {"UTF-16 LE", Utf16(plain, true), "Kick"},
        {"UTF-16 BE", Utf16(plain, false), "Kick"},
        {"UTF-32 LE", Utf32le(plain), "Kick"},
        {"CR line ends", "Kick, 1\rSnare, 2", "Kick"},
        {"mixed line ends", "Kick, 1\r\nSnare, 2\n", "Kick"},
        {"ISO 8859-1", "K\xE4se, 1\nSnare, 2\r\n", "K\xC3\xA4se"},
        {"UTF-8 letter", "K\xC3\xA4se, 1\nSnare, 2", "K\xC3\xA4se"},
    };
    for (const auto& file : files) {
        TempFolder folder;
        WriteTextFile(folder / "p.txt", file.bytes);
        wxArrayString names;
        wxArrayString specs;
        ASSERT_TRUE(ReadProfile(folder.Path(), "p", names, specs)) << file.name;
        EXPECT_EQ(names, Strings({file.firstName, "Snare"})) << file.name;
        EXPECT_EQ(specs, Strings({"1", "2"})) << file.name;
    }
}

// Counts what is logged as an error or a warning.
class CountingLog : public wxLog
{
public:
    int problems = 0;

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString&) override
    {
        // The toolkit's levels grow as they get less serious, so this takes errors and warnings
        // but no plain messages.
        if (level <= wxLOG_Warning)
            ++problems;
    }
};

// UTF-32 values that are no character are refused as undecodable, as the
// files wxTextFile cannot decode are, and without a message of the toolkit's.
TEST(ReadProfileTest, RefusesUtf32ValuesThatAreNoCharacters)
{
    // Takes numbers instead of characters so that values outside Unicode can be written, low byte
    // first: 0xD800 becomes 00 D8 00 00.
    const auto utf32 = [](std::initializer_list<std::uint32_t> codes) {
        std::string bytes("\xFF\xFE\0\0", 4);
        for (const std::uint32_t code : codes) {
            for (int shift = 0; shift < 32; shift += 8)
                bytes += static_cast<char>(code >> shift & 0xFF);
        }
        return bytes;
    };
    const struct
    {
        const char* name;
        std::string bytes;
        // Where strings are UTF-16 (Windows) a value past U+10FFFF never
        // reaches them: the toolkit reads such a file as text of the
        // system's code page, and all that must hold is that it says nothing.
        bool readAsOtherText;
    } files[] = {
        {"a surrogate", utf32({'K', ',', ' ', 0xD800, '1', '\n'}), false},
        {"a value past U+10FFFF", utf32({'K', ',', ' ', '1', 0x110000, '\n'}),
         sizeof(wchar_t) == 2},
        {"in a comment", utf32({'K', ',', ' ', '1', '\n', 0xDFFF, '\n'}), false},
    };
    for (const auto& file : files) {
        TempFolder folder;
        WriteTextFile(folder / "Band.txt", file.bytes);
        CountingLog* log = new CountingLog;
        // The toolkit takes over the target it is given and hands back the one before, which must
        // be put back before the next file.
        wxLog* previous = wxLog::SetActiveTarget(log);
        const Checked<Profile> profile = ReadProfileEntries(folder / "Band.txt");
        // Copied now, because the next line gets this log back from the toolkit and deletes it.
        const int problems = log->problems;
        delete wxLog::SetActiveTarget(previous);
        EXPECT_EQ(problems, 0) << file.name;
        if (file.readAsOtherText)
            continue;
        ASSERT_FALSE(profile.Ok()) << file.name;
        EXPECT_EQ(profile.Why().kind, Refusal::Kind::ProfileUnreadable) << file.name;
    }
    // The last character Unicode has is one, and so is an emoji, in a
    // wchar_t of 16 bits two surrogates.
    TempFolder folder;
    WriteTextFile(folder / "Band.txt", utf32({'K', ',', ' ', '1', '\n', 0x10FFFD, '\n'}));
    EXPECT_TRUE(ReadProfileEntries(folder / "Band.txt").Ok());
    WriteTextFile(folder / "Drums.txt", "\xF0\x9F\xA5\x81 Drums, 1\n");
    const Checked<Profile> drums = ReadProfileEntries(folder / "Drums.txt");
    ASSERT_TRUE(drums.Ok());
    EXPECT_EQ(drums.Value().entries.at(0).outputName, wxString::FromUTF8("\xF0\x9F\xA5\x81 Drums"));
}

// Each entry as "line: name, remix arguments".
std::vector<std::string> NumberedEntries(const Profile& profile)
{
    std::vector<std::string> entries;
    for (const ProfileEntry& entry : profile.entries)
        entries.push_back(std::to_string(entry.line) + ": " + entry.outputName.utf8_string() +
                          ", " + entry.remixSpec.utf8_string());
    return entries;
}

TEST(ReadProfileTest, KeepsTheLineOfEachEntry)
{
    const std::string lines = "# Band\n\nnotes without a comma\nKick, 1\n\n"
                              "Kick,\n,1\n\t\nSnare, 2\n";
    const std::vector<std::string> expected{"4: Kick, 1", "9: Snare, 2"};
    const struct
    {
        const char* name;
        std::string bytes;
    } files[] = {
        {"LF line ends", lines},
        {"CRLF line ends", "# Band\r\n\r\nnotes without a comma\r\nKick, 1\r\n\r\n"
                           "Kick,\r\n,1\r\n\t\r\nSnare, 2\r\n"},
        {"CR line ends and no end on the last", "# Band\r\rnotes without a comma\rKick, 1\r\r"
                                                "Kick,\r,1\r\t\rSnare, 2"},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + lines},
        {"UTF-16 LE", Utf16(lines, true)},
    };
    for (const auto& file : files) {
        TempFolder folder;
        WriteTextFile(folder / "Band.txt", file.bytes);
        const Checked<Profile> profile = ReadProfileEntries(folder / "Band.txt");
        ASSERT_TRUE(profile.Ok()) << file.name;
        EXPECT_EQ(profile.Value().fileName, "Band.txt") << file.name;
        EXPECT_EQ(NumberedEntries(profile.Value()), expected) << file.name;
    }
    // The temporary folder lives until the end of the statement, so it is the file that is
    // missing. The refusal is of the same kind as for a file that cannot be decoded.
    const Checked<Profile> missing = ReadProfileEntries(TempFolder() / "Gone.txt");
    ASSERT_FALSE(missing.Ok());
    EXPECT_EQ(missing.Why().kind, Refusal::Kind::ProfileUnreadable);
}

// A file that can be read but has no entries is a success with empty arrays; only a missing one
// returns false.
TEST(ReadProfileTest, EmptyOrMissingFiles)
{
    TempFolder folder;
    WriteTextFile(folder / "Empty.txt", "");
    WriteTextFile(folder / "Notes.txt", "only words here\n\nno commas\n");
    for (const char* name : {"Empty", "Notes"}) {
        wxArrayString names;
        wxArrayString specs;
        EXPECT_TRUE(ReadProfile(folder.Path(), name, names, specs)) << name;
        EXPECT_TRUE(names.empty() && specs.empty()) << name;
    }
    wxArrayString names;
    wxArrayString specs;
    EXPECT_FALSE(ReadProfile(folder.Path(), "Missing", names, specs));
    EXPECT_TRUE(names.empty() && specs.empty());
}

// A valid channel in front does not save what follows it: an effect name, a colon, a path or a
// semicolon refuses the whole string. Options such as -m count only at the start and need a
// channel after them.
TEST(RemixSpecificationTest, AcceptsOnlyRemixArguments)
{
    const struct
    {
        const char* spec;
        bool accepted;
    } cases[] = {
        {"1", true},
        {"3 4", true},
        {"0", true},
        {"1,2", true},
        {"1v0.5,2v0.5", true},
        {"1p-6", true},
        {"2i", true},
        {"1-3", true},
        {"4-", true},
        {"-2", true},
        {"-m 1 2", true},
        {"-a 1v.5", true},
        {"-p 1 2", true},
        {"1  2", true},
        {" ", false},
        {"", false},
        {"-m", false},
        {"1 trim 0 1", false},
        {"1 : vol 2", false},
        {"1 noiseprof /tmp/x", false},
        {"1 -m", false},
        {"1;2", false},
        {"\"1\"", false},
        {"b,", false},
        // SoX takes these: "1," as channel 1, "," as channel 1 too (a left-out
        // channel is 1); see RemixTest.cpp.
        {"1,", true},
        {",", true},
        // SoX refuses these, so a profile with them is refused before anything
        // is written, no longer when SoX runs; "1-0" crashes SoX.
        {"0-2", false},
        {"0v2", false},
        {"1-0", false},
        {"1.5", false},
        // And takes exponents.
        {"1v1e-1", true},
        {"1 --help", false},
        {"1v", true},
        {"x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsRemixSpecification(c.spec), c.accepted) << "'" << c.spec << "'";
    // Blanks and tabs both separate, and those at the ends give no empty words.
    EXPECT_EQ(RemixWords(" 3\t4 "), Strings({"3", "4"}));
}
} // namespace

namespace {
// The profiles we ship must run as they are: every entry a plain name and a
// remix specification, and no comment line mistaken for an entry.
TEST(ShippedProfilesTest, EveryEntryIsUsable)
{
    const wxString folder = SHIPPED_PROFILES_DIR;
    const wxArrayString profiles = ScanProfiles(folder);
    // A missing folder scans as empty, and the loop below would then pass without checking
    // anything.
    ASSERT_GE(profiles.size(), 3u);
    for (const wxString& profile : profiles) {
        wxArrayString names;
        wxArrayString specs;
        ASSERT_TRUE(ReadProfile(folder, profile, names, specs)) << profile;
        EXPECT_FALSE(names.empty()) << profile;
        for (size_t i = 0; i < names.size(); ++i) {
            EXPECT_TRUE(IsRemixSpecification(specs[i]))
                << profile << ": " << names[i] << ", " << specs[i];
            // The name becomes a file name, so a slash would point into another folder.
            EXPECT_FALSE(names[i].empty() || names[i].Contains("/")) << profile << ": " << names[i];
        }
    }
}
} // namespace
