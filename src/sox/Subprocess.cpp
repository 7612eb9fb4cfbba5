/*
 * Starts a program, waits for it to end and reports its exit code with the last line of its error
 * output; it also looks up whether a program can be found. RunProcess encodes the arguments for
 * the platform, hands them to wxExecute and then reads the captured error stream through LastLine.
 */
#include "sox/Subprocess.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/process.h>
#include <wx/stream.h>
#include <wx/txtstrm.h>
#include <wx/utils.h>

#include <memory>
#include <vector>

namespace {
#ifdef __WINDOWS__
using ArgumentBuffer = wxWCharBuffer;
ArgumentBuffer Encode(const wxString& argument) { return argument.wc_str(); }
#else
using ArgumentBuffer = wxCharBuffer;
ArgumentBuffer Encode(const wxString& argument) { return argument.fn_str(); }
#endif

wxString LastLine(wxInputStream* stream)
{
    wxString last;
    if (!stream)
        return last;
    // Clears any end-of-file or error state left on the stream, which would otherwise stop the
    // reading.
    stream->Reset();
    wxTextInputStream text(*stream);
    for (;;) {
        const wxString line = text.ReadLine();
        if (!line.Strip(wxString::both).empty())
            last = line;
        // Tested after the line is looked at, so a last line without a line break still counts.
        if (stream->Eof() || !*stream)
            return last;
    }
}
} // namespace

ProcessResult RunProcess(const wxArrayString& arguments)
{
    std::vector<ArgumentBuffer> buffers;
    // Holds bare pointers into the buffers, which therefore have to live until wxExecute returns.
    std::vector<decltype(buffers[0].data())> argv;
    buffers.reserve(arguments.size());
    for (const wxString& argument : arguments) {
        buffers.push_back(Encode(argument));
        argv.push_back(buffers.back().data());
    }
    argv.push_back(nullptr);

    // Capture what the program says on its streams; SoX's error text ends up
    // in the log when it fails.
    auto process = std::make_unique<wxProcess>();
    process->Redirect();

    ProcessResult result;
    const long code = wxExecute(argv.data(), wxEXEC_SYNC | wxEXEC_HIDE_CONSOLE, process.get());
    // With wxEXEC_SYNC, -1 means the program could not be started.
    if (code == -1)
        return result;
    result.started = true;
    result.exitCode = static_cast<int>(code);
    result.lastErrorLine = LastLine(process->GetErrorStream());
    return result;
}

wxString FindProgram(const wxString& program)
{
    // A name with a path separator is checked where it stands, without a PATH search. Directories
    // are ruled out because they can carry the execute permission too.
    if (program.Find(wxFileName::GetPathSeparator()) != wxNOT_FOUND) {
        return wxFileName::IsFileExecutable(program) && !wxDirExists(program) ? program
                                                                               : wxString();
    }
    wxPathList path;
    path.AddEnvList("PATH");
    const wxString found = path.FindAbsoluteValidPath(program);
    return wxFileName::IsFileExecutable(found) ? found : wxString();
}
