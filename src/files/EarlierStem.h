#pragma once

#include "files/SampleFormat.h"

#include <wx/string.h>

// Why the file at path is not a complete stem of the rate, channel count,
// sample type and length of expected: empty when it is. Complete means that
// libsndfile reads its header as that and reads its last frame, so a stem
// cut short (its header promising more than the file holds, or fewer frames
// than expected) is not.
[[nodiscard]] wxString IncompleteStemReason(const wxString& path, const PartFormat& expected);
