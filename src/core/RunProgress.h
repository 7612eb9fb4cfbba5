#pragma once

#include <wx/string.h>

#include <chrono>
#include <cstdint>

// How far a run of known size has come, and the time it still needs at the
// speed it has gone so far.
class RunProgress
{
public:
    explicit RunProgress(std::int64_t totalUnits) : total(totalUnits) {}

    void Advance(std::int64_t units);
    bool Sized() const { return total > 0; }
    // From 0 to 1.
    double Share() const;
    // Below 0 while the speed is not known yet.
    double SecondsLeft() const;

private:
    using Clock = std::chrono::steady_clock;

    std::int64_t total;
    std::int64_t done = 0;
    Clock::time_point start = Clock::now();
};

// A time for people: "1:05", from an hour on "1:02:03".
wxString DurationText(double seconds);
