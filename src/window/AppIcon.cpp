/*
 * Loads every size of a named icon into one bundle: from the executable's resources on Windows,
 * elsewhere by decoding the embedded PNG files whose names begin with the icon's name and a
 * hyphen.
 */
#include "window/AppIcon.h"

#ifndef __WINDOWS__
#include "AppIconData.h"

#include <wx/image.h>
#include <wx/mstream.h>
#endif

wxIconBundle LoadIconBundle(const wxString& name)
{
#ifdef __WINDOWS__
    return wxIconBundle(name, nullptr);
#else
    wxIconBundle bundle;
    // Without this handler wxImage decodes no PNG; the test keeps a second call from registering
    // another.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    const wxString prefix = name + "-";
    for (const EmbeddedFile& file : kEmbeddedFiles) {
        if (!wxString(file.name).StartsWith(prefix))
            continue;
        wxMemoryInputStream stream(file.data, file.size);
        wxImage image(stream, wxBITMAP_TYPE_PNG);
        if (!image.IsOk())
            continue;
        wxIcon icon;
        icon.CopyFromBitmap(wxBitmap(image));
        bundle.AddIcon(icon);
    }
    return bundle;
#endif
}
