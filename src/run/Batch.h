#pragma once

#include "core/Plan.h"
#include "platform/Platform.h"
#include "core/RecordingSet.h"
#include "platform/Refusal.h"
#include "run/BuiltinDemux.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstdint>
#include <optional>
#include <vector>

enum class Engine { Builtin, Sox };

// A recording set an argument named.
struct NamedSet
{
    wxString file; // the FILE that named it, made absolute; its first part when a folder did
    RecordingSet set;
};

struct CollectedSets
{
    std::vector<NamedSet> sets;    // each set once, in the order first named
    std::vector<Refusal> refusals; // of arguments and sets that cannot be split
    wxArrayString notes;           // what was left out without refusing the call
};

// The set of every FILE argument and every set of each FOLDER argument, as
// the recorder's names make them (RecorderSets.h); a FOLDER's session
// folders that are links are noted, not followed.
CollectedSets CollectSets(const wxArrayString& arguments);

// One set of the batch with its plan.
struct RecordingJob
{
    wxString file;
    wxString recognisedLog; // the file it was recognised by and its parts, as a drop shows them
    DemuxPlan plan;
    BuiltinPlan builtin;
    std::int64_t unitsPerSoxRun = 0;
    std::int64_t units = 0; // the set's share of the progress
    // The set is read once before the split and the entries whose channels
    // are all silent are left out (RunBuiltinJob).
    bool skipSilent = false;
    // What became of the stems an earlier run left, said before the run.
    wxArrayString earlierStems;
    // The names of the files the profile's entries end up in, also of
    // entries left out of this run.
    wxArrayString profileOutputs;
};

// Where a set's outputs go: beside it, the folder given, or, when options
// name a folder followed by a separator and "*", a folder of the set's name
// inside it.
wxString OutputFolderFor(const NamedSet& named, const DemuxOptions& options);

// Refused when a file system the sets write into has less room than they
// write there together, naming the first of its folders.
std::optional<Refusal> CheckRoom(const std::vector<RecordingJob>& jobs, Engine engine);

// Holds every folder the sets write into for the whole run, so that no
// other run writes there meanwhile and none is refused half-way. Refused,
// naming the folder, when another run holds one.
std::optional<Refusal> LockFolders(const std::vector<RecordingJob>& jobs,
                                   std::vector<Platform::FolderLock>& locks);

// Plans one set and runs every check of the engine on it; a set without
// parts is refused. White space before an entry's name is dropped.
Checked<RecordingJob> PlanSet(const NamedSet& named, Engine engine, const wxString& soxDirectory,
                              const DemuxOptions& options);

// The job planned again without these entries of its plan, as if its
// profile lacked them.
Checked<RecordingJob> LeaveOutEntries(const RecordingJob& job, std::vector<size_t> entries,
                                      Engine engine);

// The entries the engine hands to SoX.
std::vector<size_t> SoxEntries(const RecordingJob& job, Engine engine);

// Every file the set's run writes, part files included.
wxArrayString WrittenPaths(const RecordingJob& job, Engine engine);

// A file one set writes that another set reads or writes too: processing
// the sets one after the other would overwrite a recording or an output.
std::optional<Refusal> FindClashBetweenSets(const std::vector<RecordingJob>& jobs, Engine engine);

// What a run would do, for the dry run.
wxString DryRunText(const RecordingJob& job, Engine engine);
