#pragma once

#include "core/RunProgress.h"
#include "core/StatusLog.h"

#include <wx/string.h>

#include <chrono>
#include <cstdint>
#include <cstdio>

// Text for a standard stream in the encoding the locale asks for.
void WriteText(std::FILE* stream, const wxString& text);

// Standard error as the command line uses it: messages, and when asked a
// progress bar on the last line, which messages pass above.
class Console
{
public:
    explicit Console(bool withProgress) : showProgress(withProgress) {}
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    void Write(const wxString& text);
    // share: from 0 to 1; secondsLeft below 0 when not known yet.
    void ShowProgress(double share, double secondsLeft);
    void EndProgress();

private:
    void EraseBar();

    bool showProgress;
    wxString bar; // as shown; empty when none is
    bool atLineStart = true;
};

// The window's log on standard error: its lines as they come.
class ConsoleLog : public StatusLog
{
public:
    explicit ConsoleLog(Console& output) : console(output) {}
    void LogReplace(const wxString& text) override { console.Write(text); }
    void LogAppend(const wxString& text) override { console.Write(text); }

private:
    Console& console;
};

// A log kept as text, to be shown later or not at all.
class HeldLog : public StatusLog
{
public:
    void LogReplace(const wxString& value) override { text = value; }
    void LogAppend(const wxString& value) override { text += value; }
    const wxString& Text() const { return text; }
    // Shows the text and forgets it.
    void Release(Console& console);

private:
    wxString text;
};

// Shows how far a run of known size has come and the time it still needs.
// A stop is requested by an interrupt.
class ProgressMeter
{
public:
    ProgressMeter(Console& output, std::int64_t totalUnits);
    void Advance(std::int64_t units);
    bool StopRequested();
    void Finish();

private:
    using Clock = std::chrono::steady_clock;

    Console& console;
    RunProgress progress;
    Clock::time_point shown;
};
