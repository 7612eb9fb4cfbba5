#pragma once

#include "core/Plan.h"

#include <wx/string.h>

#include <cstdint>
#include <vector>

// Bytes the run writes where its outputs go: every output, and the part
// files of the entries SoX splits. The inputs must have been probed.
std::int64_t BytesToWrite(const DemuxPlan& plan, const std::vector<size_t>& soxEntries);

// A size for people: "1.2 GB", "800 MB", "12 kB".
wxString SizeText(std::int64_t bytes);
