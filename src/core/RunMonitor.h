#pragma once

#include <cstdint>

// Follows a long run: how much of it is done, and whether it should stop.
class RunMonitor
{
public:
    virtual ~RunMonitor() = default;
    // Another share of the work is done, in the units the run was sized in.
    virtual void Advance(std::int64_t units) = 0;
    virtual bool StopRequested() = 0;
};
