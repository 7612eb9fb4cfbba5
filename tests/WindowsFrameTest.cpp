// The window as Windows keeps it: its geometry in the registry, its
// settings file named after the program, its icon and version among the
// program's resources.
#include "core/AppPaths.h"
#include "TestSupport.h"
#include "platform/Platform.h"
#include "window/StrandelMain.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/msw/registry.h>
#include <wx/utils.h>

#include <set>
#include <windows.h>

namespace {
// Has no root, as the tests look below both the user's and the machine's. The four numbers lie one
// level down, in ScreenPosition.
const wxString kKey = "Software\\Ambrel's Tonmerk\\Drelmark";

// Works on the real registry under one fixed key, so two of these tests running at the same time
// would disturb each other. The tests open and close the frame themselves, because reading and
// storing the geometry are what they check.
class WindowsFrameTest : public testing::Test
{
protected:
    WindowsFrameTest()
    {
        MakeFolder(app / "Profiles");
        WriteTextFile(app / "Profiles/Band.txt", "Kick, 1\n");
        WriteTextFile(app / "drelmark.ini", "SoxDirectory=\n");
        // Only the path is set; no such program is written into the folder. It must be set before
        // Open, since the frame finds its settings file by it.
        SetExecutablePathForTesting(app / "drelmark.exe");
        ForgetGeometry();
    }

    ~WindowsFrameTest() override
    {
        // The frame has to go first: closing it stores its geometry, which would bring back the
        // key that ForgetGeometry removes.
        Close();
        SetExecutablePathForTesting(wxString());
        ForgetGeometry();
    }

    // Neither the user's nor the machine's geometry, as on a fresh system.
    static void ForgetGeometry()
    {
        // Deleting the key takes its subkeys along, ScreenPosition among them. Changes below HKLM
        // normally need administrator rights.
        for (wxRegKey::StdKey root : {wxRegKey::HKCU, wxRegKey::HKLM}) {
            wxRegKey key(root, kKey);
            if (key.Exists())
                key.DeleteSelf();
        }
    }

    // A failed ASSERT leaves this function only; the calling test goes on.
    static void Plant(wxRegKey::StdKey root, long x, long y, long width, long height)
    {
        wxRegKey key(root, kKey + "\\ScreenPosition");
        ASSERT_TRUE(key.Create());
        ASSERT_TRUE(key.SetValue("x", x));
        ASSERT_TRUE(key.SetValue("y", y));
        ASSERT_TRUE(key.SetValue("width", width));
        ASSERT_TRUE(key.SetValue("height", height));
    }

    // Overwrites the pointer, so a frame opened before must be closed first.
    void Open() { frame = new StrandelFrame(nullptr, -1); }
    // Deletes the frame at once, so its geometry is in the registry when this returns. The null
    // pointer makes a second call harmless, as when the destructor runs after a test that closed
    // the frame itself.
    void Close()
    {
        delete frame;
        frame = nullptr;
    }

