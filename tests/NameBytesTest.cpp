/*
 * Checks that a file name made of arbitrary bytes can become a wxString and turn back into the
 * same bytes, and that the text still reaches the file. One table of byte strings feeds two
 * parameterised tests: the first works on strings alone, the second creates a real file through
 * POSIX calls and then finds, lists and renames it through text names. A separate test covers
 * names given as program arguments and the escaped form of bytes.
 */
#include "core/FileListing.h"
#include "platform/NameBytes.h"
#include "platform/Platform.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace {
// Names as old cards and odd programs write them: bytes, not always UTF-8.
struct BytesCase
{
    const char* name;
    std::string bytes;
    const char* readable; // UTF-8 of what the log shows
};

void PrintTo(const BytesCase& c, std::ostream* out)
{
    *out << c.name;
}

// Each byte outside well-formed UTF-8 shows as a U+FFFD (EF BF BD) of its own, so C4 D6 DC gives
// three marks. The overlong slash is split into two literals because a hex escape takes in all hex
// digits that follow: \xAFb would be read as one number.
const BytesCase kBytes[] = {
    {"UTF-8", "Caf\xC3\xA9_1.wav", "Caf\xC3\xA9_1.wav"},
    {"Latin-1 letter", "Caf\xE9_1.wav", "Caf\xEF\xBF\xBD_1.wav"},
    {"Latin-1 letters in a row", "\xC4\xD6\xDC.wav", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.wav"},
    {"a lead byte cut short at the end", "Take \xC3", "Take \xEF\xBF\xBD"},
    {"an overlong slash",
     "a\xC0\xAF"
     "b",
     "a\xEF\xBF\xBD\xEF\xBF\xBD"
     "b"},
    {"a surrogate written as UTF-8", "x\xED\xA0\x80y", "x\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDy"},
    {"a five-byte form", "\xF8\x88\x80\x80\x80",
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"past the last code point", "\xF4\x90\x80\x80.wav",
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.wav"},
    // A character of the private use area that a name really holds stays
    // apart from the bytes that stand for themselves.
    {"a private-use character in UTF-8", "\xF4\x80\x83\xA9",
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"bytes of C1 controls", "\x85\x9B", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"emoji", "\xF0\x9F\x8E\xB8 take", "\xF0\x9F\x8E\xB8 take"},
};

class NameBytesTest : public testing::TestWithParam<BytesCase>
{
};

TEST_P(NameBytesTest, EveryByteComesBackAndTheTextShows)
{
    if (*NoByteNames())
        GTEST_SKIP() << NoByteNames();
    const BytesCase& c = GetParam();
    const wxString text = NameFromBytes(c.bytes.c_str());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(PathBytes(text), c.bytes);
    // The length counts bytes, not characters: the first case has 10 characters but must give 11,
    // as C3 A9 is one letter.
    EXPECT_EQ(Platform::NameLength(text), c.bytes.size());
    // Only Unicode characters: the text crosses into UTF-8 (the window's
    // toolkit, a log line) without loss of its characters.
    EXPECT_NE(std::string(text.utf8_str()), "");
    EXPECT_EQ(std::string(ReadableText(text).utf8_str()), c.readable);
}

TEST_P(NameBytesTest, TheToolkitsFileFunctionsReachTheFile)
{
    if (*NoByteNames())
        GTEST_SKIP() << NoByteNames();
    const BytesCase& c = GetParam();
    TempFolder folder;
    const std::string path = PathBytes(folder.Path()) + "/" + c.bytes;
    // POSIX calls put the exact bytes on disk without the toolkit's conversion, and O_EXCL fails
    // on a name already taken.
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(file, 0) << path;
    ASSERT_EQ(write(file, "RIFF", 4), 4);
    close(file);

    const wxString name = NameFromBytes(c.bytes.c_str());
    EXPECT_TRUE(wxFileName::FileExists(folder / name));
    EXPECT_EQ(wxFileName::GetSize(folder / name), 4u);
    EXPECT_EQ(ListFiles(folder.Path(), "*"), wxArrayString(1, &name));
    EXPECT_EQ(FindFileIgnoringCase(folder.Path(), name), name);
    ASSERT_TRUE(wxRenameFile(folder / name, folder / name + ".old"));
    // Looks for the renamed file by its raw bytes, so a conversion that changed the name on the
    // way would show.
    EXPECT_EQ(access((path + ".old").c_str(), F_OK), 0) << path;
}

INSTANTIATE_TEST_SUITE_P(Cases, NameBytesTest, testing::ValuesIn(kBytes),
                         [](const testing::TestParamInfo<BytesCase>& test) {
                             return CaseName(test.param.name);
                         });

TEST(ArgumentTextTest, RefusesOnlyWhatNamesNothing)
{
    if (*NoByteNames())
        GTEST_SKIP() << NoByteNames();
    const Checked<wxString> latin = ArgumentText(3, "Caf\xE9_1.wav");
    ASSERT_TRUE(latin.Ok());
    EXPECT_EQ(PathBytes(latin.Value()), "Caf\xE9_1.wav");
    EXPECT_TRUE(ArgumentText(1, "").Ok());
    EXPECT_EQ(EmptyArgument(2).message, "argument 2 is empty: it names no file or folder");
    EXPECT_EQ(EscapedBytes("Caf\xE9_1.wav"), "Caf\\xE9_1.wav");
    // The backslash is escaped too, so a name that really contains \x09 cannot be taken for one
    // with a tab.
    EXPECT_EQ(EscapedBytes("a\\b\t\x7F"), "a\\x5Cb\\x09\\x7F");
}
} // namespace
