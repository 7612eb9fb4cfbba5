#include "core/AppPaths.h"
#include "window/StrandelMain.h"
#include "TestSupport.h"
#include "window/ToolkitAnimations.h"
#include "platform/Platform.h"
#include "window/WindowGeometry.h"

#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <cstdlib>
#include <memory>

namespace {
// A program folder of its own (profiles, settings file) and a configuration
// folder of its own, so no test touches the real ones.
class FrameTest : public testing::Test
{
protected:
    // Has to run before Open, which reads these files. The profiles differ in the case of their
    // extension, so both .txt and .TXT must be accepted, and Band is written first although it is
    // listed second.
    FrameTest()
    {
        MakeFolder(app / "Profiles");
        WriteTextFile(app / "Profiles/Band.txt", "Kick, 1\nKeys, 3 4\n");
        WriteTextFile(app / "Profiles/Acoustic.TXT", "Guitar, 2\n");
        WriteTextFile(app / "drelmark.ini", "SoxDirectory=\n");
        SetExecutablePathForTesting(app / "drelmark");
        wxSetEnv("XDG_CONFIG_HOME", config.Path());
    }

    ~FrameTest() override
    {
        // The window goes while the program path still points to the temporary folder; after Close
        // the pointer is null and this does nothing.
        delete frame;
        SetExecutablePathForTesting(wxString());
    }

    void Open() { frame = new StrandelFrame(nullptr, -1); }

    void Close()
    {
        delete frame;
        frame = nullptr;
    }

    template <typename Control> Control* Find(const char* name)
    {
        auto* control = dynamic_cast<Control*>(wxWindow::FindWindowByName(name, frame));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }

    wxString LogText() { return Find<wxTextCtrl>("ID_TX_STATUS")->GetValue(); }

    void Drop(const wxString& path)
    {
        auto* target = dynamic_cast<DnDFile*>(Find<wxTextCtrl>("ID_TX_STATUS")->GetDropTarget());
        ASSERT_NE(target, nullptr);
        EXPECT_TRUE(target->OnDropFiles(3, 4, wxArrayString(1, path)));
    }

    // Handles the event before returning. The splitting test compares the finished log on the very
    // next line, so that run has to be complete by then.
    void ClickProcess()
    {
        wxButton* button = Find<wxButton>("ID_BT_PROCESS");
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->Command(click);
    }

