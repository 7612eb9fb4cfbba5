#pragma once

#include <wx/statusbr.h>

// The frame's status bar. Where the toolkit draws the bar itself, it draws
// it anew and waits for the display every time a field's text changes, the
// whole window with it; this bar only marks the field to be drawn with
// whatever else changed before the next frame, so that a run's share done
// costs the window's thread next to nothing. Only where the toolkit draws
// the bar (GTK); elsewhere the frame keeps the system's own.
class QuietStatusBar : public wxStatusBar
{
public:
    QuietStatusBar(wxWindow* parent, wxWindowID id, long style, const wxString& name)
        : wxStatusBar(parent, id, style, name)
    {
    }

protected:
#ifdef __WXGTK__
    void DoUpdateStatusText(int number) override;
    // A field the drawing does not reach is neither measured nor drawn: the
    // share done changes the first field only.
    void DrawField(wxDC& dc, int number, int textHeight) override;
#endif
};
