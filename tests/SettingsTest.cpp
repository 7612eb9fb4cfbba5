#include "core/Settings.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {
struct SettingsCase
{
    const char* name;
    std::string bytes;
    const char* before;
    const char* expected;
};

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
    WriteTextFile(file, c.bytes);
    wxString soxDirectory = wxString::FromUTF8(c.before);
    ReadSettingsFile(file, soxDirectory);
    EXPECT_EQ(soxDirectory, wxString::FromUTF8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsFileTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SettingsCase>& test) {
                             return CaseName(test.param.name);
                         });

TEST(SettingsFileTest, MissingFileKeepsValueAndStillDropsTrailingSeparator)
{
    TempFolder folder;
    wxString soxDirectory = "/opt/sox/";
    ReadSettingsFile(folder / "missing.ini", soxDirectory);
    EXPECT_EQ(soxDirectory, "/opt/sox");
}
} // namespace
