#include "window/ToolkitAnimations.h"

#include <wx/defs.h>

#ifdef __WXGTK3__
// The toolkit's own headers are not among the build's: two calls are all
// it takes, declared as GTK and GObject export them.
extern "C" {
void* gtk_settings_get_default();
void g_object_set(void* object, const char* firstProperty, ...);
void g_object_get(void* object, const char* firstProperty, ...);
}

namespace {
constexpr const char* kAnimations = "gtk-enable-animations";
} // namespace

void StopToolkitAnimations()
{
    // Set as the program's own choice, over the desktop's.
    if (void* settings = gtk_settings_get_default())
        g_object_set(settings, kAnimations, 0, static_cast<void*>(nullptr));
}

bool ToolkitAnimates()
{
    int animates = 0; // a gboolean
    if (void* settings = gtk_settings_get_default())
        g_object_get(settings, kAnimations, &animates, static_cast<void*>(nullptr));
    return animates != 0;
}
#else
void StopToolkitAnimations() {}

bool ToolkitAnimates()
{
    return false;
}
#endif
