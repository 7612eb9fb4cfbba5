#pragma once

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/confbase.h>
#include <wx/dnd.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

// The main window: the log that takes dropped files, the profile list, the
// prefix choice and the "Process!" button.
class StrandelFrame : public wxFrame
{
public:
    StrandelFrame(wxWindow* parent, wxWindowID id = -1);
    ~StrandelFrame() override;

    void LogReplace(const wxString& text);
    void LogAppend(const wxString& text);

    static const long ID_STATICTEXT1;
    static const long ID_TX_STATUS;
    static const long ID_STATICTEXT2;
    static const long ID_CH_PROFILE;
    static const long ID_RADIOBUTTON1;
    static const long ID_RADIOBUTTON2;
    static const long ID_RADIOBUTTON3;
    static const long ID_RADIOBUTTON4;
    static const long ID_TEXTCTRL1;
    static const long ID_BT_PROCESS;
    static const long ID_PANEL1;

private:
    void BuildControls();
    void ScanProfiles();
    void FillProfileChoice();
    void OnProcess(wxCommandEvent& event);

    wxTextCtrl* statusLog;
    wxStaticText* profileLabel;
    wxChoice* profileChoice;
    wxPanel* mainPanel;
    wxRadioButton* prefixFileName;
    wxStaticText* instructionLabel;
    wxRadioButton* prefixCustom;
    wxTextCtrl* customPrefixText;
    wxButton* processButton;
    wxRadioButton* prefixDate;
    wxRadioButton* prefixNone;
    wxConfigBase* appConfig;

    wxDECLARE_EVENT_TABLE();
};

// Takes files dropped onto the log and recognises the recording set.
class DnDFile : public wxFileDropTarget
{
public:
    explicit DnDFile(wxTextCtrl* log) : owner(log) {}
    ~DnDFile() override = default;

    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& filenames) override;

private:
    wxTextCtrl* owner;
};
