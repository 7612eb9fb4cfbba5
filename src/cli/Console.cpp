#include "cli/Console.h"

#include "cli/Interrupt.h"

#include <algorithm>

namespace {
constexpr int kBarWidth = 30;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

wxString Duration(double seconds)
{
    const long total = static_cast<long>(seconds + 0.5);
    if (total >= 3600)
        return wxString::Format("%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    return wxString::Format("%ld:%02ld", total / 60, total % 60);
}
} // namespace

void WriteText(std::FILE* stream, const wxString& text)
{
    wxCharBuffer bytes = text.mb_str();
    // Text the locale cannot show goes out as UTF-8 rather than not at all.
    if (bytes.length() == 0)
        bytes = text.utf8_str();
    std::fputs(bytes.data(), stream);
    std::fflush(stream);
}

Console::~Console()
{
    EndProgress();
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
    if (!showProgress || !atLineStart)
        return;
    share = std::clamp(share, 0.0, 1.0);
    const int filled = static_cast<int>(share * kBarWidth);
    wxString line = "[" + wxString('#', filled) + wxString('-', kBarWidth - filled) + "] " +
                    wxString::Format("%3d%%", static_cast<int>(share * 100));
    line += secondsLeft < 0 ? wxString("  --:-- left") : "  " + Duration(secondsLeft) + " left";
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
    WriteText(stderr, "\r" + wxString(' ', bar.length()) + "\r");
    bar.clear();
}

void HeldLog::Release(Console& console)
{
    console.Write(text);
    text.clear();
}

ProgressMeter::ProgressMeter(Console& output, std::int64_t totalUnits)
    : console(output), total(totalUnits)
{
}

void ProgressMeter::Advance(std::int64_t units)
{
    done = std::min(total, done + units);
    const Clock::time_point now = Clock::now();
    if (total <= 0 || now - shown < kRedrawInterval)
        return;
    shown = now;
    const double share = static_cast<double>(done) / total;
    const double elapsed = std::chrono::duration<double>(now - start).count();
    // The first second says too little about the speed.
    const double left = elapsed < 1 || done == 0 ? -1 : elapsed * (total - done) / done;
    console.ShowProgress(share, left);
}

bool ProgressMeter::StopRequested()
{
    return InterruptRequested();
}

void ProgressMeter::Finish()
{
    console.EndProgress();
}
