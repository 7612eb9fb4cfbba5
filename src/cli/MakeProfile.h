#pragma once

#include "cli/Console.h"

#include <wx/arrstr.h>
#include <wx/string.h>

// --make-profile: prints the profile of the one set the files name on
// standard output, reasons on the console. Gives the exit status.
int PrintMadeProfile(const wxArrayString& files, bool markSilent, Console& console);
