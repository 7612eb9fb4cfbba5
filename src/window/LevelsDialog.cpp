/*
 * Shows the measured levels of a recording as a scrolling panel of bars, with a text list of
 * silent entries under it. The dialog's constructor turns the report into names and figures in
 * shown, then creates Bars, which paints the texts from shown and the bar lengths from its own
 * copy of the channel levels. Both lists have the same order and length, one entry for each
 * channel. The dialog is modeless and destroys itself when closed.
 */
#include "window/LevelsDialog.h"

#include "platform/NameBytes.h"
#include "run/SilentEntries.h"

#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cmath>

namespace {
// The bars' scale: from the level below which a channel is silent up to
// full scale.
constexpr double kFloorDbfs = kSilenceDbfs;
// Pixels. The row height is also the scroll step, so the panel scrolls by whole rows.
constexpr int kRowHeight = 22;
constexpr int kLabelWidth = 170;
constexpr int kFiguresWidth = 190;

wxString FiguresText(const ShownLevels& levels)
{
    wxString text = levels.peak + " / " + levels.rms + " dBFS";
    // Clipping comes first: a channel with clipped samples is never labelled silent here, whatever
    // its silent flag says.
    if (levels.clipped > 0)
        text += wxString::Format(", %lld clipped", levels.clipped);
    else if (levels.silent)
        text += ", silent";
    return text;
}
} // namespace

// The bars, drawn in one panel that scrolls when the channels are many.
class LevelsDialog::Bars : public wxScrolledWindow
{
public:
    Bars(wxWindow* parent, const std::vector<ShownLevels>& shownLevels,
         const std::vector<ChannelLevels>& levels)
        : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(640, 360),
                           wxVSCROLL | wxBORDER_SUNKEN),
          shown(shownLevels), channels(levels)
    {
        // wxAutoBufferedPaintDC requires this style. It leaves the background to OnPaint, which
        // therefore has to clear the whole area itself.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        SetScrollRate(0, kRowHeight);
        // The 24 pixels beyond the rows hold the scale. Without them it could not be scrolled into
        // view.
        SetVirtualSize(-1, kRowHeight * static_cast<int>(channels.size()) + 24);
        Bind(wxEVT_PAINT, &Bars::OnPaint, this);
    }

