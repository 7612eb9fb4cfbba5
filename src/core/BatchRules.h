#pragma once

#include "core/Plan.h"
#include "platform/Refusal.h"

#include <optional>

// The command line's stricter reading of the profile, which a batch should
// not pass over: refused when it has no entries, or when two entries write
// the same output (letter case ignored). The window allows both; there the
// later entry wins.
std::optional<Refusal> CheckProfileForBatch(const DemuxPlan& plan);
