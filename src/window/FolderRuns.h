#pragma once

#include "platform/Platform.h"
#include "run/Batch.h"
#include "window/DemuxState.h"

#include <vector>

// The sets the window's one-pass run splits: the set of the last drop, or
// every set of the folder opened. Planned and checked as the command line
// plans its sets: outputs of two sets that would meet in a chosen output
// folder go into a folder of each set's name inside it, the room on each
// disk is held against what is written there, and every folder written
// into is held in locks.
Checked<std::vector<RecordingJob>> PlanWindowRun(const DemuxState& state,
                                                 const DemuxOptions& options,
                                                 std::vector<Platform::FolderLock>& locks);
