#pragma once

#include "core/Plan.h"
#include "platform/Refusal.h"

#include <wx/string.h>

#include <optional>
#include <vector>

// Refused when a file the run writes would replace what it must not: an
// input, a file already in the folder that is no output of the run, another
// entry's file, a folder, a pipe or a write-protected file; or when a name
// is too long for the file system. soxEntries are those whose split runs
// write part files.
std::optional<Refusal> CheckWrites(const DemuxPlan& plan, const std::vector<size_t>& soxEntries);

// Refused when no file can be made where the outputs go: the folder, or
// the nearest one above it that is there yet, is read-only or not ours. A
// file is made there and removed again, as only that tells for sure.
std::optional<Refusal> CheckOutputFolder(const DemuxPlan& plan);

// The folder itself, or the nearest one above it that is there yet: where a
// folder still to be made will be made.
wxString FolderOnDisk(const wxString& folder);

// Another run holds the folder.
Refusal BusyRefusal(const wxString& folder);

// A refusal of the output folder with where the user chooses another, as
// the program that shows it names that place; other refusals unchanged.
Refusal PointToOutputFolder(Refusal refusal, const wxString& whereToChoose);
