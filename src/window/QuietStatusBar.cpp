#include "window/QuietStatusBar.h"

#ifdef __WXGTK__
void QuietStatusBar::DoUpdateStatusText(int number)
{
    wxRect field;
    if (GetFieldRect(number, field))
        RefreshRect(field);
    else
        Refresh();
}

void QuietStatusBar::DrawField(wxDC& dc, int number, int textHeight)
{
    // With the border the bar draws around the field.
    wxRect field;
    if (GetFieldRect(number, field) && GetUpdateRegion().Contains(field.Inflate(1)) == wxOutRegion)
        return;
    wxStatusBar::DrawField(dc, number, textHeight);
}
#endif
