/*
 * Advance counts finished units, capped at the total so that Share stays within 1 and SecondsLeft
 * does not go negative.
 */
#include "core/RunProgress.h"

#include <algorithm>

void RunProgress::Advance(std::int64_t units)
{
    done = std::min(total, done + units);
}

double RunProgress::Share() const
{
    return total > 0 ? static_cast<double>(done) / total : 0;
}

double RunProgress::SecondsLeft() const
{
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    // The first second says too little about the speed.
    if (elapsed < 1 || done == 0)
        return -1;
    // The average speed so far: 30 of 120 units in 10 s leave 10 * 90 / 30 = 30 s.
    return elapsed * (total - done) / done;
}

wxString DurationText(double seconds)
{
    const long total = static_cast<long>(seconds + 0.5);
    if (total >= 3600)
        return wxString::Format("%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    return wxString::Format("%ld:%02ld", total / 60, total % 60);
}
