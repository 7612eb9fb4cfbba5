#pragma once

#include "core/Plan.h"
#include "platform/Refusal.h"

#include <wx/arrstr.h>

#include <optional>

// Reads every part's header into the plan: refused when a part cannot be
// read, is cut short, differs from the first part, or lacks a channel the
// profile names.
// A part whose header leaves its size open is refused for SoX, which goes
// by the header; for the builtin engine it is marked recovered with the
// frames the file holds, unless its samples cannot be read as stored, and
// a later part whose samples cannot be copied is refused when the first
// part's can.
enum class InputReader { Sox, Builtin };
// How the refusal of an unfinished part for SoX ends: what recovers it.
constexpr const char* kUnfinishedPartRemedy =
    "the builtin engine of drelmark-cli recovers the part";
std::optional<Refusal> ProbeInputs(DemuxPlan& plan, InputReader reader);

// For each part recovered from an unfinished header, a line saying so, with
// the frames read and the bytes of a partial last frame dropped.
wxArrayString RecoveryNotes(const DemuxPlan& plan);
