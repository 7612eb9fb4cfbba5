// The Windows side of ChildProcess: CreateProcessW with pipes for the two
// outputs, each read by a thread of its own so neither pipe fills and
// stalls the program.
#include "CliRunner.h"

#include <windows.h>

namespace {
// One argument as the C runtime's parser reads it back: quoted when it holds
// a space, a tab or a quote, backslashes doubled where a quote follows them.
std::wstring Quoted(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

void ReadAll(HANDLE pipe, std::string* text)
{
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(pipe, chunk, sizeof chunk, &got, nullptr) && got > 0)
        text->append(chunk, got);
    CloseHandle(pipe);
}

// The C runtime writes a text stream's line ends as CR LF; the tests hold
// the text against lines that end in LF.
std::string WithUnixLineEnds(const std::string& text)
{
    std::string lines;
    lines.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            lines += text[i];
    }
    return lines;
}

bool MakePipe(HANDLE& read, HANDLE& write)
{
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    return CreatePipe(&read, &write, &inherited, 0) &&
           SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
}
} // namespace

// Windows hands no terminal to a child: with errorOnTerminal, standard error
// is a pipe all the same.
ChildProcess::ChildProcess(const std::vector<wxString>& arguments, const wxString& folder,
                           bool /*errorOnTerminal*/)
{
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    if (!MakePipe(outRead, outWrite) || !MakePipe(errRead, errWrite)) {
        ADD_FAILURE() << "pipe";
        return;
    }
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       &inherited, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;

    std::wstring command;
    for (const wxString& argument : arguments)
        command += (command.empty() ? L"" : L" ") + Quoted(argument.ToStdWstring());
    PROCESS_INFORMATION started{};
    const BOOL ok = CreateProcessW(arguments.front().wc_str(), &command[0], nullptr, nullptr, TRUE,
                                   CREATE_NO_WINDOW, nullptr, folder.wc_str(), &startup, &started);
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (nothing != INVALID_HANDLE_VALUE)
        CloseHandle(nothing);
    if (!ok) {
        ADD_FAILURE() << "cannot start " << arguments.front() << ": error " << GetLastError();
        CloseHandle(outRead);
        CloseHandle(errRead);
        return;
    }
    CloseHandle(started.hThread);
    process = started.hProcess;
    pid = static_cast<pid_t>(started.dwProcessId);
    outReader = std::thread(ReadAll, outRead, &outText);
    errReader = std::thread(ReadAll, errRead, &errText);
}

ChildProcess::~ChildProcess()
{
    if (process && !reaped)
        TerminateProcess(process, 1);
    Wait();
    if (process)
        CloseHandle(process);
}

bool ChildProcess::Running()
{
    if (reaped || !process)
        return false;
    return WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
}

ProgramResult ChildProcess::Wait()
{
    ProgramResult result;
    if (outReader.joinable())
        outReader.join();
    if (errReader.joinable())
        errReader.join();
    result.out = WithUnixLineEnds(outText);
    result.err = WithUnixLineEnds(errText);
    if (!process)
        return result;
    WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(process, &code))
        result.exitCode = static_cast<int>(code);
    // A crash ends the program with the exception's status (0xC0000005 for
    // an access violation) where POSIX names a signal; the tests take it as
    // one.
    if ((code & 0xF0000000u) == 0xC0000000u) {
        result.exitCode = -1;
        result.signal = static_cast<int>(code);
    }
    reaped = true;
    return result;
}
