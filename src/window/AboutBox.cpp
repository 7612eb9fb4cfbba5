/*
 * Builds what the About box shows about the program and the SoX it uses. SoxDescription resolves
 * the SoX program, runs it with --version and hands the output to VersionLine, which cuts it down
 * to one line. ShowAboutBox starts no process: it puts the description it is given into wxWidgets'
 * standard about dialog.
 */
#include "window/AboutBox.h"

#include "core/Plan.h"
#include "platform/Subprocess.h"
#include "core/SoxCommands.h"

#include <wx/aboutdlg.h>

namespace {
const char* const kLicence =
    "MIT License\n\n"
    "Permission is hereby granted, free of charge, to any person obtaining a copy of this "
    "software and associated documentation files (the \"Software\"), to deal in the Software "
    "without restriction, including without limitation the rights to use, copy, modify, "
    "merge, publish, distribute, sublicense, and/or sell copies of the Software, and to "
    "permit persons to whom the Software is furnished to do so, subject to the following "
    "conditions:\n\n"
    "The above copyright notice and this permission notice shall be included in all copies "
    "or substantial portions of the Software.\n\n"
    "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, "
    "INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A "
    "PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT "
    "HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER IN AN ACTION OF "
    "CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN CONNECTION WITH THE SOFTWARE OR "
    "THE USE OR OTHER DEALINGS IN THE SOFTWARE.";

// "/usr/bin/sox:      SoX v14.4.2" says "SoX v14.4.2".
wxString VersionLine(const wxString& program, const wxString& output)
{
    // The '\0' switches off wxSplit's escape character. With the default, a backslash, one
    // standing right before a line break would join two lines into one.
    for (wxString line : wxSplit(output, '\n', '\0')) {
        line.Trim(true).Trim(false);
        if (line.empty())
            continue;
        // The prefix is compared letter for letter, so program has to be the path the process was
        // started with. For the sample above, 13 characters go, the path and its colon, and then
        // the blanks before "SoX". A line without the prefix is returned whole.
        if (line.StartsWith(program + ":"))
            line = line.Mid(program.length() + 1).Trim(false);
        return line;
    }
    // Reached when there is no output or blank lines only; SoxDescription then leaves out the
    // parentheses.
    return wxString();
}
} // namespace

wxString SoxDescription(const wxString& soxDirectory)
{
    const wxString program = SoxProgram(soxDirectory);
    const wxString found = FindProgram(program);
    if (found.empty())
        return "SoX: " + program + " not found" +
               (soxDirectory.empty() ? " on the PATH" : wxString());
    wxArrayString arguments;
    arguments.Add(found);
    arguments.Add("--version");
    // Takes found, not program, because found is the path that was started.
    const wxString version = VersionLine(found, ProgramOutput(arguments));
    return "SoX: " + found + (version.empty() ? wxString() : " (" + version + ")");
}

void ShowAboutBox(wxWindow* parent, const wxString& soxDescription)
{
    wxAboutDialogInfo info;
    info.SetName("Drelmark");
    info.SetVersion(DRELMARK_VERSION);
    info.SetDescription("Splits multi-channel WAV recordings into one WAV file per instrument "
                        "or voice.\n\n" +
                        soxDescription);
    info.SetCopyright("(C) Ambrel's Tonmerk");
    info.SetLicence(kLicence);
    wxAboutBox(info, parent);
}
