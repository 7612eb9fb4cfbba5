#pragma once

#include <wx/confbase.h>
#include <wx/window.h>

// The user's configuration store of the program, for the window geometry.
wxConfigBase* CreateConfigStore();

// True when the store holds a saved window geometry.
bool HasStoredGeometry(const wxConfigBase& config);

// Moves and sizes the window to the stored geometry; missing entries take
// their defaults.
void ApplyStoredGeometry(const wxConfigBase& config, wxWindow& window);

// Stores the window's outer position and size.
void StoreGeometry(wxConfigBase& config, const wxWindow& window);