private:
    // Where a level falls on the bar's width.
    static int Reach(double dbfs, int width)
    {
        // A level of minus infinity, or one at or below the floor, gets no bar. Otherwise the bar
        // grows evenly with the decibels: a level at half of kFloorDbfs has a share of 0.5, so on
        // a width of 300 it reaches 150. Levels above 0 dBFS stop at the full width.
        if (std::isinf(dbfs) || dbfs <= kFloorDbfs)
            return 0;
        const double share = std::min(1.0, (dbfs - kFloorDbfs) / -kFloorDbfs);
        return static_cast<int>(share * width + 0.5);
    }

    void OnPaint(wxPaintEvent&)
    {
        wxAutoBufferedPaintDC dc(this);
        // Shifts the origin by the scroll position, so that everything below can be drawn in
        // coordinates of the whole list.
        DoPrepareDC(dc);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        // What the labels, the figures and the margins leave for the bars: a client width of 640
        // gives 640 - 170 - 190 - 16 = 264. In a narrow window the bars keep 60 pixels and the
        // figures run out of view.
        const int width = std::max(60, GetClientSize().x - kLabelWidth - kFiguresWidth - 16);
        const int left = kLabelWidth + 4;
        dc.SetFont(GetFont());
        for (size_t c = 0; c < channels.size(); ++c) {
            const ChannelLevels& channel = channels[c];
            const ShownLevels& figures = shown[c];
            // The third channel, c = 2, starts at 2 * 22 + 3 = 47 and its bar is 16 high, which
            // leaves 6 pixels between bars.
            const int top = static_cast<int>(c) * kRowHeight + 3;
            const int height = kRowHeight - 6;
            const wxColour text = figures.silent ? *wxLIGHT_GREY : *wxBLACK;
            dc.SetTextForeground(text);
            dc.DrawText(wxString::Format("%zu  ", c + 1) + ReadableText(figures.name), 4, top);
            dc.SetPen(wxPen(wxColour(200, 200, 200)));
            dc.SetBrush(wxBrush(wxColour(240, 240, 240)));
            dc.DrawRectangle(left, top, width, height);
            const wxColour fill = figures.silent ? wxColour(210, 210, 210) : wxColour(60, 160, 80);
            // Drawn in layers: the RMS fill over the empty frame, then the peak line, then the
            // clipping mark. Another order would let the fill cover the peak line.
            const int rms = Reach(channel.RmsDbfs(), width);
            if (rms > 0) {
                dc.SetPen(*wxTRANSPARENT_PEN);
                dc.SetBrush(wxBrush(fill));
                dc.DrawRectangle(left, top, rms, height);
            }
            const int peak = Reach(channel.PeakDbfs(), width);
            if (peak > 0) {
                dc.SetPen(wxPen(figures.silent ? *wxLIGHT_GREY : wxColour(20, 90, 40), 2));
                // One pixel to the left, so that the two-pixel line of a full-scale peak stays at
                // the bar's end.
                dc.DrawLine(left + peak - 1, top, left + peak - 1, top + height);
            }
            if (figures.clipped > 0) {
                dc.SetPen(*wxTRANSPARENT_PEN);
                dc.SetBrush(*wxRED_BRUSH);
                dc.DrawRectangle(left + width - 6, top - 2, 6, height + 4);
            }
            dc.DrawText(FiguresText(figures), left + width + 8, top);
        }
        // The scale under the last bar.
        const int scaleTop = static_cast<int>(channels.size()) * kRowHeight + 4;
        dc.SetTextForeground(*wxBLACK);
        // Labels go up from the floor in steps of 30 dB, placed by the same Reach as the bars so
        // that they line up. The 8 pixels roughly centre the text on its level.
        for (int dbfs = static_cast<int>(kFloorDbfs); dbfs <= 0; dbfs += 30)
            dc.DrawText(wxString::Format("%d", dbfs), left + Reach(dbfs, width) - 8, scaleTop);
    }

    // Refers to the dialog's own vector, which must not change length while the panel can paint.
    // The channels are copied, so the report may go once the dialog is built.
    const std::vector<ShownLevels>& shown;
    std::vector<ChannelLevels> channels;
};

LevelsDialog::LevelsDialog(wxWindow* parent, const wxString& file, const ChannelReport& report,
                           const wxString& profileName, const std::vector<ProfileEntry>& entries)
    : wxDialog(parent, wxID_ANY, _("Channel levels"), wxDefaultPosition, wxSize(700, 560),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, kWindowName)
{
    // Named as the report names them, the profile's names in parentheses.
    const std::vector<wxString> names =
        ChannelNames(report, profileName.empty() ? std::vector<ProfileEntry>() : entries);
    // Has to run before Bars is created, since painting reads one entry of shown for each channel.
    for (size_t c = 0; c < report.channels.size(); ++c) {
        const ChannelLevels& channel = report.channels[c];
        shown.push_back({names[c], LevelText(channel.PeakDbfs()), LevelText(channel.RmsDbfs()),
                         static_cast<long long>(channel.clipped), channel.Silent()});
    }

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY,
                              ReadableText(file) + "\n" +
                                  _("Peak and RMS in dBFS; red: clipped; grey: silent")),
             0, wxALL | wxEXPAND, 8);
    top->Add(new Bars(this, shown, report.channels), 1, wxLEFT | wxRIGHT | wxEXPAND, 8);
    const wxString silent = profileName.empty() ? _("No profile chosen")
                                                : SilentEntriesText(report, profileName, entries);
    silentList = new wxTextCtrl(this, wxID_ANY, ReadableText(silent).Trim(), wxDefaultPosition,
                                wxSize(-1, 90), wxTE_MULTILINE | wxTE_READONLY);
    top->Add(silentList, 0, wxALL | wxEXPAND, 8);
    auto* buttons = new wxStdDialogButtonSizer;
    buttons->AddButton(new wxButton(this, wxID_CANCEL, _("Close")));
    buttons->Realize();
    top->Add(buttons, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 8);
    SetSizer(top);

    // The dialog is shown without blocking, and wxDialog's own handling would only hide it. Both
    // ways of closing it destroy it instead.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { Destroy(); }, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });
}
