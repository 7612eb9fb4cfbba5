/*
 * Checks how the SoX folder is read from the settings file. Each case writes its bytes to a
 * temporary file, sets a starting value, lets ReadSettingsFile change it in place and compares the
 * result. Both the file and the expected text go through the same change of separators, so one
 * table serves every system.
 */
#include "core/Settings.h"
#include "TestSupport.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

namespace {
struct SettingsCase
{
    const char* name;
    // A std::string because the UTF-16 case contains zero bytes, at which a plain C string would
    // end.
    std::string bytes;
    // The value before reading, which stays when the file has no matching key.
    const char* before;
    const char* expected;
};

// The key must start its line in exactly this spelling, with "=" right behind it. The last match
// wins, and one separator at the very end is dropped: "/a//" gives "/a/", but "/a/ " ends in a
// blank and stays whole.
const SettingsCase kCases[] = {
    {"example",
     "; folder of the SoX tool\n[Paths]\nSoxDirectory=/opt/sox/\nFoo=1\n"
     "SoxDirectory=/usr/local/sox-14/\n",
     "", "/usr/local/sox-14"},
    {"only a comment", ";SoxDirectory=/opt/sox\n", "", ""},
    {"white space before the key", " SoxDirectory=/a\n", "", ""},
    {"blank before the equals sign", "SoxDirectory =/a\n", "", ""},
    {"blank after the equals sign stays", "SoxDirectory= /a\n", "", " /a"},
    {"other letter case", "soxdirectory=/a\nSOXDIRECTORY=/b\n", "keep", "keep"},
    {"trailing blank stays with the separator before it", "SoxDirectory=/a/ \n", "", "/a/ "},
    {"one trailing separator removed", "SoxDirectory=/a//\n", "", "/a/"},
    {"single separator becomes empty", "SoxDirectory=/\n", "", ""},
    {"equals sign inside the value", "SoxDirectory=/a=b=c\n", "", "/a=b=c"},
    {"last entry wins even when empty", "SoxDirectory=/a\nSoxDirectory=\n", "", ""},
    {"no line end at the end", "SoxDirectory=/a", "", "/a"},
    {"CR line ends", "Foo=1\rSoxDirectory=/a\rBar=2\r", "", "/a"},
    {"CR LF line ends", "Foo=1\r\nSoxDirectory=/a\r\n", "", "/a"},
    {"UTF-8 with a byte-order mark", "\xEF\xBB\xBFSoxDirectory=/opt/s\xC3\xB6x\n", "",
     "/opt/s\xC3\xB6x"},
    {"UTF-16 with a byte-order mark", Utf16("SoxDirectory=/opt/sox\r\n", true), "", "/opt/sox"},
    {"ISO 8859-1 when not UTF-8", "SoxDirectory=/opt/s\xF6x\n", "", "/opt/s\xC3\xB6x"},
};

// The cases spell folders with "/"; here they take this system's separator,
// the one the setting's trailing separator is.
std::string Native(std::string bytes)
{
    const char separator = Platform::PathSeparator()[0];
    for (char& c : bytes) {
        if (c == '/')
            c = separator;
    }
    return bytes;
}

wxString NativeText(const char* utf8)
{
    return wxString::FromUTF8(Native(utf8));
}

// GoogleTest finds this by the argument's namespace and shows a failed case by its name instead of
// its raw bytes.
void PrintTo(const SettingsCase& c, std::ostream* out)
{
    *out << c.name;
}

class SettingsFileTest : public testing::TestWithParam<SettingsCase>
{
};

TEST_P(SettingsFileTest, ReadsSoxDirectory)
{
    const SettingsCase& c = GetParam();
    TempFolder folder;
    const wxString file = folder / "drelmark.ini";
    // A byte of "/" is one in UTF-16 as well: no other character of the
    // cases has it.
    WriteTextFile(file, Native(c.bytes));
    wxString soxDirectory = NativeText(c.before);
    ReadSettingsFile(file, soxDirectory);
    EXPECT_EQ(soxDirectory, NativeText(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsFileTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SettingsCase>& test) {
                             // GoogleTest allows only letters, digits and underscores here, and
                             // the case names contain blanks.
                             return CaseName(test.param.name);
                         });

TEST(SettingsFileTest, MissingFileKeepsValueAndStillDropsTrailingSeparator)
{
    TempFolder folder;
    wxString soxDirectory = NativeText("/opt/sox/");
    ReadSettingsFile(folder / "missing.ini", soxDirectory);
    EXPECT_EQ(soxDirectory, NativeText("/opt/sox"));
}
} // namespace
