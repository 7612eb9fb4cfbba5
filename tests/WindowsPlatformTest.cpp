// The Windows side of the platform layer, on the system's own calls, and
// the guarantees that rest on it through the real command line.
#include "CliRunner.h"
#include "TestSupport.h"
#include "core/Settings.h"
#include "core/SoxCommands.h"
#include "files/AtomicOutput.h"
#include "platform/FileAccess.h"
#include "platform/FilePlace.h"
#include "platform/Platform.h"
#include "platform/Subprocess.h"

#include <gtest/gtest.h>
#include <wx/filefn.h>

#include <io.h>
#include <thread>
#include <windows.h>

namespace {
// Another program's handle on a file that shares it for reading alone, as
// a player or a virus scanner opens it: the file cannot be replaced or
// removed until it is let go.
class HeldOpen
{
public:
    // A failed open leaves INVALID_HANDLE_VALUE and throws nothing, so a test has to ask Holds
    // before it relies on the file being held.
    explicit HeldOpen(const wxString& path)
        : handle(CreateFileW(path.wc_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~HeldOpen() { Release(); }
    // Two copies would close the same handle twice.
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;

    bool Holds() const { return handle != INVALID_HANDLE_VALUE; }
    // May be called again: the handle is marked invalid once closed. The test that releases early
    // depends on this, because the destructor still runs afterwards.
    void Release()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle;
};

// Looks up the system handle behind a C runtime descriptor and reads its inherit flag. It also
// answers false when the handle cannot be queried, so the tests first assert that the descriptor
// is valid.
bool Inherited(int descriptor)
{
    DWORD flags = 0;
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    return GetHandleInformation(handle, &flags) && (flags & HANDLE_FLAG_INHERIT) != 0;
}

TEST(ExclusiveFileTest, TakesOnlyAFreeNameAndIsNotHandedToSox)
{
    TempFolder folder;
    WriteTextFile(folder / "Kick.wav", "recorded");
    // A taken name must fail without touching the file: opening it with truncation would already
    // have lost the recording, which the content check below would show.
    EXPECT_EQ(Platform::CreateExclusively(folder / "Kick.wav"), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadTextFile(folder / "Kick.wav"), "recorded");

    const int created = Platform::CreateExclusively(folder / "New.wav");
    ASSERT_GE(created, 0);
    // An inherited handle would stay open in a SoX process started meanwhile, and the file could
    // then not be renamed or removed as long as SoX ran.
    EXPECT_FALSE(Inherited(created));
    EXPECT_EQ(_write(created, "abc", 3), 3);
    _close(created);
    EXPECT_EQ(ReadTextFile(folder / "New.wav"), "abc");

    const int read = Platform::OpenForReading(folder / "Kick.wav");
    ASSERT_GE(read, 0);
    EXPECT_FALSE(Inherited(read));
    _close(read);
}

class ReplaceOutputTest : public testing::Test
{
protected:
    // The earlier output that each test tries to replace.
    ReplaceOutputTest() { WriteTextFile(folder / "Kick.wav", "old take"); }

    // A finished output under its temporary name, ready to be moved.
    void Write(AtomicOutput& output)
    {
        // Create comes first, as it opens the file that Descriptor refers to. An empty error text
        // means success.
        ASSERT_EQ(output.Create().Text(), "");
        ASSERT_EQ(_write(output.Descriptor(), "new take", 8), 8);
    }

    TempFolder folder;
};

TEST_F(ReplaceOutputTest, WaitsForAnotherProgramToLetGo)
{
    AtomicOutput output(folder / "Kick.wav");
    Write(output);
    HeldOpen holder(folder / "Kick.wav");
    ASSERT_TRUE(holder.Holds());
    // Let go while the move is being tried again.
    std::thread release([&holder] {
        // Long enough for the first attempt to meet the held file, so the move succeeds only by
        // trying again for longer than this.
        Sleep(300);
        holder.Release();
    });
    // The result is kept and checked after the join. The thread uses holder by reference, and a
    // std::thread destroyed before it is joined ends the whole program.
    const wxString error = output.MoveIntoPlace().Text();
    release.join();
    EXPECT_EQ(error, "");
    EXPECT_EQ(ReadTextFile(folder / "Kick.wav"), "new take");
    // The temporary name must be gone too, as the move renames the file and leaves no copy.
    EXPECT_EQ(FileNamesIn(folder.Path()), std::vector<wxString>{"Kick.wav"});
}

TEST_F(ReplaceOutputTest, AnOutputHeldThroughoutIsNamedAndKeepsItsContent)
{
    {
        // Declared before holder, so it is destroyed after it: Kick.wav has been let go by the
        // time the output cleans up.
        AtomicOutput output(folder / "Kick.wav");
        Write(output);
        HeldOpen holder(folder / "Kick.wav");
        ASSERT_TRUE(holder.Holds());
        // Comes back with an error although the file is never let go, so the retries have an end.
        const wxString error = output.MoveIntoPlace().Text();
        EXPECT_TRUE(error.StartsWith("cannot rename the finished Kick.wav into place: another "
                                     "program holds it open"))
            << error;
        // Can be read while held, because HeldOpen shares the file for reading.
        EXPECT_EQ(ReadTextFile(folder / "Kick.wav"), "old take");
    }
    // The temporary file went with the output.
    EXPECT_EQ(FileNamesIn(folder.Path()), std::vector<wxString>{"Kick.wav"});
}

TEST(FolderLockTest, OneRunAtATimeWhileTheFolderStaysUsable)
{
    TempFolder folder;
    {
        Platform::FolderLock first;
        ASSERT_TRUE(first.Acquire(folder.Path()));
        // Refused even within one process: the lock belongs to the object, not to the program.
        Platform::FolderLock second;
        EXPECT_FALSE(second.Acquire(folder.Path()));
        // Spelt otherwise, it is the same folder.
        Platform::FolderLock third;
        EXPECT_FALSE(third.Acquire(folder.Path().Upper() + "\\"));

        // The run holding it lists, writes, replaces and removes files there.
        WriteTextFile(folder / "Kick.wav", "old");
        AtomicOutput output(folder / "Kick.wav");
        ASSERT_EQ(output.Create().Text(), "");
        EXPECT_EQ(output.MoveIntoPlace().Text(), "");
        // Lists Kick.wav alone while the lock is held, so the lock shows no file of its own in the
        // folder.
        EXPECT_EQ(FileNamesIn(folder.Path()), std::vector<wxString>{"Kick.wav"});
        EXPECT_TRUE(wxRemoveFile(folder / "Kick.wav"));

        // The lock passes to the new object, and the emptied one must not let it go. The second
        // attempt below would succeed if it did.
        Platform::FolderLock moved(std::move(first));
        EXPECT_FALSE(second.Acquire(folder.Path()));
    }
    // The block's end destroyed the holder, and that alone frees the folder.
    Platform::FolderLock after;
    EXPECT_TRUE(after.Acquire(folder.Path()));
    // A folder that does not exist gives false, as a folder in use does.
    EXPECT_FALSE(Platform::FolderLock().Acquire(folder / "missing"));
}

TEST(FileIdentityTest, EverySpellingOfAFileMeetsItAndNoOtherFile)
{
    TempFolder folder;
    MakeFolder(folder / "sub");
    WriteTextFile(folder / "Gig_1.wav", "a");
    WriteTextFile(folder / "Other.wav", "b");
    const auto identity = Platform::IdentityOf(folder / "Gig_1.wav");
    ASSERT_TRUE(identity);
    wxString forward = folder / "Gig_1.wav";
    forward.Replace("\\", "/");
    // A second directory entry for the same file. No comparison of paths could match it, so the
    // identity has to come from the file system.
    ASSERT_TRUE(CreateHardLinkW((folder / "Second name.wav").wc_str(),
                                (folder / "Gig_1.wav").wc_str(), nullptr));
    for (const wxString& spelling : {folder / "GIG_1.WAV", folder / "sub\\..\\Gig_1.wav", forward,
                                     folder / ".\\Gig_1.wav", folder / "Second name.wav"}) {
        EXPECT_EQ(Platform::IdentityOf(spelling), identity) << spelling;
        EXPECT_EQ(Platform::EntryIdentityOf(spelling), identity) << spelling;
    }
    EXPECT_NE(Platform::IdentityOf(folder / "Other.wav"), identity);
    // A missing file has no identity at all.
    EXPECT_FALSE(Platform::IdentityOf(folder / "missing.wav"));
    EXPECT_EQ(Platform::IdentityOf(folder.Path()), Platform::IdentityOf(folder.Path() + "\\"));
    // An input and an output spelt with different slashes must compare as one file.
    EXPECT_TRUE(InputPlace(folder / "Gig_1.wav").file == OutputPlace(forward).file);
    EXPECT_GT(Platform::FreeBytes(folder.Path()), 0);
}

// SoX started for a run: its errors come back, and a stop ends it however
// long it had to go.
TEST(SoxProcessTest, AStopEndsSoxAndItsErrorsComeBack)
{
    // A null input and a null output with a hundred hours of sine: SoX keeps busy without writing
    // a file, and only the stop can end it in time.
    wxArrayString endless;
    for (const char* word : {"-n", "-n", "synth", "100:00:00", "sine", "440"})
        endless.Add(word);
    // The program goes in front of its arguments.
    endless.Insert(RealSox(), 0);
    int polls = 0;
    // Answers false three times and true from the fourth call on, so SoX is already running when
    // the stop comes.
    const ProcessResult stopped = RunProcess(endless, [&polls] { return ++polls > 3; });
    EXPECT_TRUE(stopped.started);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_NE(stopped.exitCode, 0);

    TempFolder folder;
    wxArrayString failing;
    failing.Add(RealSox());
    failing.Add(folder / "missing.wav");
    failing.Add("-n");
    // Never asks for a stop, so the exit code is SoX's own.
    const ProcessResult failed = RunProcess(failing, [] { return false; });
    EXPECT_TRUE(failed.started);
    EXPECT_FALSE(failed.stopped);
    EXPECT_NE(failed.exitCode, 0);
    EXPECT_NE(failed.lastErrorLine.Find("missing.wav"), wxNOT_FOUND) << failed.errorText;
}

// The settings file names SoX's folder with or without its trailing
// backslash, on a drive, a share or relative to the program's folder.
TEST(SoxFolderTest, EitherSpellingStartsTheSameSox)
{
    // Only text is joined here, so none of these folders has to exist. A drive's root keeps its
    // backslash, a relative folder stays relative, and no setting leaves the bare program name.
    const struct
    {
        const char* setting;
        const char* program;
    } cases[] = {
        {"C:\\Tools\\SoX\\", "C:\\Tools\\SoX\\sox.exe"},
        {"C:\\Tools\\SoX", "C:\\Tools\\SoX\\sox.exe"},
        {"D:\\", "D:\\sox.exe"},
        {"\\\\server\\tools\\SoX\\", "\\\\server\\tools\\SoX\\sox.exe"},
        {"sox\\", "sox\\sox.exe"},
        {"", "sox.exe"},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        // The line ends as Windows editors write it; a carriage return left on the value would
        // turn up inside the program's path.
        WriteTextFile(folder / "drelmark.ini", std::string("SoxDirectory=") + c.setting + "\r\n");
        wxString soxDirectory;
        ReadSettingsFile(folder / "drelmark.ini", soxDirectory);
        EXPECT_EQ(SoxProgram(soxDirectory), c.program) << c.setting;
    }
}

TEST_F(CliTest, TheSoxFolderIsFoundBesideTheProgram)
{
    MakeFolder(app / "SoX 14");
    // The space in the folder's name checks that the path reaches the system as one piece.
    ASSERT_TRUE(wxCopyFile(RealSox(), app / "SoX 14\\sox.exe"));
    WriteTestWav(recordings / "Gig.wav", 2, 40);
    WriteProfile("Band", "Kick, 1\n");
    for (const wxString& setting :
         {wxString("SoX 14\\"), wxString("SoX 14"), app / "SoX 14\\", app / "SoX 14"}) {
        SCOPED_TRACE(setting);
        WriteSettings(setting);
        // A new folder for each setting, so a Kick.wav in it can only come from this run.
        TempFolder out;
        const ProgramResult result =
            Cli({"--engine", "sox", "--profile", "Band", "--output-dir", out.Path(), "Gig.wav"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(FileNamesIn(out.Path()), std::vector<wxString>{"Kick.wav"});
    }
    // The message must give the full path below the program's folder, which shows where a relative
    // setting is looked for.
    WriteSettings("Elsewhere\\");
    const ProgramResult missing = Cli({"--engine", "sox", "--profile", "Band", "Gig.wav"});
    EXPECT_NE(
        missing.err.find("SoX not found: " + std::string((app / "Elsewhere\\sox.exe").utf8_str())),
        std::string::npos)
        << missing.err;
}

// Outputs under names Windows keeps for devices or cannot store are refused
// by both engines before anything is written, naming the profile's line.
TEST_F(CliTest, NamesWindowsCannotHoldAreRefusedBeforeWriting)
{
    // A device name stays reserved with an extension, as in COM1.old, and in any case, as in con.
    // The space in "Nul , 1" is dropped before the check, so the message says Nul.wav. A | or ?
    // gets the other message, about plain file names.
    const struct
    {
        const char* profile;
        const char* message;
    } cases[] = {
        {"Kick, 1\nAUX, 2\n", "profile.txt:2: not a file name Windows can hold: AUX.wav"},
        {"con, 1\n", "profile.txt:1: not a file name Windows can hold: con.wav"},
        {"COM1.old, 1\n", "profile.txt:1: not a file name Windows can hold: COM1.old.wav"},
        {"Nul , 1\n", "not a file name Windows can hold: Nul.wav"},
        {"A|B, 1\n", "not a plain file name: A|B"},
        {"Kick?, 1\n", "not a plain file name: Kick?"},
    };
    WriteTestWav(recordings / "Gig.wav", 2, 40);
    for (const auto& c : cases) {
        for (const char* engine : {"builtin", "sox"}) {
            SCOPED_TRACE(std::string(c.profile) + engine);
            TempFolder out;
            WriteTextFile(app / "profile.txt", c.profile);
            const ProgramResult result =
                Cli({"--engine", engine, "--profile-file", app / "profile.txt", "--output-dir",
                     out.Path(), "Gig.wav"});
            EXPECT_EQ(result.exitCode, 2) << result.err;
            EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
            // In the cases that start with a valid Kick, that output must be missing too: one bad
            // name refuses the whole profile.
            EXPECT_TRUE(FileNamesIn(out.Path()).empty());
        }
    }
}

// Spaces, accents, CJK and emoji in the folder, the recording's name and
// the profile's names, through both engines: SoX too reads and writes them.
TEST_F(CliTest, NamesBeyondTheCodePageArriveWhole)
{
    // Spelt as UTF-8 bytes, so the test does not depend on the encoding the compiler assumes for
    // the source.
    const wxString take = wxString::FromUTF8("Caf\xC3\xA9 \xE9\xBC\x93 \xF0\x9F\xA5\x81");
    const wxString folder =
        recordings /
        wxString::FromUTF8("Zo\xC3\xAB \xE3\x83\x9F\xE3\x83\x83\xE3\x82\xAF\xE3\x82\xB9");
    MakeFolder(folder);
    WriteTestWav(folder + "\\" + take + "_1.wav", 3, 40, 1);
    WriteTestWav(folder + "\\" + take + "_2.wav", 3, 30, 2);
    WriteTextFile(app / "profile.txt",
                  "Kick \xF0\x9F\xA5\x81, 1\nKeys \xC3\xA9\xE9\x8D\xB5, 2 3\n");
    for (const char* engine : {"builtin", "sox"}) {
        SCOPED_TRACE(engine);
        TempFolder scratch;
        const wxString out = scratch / wxString::FromUTF8("Stems \xF0\x9F\x8E\xB8");
        MakeFolder(out);
        // Names the second part only; the first has to be found through the same unusual name.
        const ProgramResult result = Cli({"--engine", engine, "--profile-file", app / "profile.txt",
                                          "--output-dir", out, folder + "\\" + take + "_2.wav"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(FileNamesIn(out),
                  (std::vector<wxString>{wxString::FromUTF8("Keys \xC3\xA9\xE9\x8D\xB5.wav"),
                                         wxString::FromUTF8("Kick \xF0\x9F\xA5\x81.wav")}));
        const WavContent keys =
            ReadWav(out + "\\" + wxString::FromUTF8("Keys \xC3\xA9\xE9\x8D\xB5.wav"));
        ASSERT_EQ(keys.channels, 2);
        // 40 frames of part 1 and 30 of part 2.
        ASSERT_EQ(keys.samples[0].size(), 70u);
        EXPECT_EQ(keys.samples[0][0], TestSample(2, 1, 0));
        // Keys takes channels 2 and 3, so its second channel is channel 3, and frame 69 is 69 - 40
        // = 29 in part 2.
        EXPECT_EQ(keys.samples[1][69], TestSample(3, 2, 29));
    }
}

TEST_F(CliTest, ASecondRunIntoTheSameFolderIsRefused)
{
    WriteTestWav(recordings / "Gig.wav", 2, 40);
    WriteProfile("Band", "Kick, 1\n");
    TempFolder out;
    // The test itself plays the other run by holding the output folder's lock. The recordings'
    // folder stays free, so the refusal concerns where the run writes.
    Platform::FolderLock running;
    ASSERT_TRUE(running.Acquire(out.Path()));
    const ProgramResult result = Cli({"--profile", "Band", "--output-dir", out.Path(), "Gig.wav"});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.err.find("another run of Drelmark is writing into"), std::string::npos)
        << result.err;
    EXPECT_TRUE(FileNamesIn(out.Path()).empty());
}
} // namespace
