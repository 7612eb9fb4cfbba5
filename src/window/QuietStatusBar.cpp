/*
 * Marks the changed field for repainting, or the whole bar when its rectangle is unknown.
 */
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
#endif