    TempFolder app;
    StrandelFrame* frame = nullptr;
};

TEST_F(WindowsFrameTest, GeometryIsKeptAsFourNumbersOfTheUser)
{
    Open();
    frame->SetSize(40, 50, 700, 620);
    // Read back rather than taken from the numbers above, because the system may adjust them, and
    // before Close, which deletes the frame.
    const wxRect shown = frame->GetRect();
    Close();

    wxRegKey key(wxRegKey::HKCU, kKey + "\\ScreenPosition");
    ASSERT_TRUE(key.Exists());
    const struct
    {
        const char* name;
        int value;
    } stored[] = {{"x", shown.x}, {"y", shown.y}, {"width", shown.width}, {"height", shown.height}};
    for (const auto& value : stored) {
        // A number stored as text would fail here, even if it read back correctly.
        EXPECT_EQ(key.GetValueType(value.name), wxRegKey::Type_Dword) << value.name;
        long read = -1;
        EXPECT_TRUE(key.QueryValue(value.name, &read)) << value.name;
        EXPECT_EQ(read, value.value) << value.name;
    }
    EXPECT_FALSE(wxRegKey(wxRegKey::HKLM, kKey).Exists());
}

TEST_F(WindowsFrameTest, PlantedGeometryIsReadFromTheUserThenTheMachine)
{
    const struct
    {
        const char* name;
        bool user;
        bool machine;
        wxRect expected;
    } cases[] = {
        {"the user's", true, false, wxRect(123, 77, 640, 480)},
        {"the machine's when the user has none", false, true, wxRect(60, 70, 520, 610)},
        {"the user's before the machine's", true, true, wxRect(123, 77, 640, 480)},
        {"neither", false, false, wxRect(10, 10, 500, 600)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed in each round: the Close of the round before stored a geometry for the user,
        // which would hide the machine's in the second case.
        ForgetGeometry();
        if (c.user)
            Plant(wxRegKey::HKCU, 123, 77, 640, 480);
        if (c.machine)
            Plant(wxRegKey::HKLM, 60, 70, 520, 610);
        Open();
        if (c.user || c.machine)
            EXPECT_EQ(frame->GetRect(), c.expected);
        Close();
        // Written back for the user alone; the machine's stays as it was.
        long x = -1;
        EXPECT_TRUE(wxRegKey(wxRegKey::HKCU, kKey + "\\ScreenPosition").QueryValue("x", &x));
        // The key exists for the machine exactly when this case planted it, so closing the frame
        // neither creates nor removes it.
        EXPECT_EQ(wxRegKey(wxRegKey::HKLM, kKey).Exists(), c.machine);
    }
}

TEST_F(WindowsFrameTest, ACopyUnderAnotherNameReadsItsOwnSettingsFile)
{
    WriteTextFile(app / "drelmark.ini", "SoxDirectory=C:\\Drelmark\\SoX\\\n");
    WriteTextFile(app / "B.ini", "SoxDirectory=C:\\Tools\\SoX\\\n");
    // The trailing backslash of the setting is gone in the frame's state. b.EXE finds B.ini, as
    // Windows ignores case in file names. C.exe has no settings file and gets an empty folder; it
    // does not fall back on drelmark.ini.
    const struct
    {
        const char* program;
        const char* soxDirectory;
    } cases[] = {
        {"drelmark.exe", "C:\\Drelmark\\SoX"},
        {"B.exe", "C:\\Tools\\SoX"},
        {"b.EXE", "C:\\Tools\\SoX"},
        {"C.exe", ""},
    };
    for (const auto& c : cases) {
        SetExecutablePathForTesting(app / c.program);
        Open();
        EXPECT_EQ(frame->State().soxDirectory, c.soxDirectory) << c.program;
        frame->SetSize(wxRect(30, 40, 610, 520));
        const wxRect shown = frame->GetRect();
        Close();
        // Every copy shares the one stored geometry.
        Open();
        EXPECT_EQ(frame->GetRect(), shown) << c.program;
        Close();
    }
}

// The icon group "aaaa" holds the sizes Windows picks from; the frame and
// the taskbar take theirs from it.
TEST_F(WindowsFrameTest, IconAndVersionComeFromTheResources)
{
    // The running test program, so the icon group is read from its own resources; the version
    // further down is read from the window program's file.
    const HMODULE program = GetModuleHandleW(nullptr);
    const HRSRC found = FindResourceW(program, L"AAAA", MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
    ASSERT_NE(found, nullptr);
    // The group's header: reserved, type, count, then 14 bytes per image
    // whose first byte is the width (0 for 256).
    const auto* group = static_cast<const BYTE*>(LockResource(LoadResource(program, found)));
    ASSERT_NE(group, nullptr);
    // A 16-bit number with the low byte first. The entries start right behind it at byte 6, so the
    // second one is at 6 + 14 = 20.
    const int count = group[4] | group[5] << 8;
    std::set<int> widths;
    for (int i = 0; i < count; ++i)
        widths.insert(group[6 + 14 * i] == 0 ? 256 : group[6 + 14 * i]);
    EXPECT_EQ(widths, (std::set<int>{16, 24, 32, 48, 256}));

    Open();
    const wxIconBundle icons = frame->GetIcons();
    // Widths are a set, so this also asks for one icon per width in the frame's bundle.
    EXPECT_EQ(icons.GetIconCount(), widths.size());
    // FALLBACK_NONE keeps the bundle from offering another size in place of a missing one.
    for (int size : {16, 32})
        EXPECT_EQ(icons.GetIcon(wxSize(size, size), wxIconBundle::FALLBACK_NONE).GetWidth(), size);
    Close();

    // The version Explorer shows, in the program itself.
    const std::wstring window = wxString(DRELMARK_WINDOW_PATH).ToStdWstring();
    DWORD unused = 0;
    // Zero means that the file has no version resource or cannot be read.
    const DWORD size = GetFileVersionInfoSizeW(window.c_str(), &unused);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(window.c_str(), 0, size, info.data()));
    // VerQueryValueW points this into info and copies nothing, so info must outlive it; the same
    // holds for fixed.
    wchar_t* text = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\ProductVersion",
                               reinterpret_cast<void**>(&text), &length));
    EXPECT_EQ(wxString(text), DRELMARK_VERSION);
    VS_FIXEDFILEINFO* fixed = nullptr;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // Each 32-bit field packs two numbers: 2.5.1 has 2 and 5 in the high and low word of MS, and 1
    // in the high word of LS. The fourth number, the low word of LS, is not compared.
    EXPECT_EQ(wxString::Format("%u.%u.%u", HIWORD(fixed->dwFileVersionMS),
                               LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS)),
              DRELMARK_VERSION);
}
} // namespace