    TempFolder app;
    TempFolder config;
    TempFolder recordings;
    StrandelFrame* frame = nullptr;
};

TEST_F(FrameTest, OpensWithItsControlsAndStartText)
{
    Open();
    EXPECT_EQ(frame->GetTitle(), "Ambrel's Drelmark");
    EXPECT_EQ(frame->GetName(), "wxID_ANY");
    EXPECT_EQ(frame->GetClientSize(), wxSize(560, 450));
    EXPECT_EQ(LogText(), "--- Drag a file here ---");
    EXPECT_EQ(Find<wxStaticText>("ID_STATICTEXT1")->GetLabel(),
              "Drag first audio file into the text box");
    EXPECT_EQ(Find<wxStaticText>("ID_STATICTEXT2")->GetLabel(), "Profile");
    EXPECT_FALSE(Find<wxTextCtrl>("ID_TX_STATUS")->IsEditable());

    const char* radios[][2] = {{"ID_RADIOBUTTON1", "none"},
                               {"ID_RADIOBUTTON2", "file name"},
                               {"ID_RADIOBUTTON3", "date/time"},
                               {"ID_RADIOBUTTON4", "custom:"}};
    for (const auto& radio : radios) {
        auto* button = Find<wxRadioButton>(radio[0]);
        EXPECT_EQ(button->GetLabel(), radio[1]);
        EXPECT_EQ(button->GetValue(), &radio == &radios[0]) << radio[0];
    }
    EXPECT_TRUE(Find<wxTextCtrl>("ID_TEXTCTRL1")->IsEmpty());

    wxButton* process = Find<wxButton>("ID_BT_PROCESS");
    EXPECT_EQ(process->GetLabel(), "Process!");
    EXPECT_EQ(process->GetFont().GetPointSize(), 14);
    EXPECT_EQ(process->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(process->GetSize().GetHeight(), 43);

    wxChoice* profiles = Find<wxChoice>("ID_CH_PROFILE");
    ASSERT_EQ(profiles->GetCount(), 2u);
    EXPECT_EQ(profiles->GetString(0), "Acoustic");
    EXPECT_EQ(profiles->GetString(1), "Band");
    EXPECT_EQ(profiles->GetSelection(), 0);

    EXPECT_EQ(frame->GetIcons().GetIconCount(), 5u);
    EXPECT_EQ(wxGetCwd(), app.Path());
    EXPECT_EQ(frame->State().profilesDirectory, app / "Profiles");
    // Greying the controls for a run and the log's lines show at once.
    EXPECT_FALSE(ToolkitAnimates());
}

TEST_F(FrameTest, GeometryIsSavedAndRestored)
{
    Open();
    frame->SetSize(40, 50, 700, 620);
    // Reads back what the window reports instead of using the numbers asked for, since the desktop
    // may adjust them.
    const wxPoint position = frame->GetPosition();
    const wxSize size = frame->GetSize();
    Close();

    std::unique_ptr<wxConfigBase> store(CreateConfigStore());
    EXPECT_EQ(store->ReadLong("ScreenPosition/x", -1), position.x);
    EXPECT_EQ(store->ReadLong("ScreenPosition/y", -1), position.y);
    EXPECT_EQ(store->ReadLong("ScreenPosition/width", -1), size.x);
    EXPECT_EQ(store->ReadLong("ScreenPosition/height", -1), size.y);
    store.reset();

    Open();
    EXPECT_EQ(frame->GetPosition(), position);
    EXPECT_EQ(frame->GetSize(), size);
    Close();

    // A group holding only x: the rest take their defaults.
    store.reset(CreateConfigStore());
    store->DeleteGroup("ScreenPosition");
    store->Write("ScreenPosition/x", 123L);
    // Releasing the store lets its changes be written out before the new window reads them.
    store.reset();
    Open();
    // The 123 comes from the store; 10, 500 and 600 are the defaults for the three values that are
    // absent.
    EXPECT_EQ(frame->GetPosition(), wxPoint(123, 10));
    EXPECT_EQ(frame->GetSize(), wxSize(500, 600));
}

TEST_F(FrameTest, SettingsFileNamesTheSoxFolder)
{
    const wxString separator = Platform::PathSeparator();
    const wxString folder = separator + "opt" + separator + "sox";
    WriteTextFile(app / "drelmark.ini",
                  "; tools\nSoxDirectory=" + std::string((folder + separator).utf8_str()) + "\n");
    Open();
    // The file gives the folder with a separator at its end, and the window must drop it: where
    // the separator is a slash, "/opt/sox/" becomes "/opt/sox".
    EXPECT_EQ(frame->State().soxDirectory, folder);
}

TEST_F(FrameTest, DroppedSetIsSplitByProcess)
{
    WriteTestWav(recordings / "Gig_1.wav", 4, 120, 1);
    WriteTestWav(recordings / "Gig_2.wav", 4, 80, 2);
    Open();
    // Drops the second part on purpose: the set is still counted as 2 files and split from Gig_1
    // on.
    Drop(recordings / "Gig_2.wav");
    EXPECT_EQ(LogText(), "New File: " + recordings / "Gig_2.wav" + "\n2 file(s) in set\n");

    // Index 1 is Band, since the list puts Acoustic first.
    Find<wxChoice>("ID_CH_PROFILE")->SetSelection(1);
    Find<wxRadioButton>("ID_RADIOBUTTON2")->SetValue(true);
    ClickProcess();
    EXPECT_EQ(LogText(), "New File: " + recordings / "Gig_2.wav" +
                             "\n2 file(s) in set\n"
                             "\nStarting Demuxing\n"
                             "Gig_1 (1)->Gig_Kick_1\nGig_1 (3 4)->Gig_Keys_1\n"
                             "Gig_2 (1)->Gig_Kick_2\nGig_2 (3 4)->Gig_Keys_2\n"
                             "\nconcatenate files:\nGig_Kick.wav\nGig_Keys.wav\n"
                             "\nDone!\n");
    const WavContent keys = ReadWav(recordings / "Gig_Keys.wav");
    ASSERT_EQ(keys.channels, 2);
    ASSERT_EQ(keys.samples[0].size(), 200u);
    EXPECT_EQ(keys.samples[0][0], TestSample(3, 1, 0));
    // Frame 199 of the joined stem is frame 79 of part 2, because part 1 fills the first 120. The
    // second channel of Keys comes from channel 4.
    EXPECT_EQ(keys.samples[1][199], TestSample(4, 2, 79));
    // The stems of the single parts are steps on the way and must be gone after joining.
    EXPECT_FALSE(FileExists(recordings / "Gig_Kick_1.wav"));
    EXPECT_TRUE(FileExists(recordings / "Gig_Kick.wav"));
}

TEST_F(FrameTest, WithoutProfilesNothingIsSelectedAndProcessRefuses)
{
    // Removed before Open because the window fills its list while opening.
    wxFileName::Rmdir(app / "Profiles", wxPATH_RMDIR_RECURSIVE);
    Open();
    EXPECT_TRUE(Find<wxChoice>("ID_CH_PROFILE")->IsEmpty());
    EXPECT_EQ(Find<wxChoice>("ID_CH_PROFILE")->GetSelection(), wxNOT_FOUND);
    ClickProcess();
    // No file was dropped either, yet the message speaks of the profile, so that refusal takes
    // precedence.
    EXPECT_EQ(LogText(), "--- Drag a file here ---\n\nno profile selected - aborting!");
}
} // namespace
