/*
 * Shares standard error between messages and a one-line progress bar. A message erases the bar
 * before it is written, and the bar is drawn only while the cursor stands at a line start; the
 * bar's text and the line-start flag carry this from call to call. The meter counts units and
 * redraws at a limited rate, and finishing it clears the bar.
 */
#include "cli/Console.h"

#include "platform/NameBytes.h"
#include "platform/StopSignals.h"

#include <algorithm>

namespace {
constexpr int kBarWidth = 30;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
} // namespace

void WriteText(std::FILE* stream, const wxString& text)
{
    // A name that is not UTF-8 shows its odd bytes as replacement characters.
    const wxString readable = ReadableText(text);
    wxCharBuffer bytes = readable.mb_str();
    // Text the locale cannot show goes out as UTF-8 rather than not at all.
    if (bytes.length() == 0)
        bytes = readable.utf8_str();
    std::fputs(bytes.data(), stream);
    std::fflush(stream);
}

Console::~Console()
{
    EndProgress();
    // An unfinished message gets its newline here, so whatever the terminal shows next starts on a
    // fresh line.
    if (!atLineStart)
        WriteText(stderr, "\n");
}

void Console::Write(const wxString& text)
{
    if (text.empty())
        return;
    EraseBar();
    WriteText(stderr, text);
    atLineStart = text.EndsWith("\n");
}

void Console::ShowProgress(double share, double secondsLeft)
{
    // The carriage return below would overwrite a message that has not ended its line yet.
    if (!showProgress || !atLineStart)
        return;
    share = std::clamp(share, 0.0, 1.0);
    // Both figures are cut, not rounded: a share of 0.99 gives 29 of 30 marks and 99%, so a full
    // bar means a share of 1.
    const int filled = static_cast<int>(share * kBarWidth);
    wxString line = "[" + wxString('#', filled) + wxString('-', kBarWidth - filled) + "] " +
                    wxString::Format("%3d%%", static_cast<int>(share * 100));
    line += secondsLeft < 0 ? wxString("  --:-- left") : "  " + DurationText(secondsLeft) + " left";
    EraseBar();
    WriteText(stderr, "\r" + line);
    bar = line;
}

void Console::EndProgress()
{
    EraseBar();
}

void Console::EraseBar()
{
    if (bar.empty())
        return;
    // Blanks as long as the bar cover it, and the second return puts the cursor back at column 0
    // for the next text.
    WriteText(stderr, "\r" + wxString(' ', bar.length()) + "\r");
    bar.clear();
}

void HeldLog::Release(Console& console)
{
    console.Write(text);
    text.clear();
}

ProgressMeter::ProgressMeter(Console& output, std::int64_t totalUnits)
    : console(output), progress(totalUnits)
{
}

void ProgressMeter::Advance(std::int64_t units)
{
    progress.Advance(units);
    const Clock::time_point now = Clock::now();
    // Skipped redraws lose nothing, as the units are already counted above.
    if (!progress.Sized() || now - shown < kRedrawInterval)
        return;
    shown = now;
    console.ShowProgress(progress.Share(), progress.SecondsLeft());
}

bool ProgressMeter::StopRequested()
{
    return Platform::StopSignal() != 0;
}

void ProgressMeter::Finish()
{
    console.EndProgress();
}
