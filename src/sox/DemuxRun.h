#pragma once

#include "core/DemuxState.h"
#include "core/StatusLog.h"

#include <wx/arrstr.h>
#include <wx/datetime.h>
#include <wx/string.h>

#include <vector>

enum class PrefixMode { None, FileName, Date, Custom };

struct DemuxOptions
{
    PrefixMode prefixMode = PrefixMode::None;
    wxString customPrefix;
    // Path of the profile file; empty when no profile is selected.
    wxString profilePath;
    // The moment the run starts; the date prefix is taken from it once.
    wxDateTime startTime = wxDateTime::Now();
};

// A run that passed every check: what it writes and how.
struct DemuxPlan
{
    wxString namePrefix;
    wxArrayString outputNames;
    wxArrayString remixSpecs;
};

// Text put in front of every output name: empty or ending in "_".
wxString NamePrefix(const DemuxState& state, const DemuxOptions& options);

// Reads the profile and checks everything that can be checked before a file
// is touched, except whether SoX is there. On refusal gives false and the
// message to append to the log.
bool PrepareDemux(const DemuxState& state, const DemuxOptions& options, DemuxPlan& plan,
                  wxString& refusal);

// The program the SoX runs start: sox in soxDirectory, or found on the PATH
// when soxDirectory is empty.
wxString SoxProgram(const wxString& soxDirectory);

// True when the run starts SoX at all.
bool RunsSox(const DemuxState& state, const DemuxPlan& plan);

// False, with the message to append to the log, when SoX cannot be started.
bool FindSox(const DemuxState& state, wxString& refusal);

// File names of the run, all in the set's folder.
wxString SplitOutputBase(const DemuxState& state, const DemuxPlan& plan, size_t entry, int part);
wxString JoinedOutputName(const DemuxPlan& plan, size_t entry);

// The name of the file an entry ends up in: the joined file of a numbered
// set, the split file of a single one.
wxString FinalOutputName(const DemuxState& state, const DemuxPlan& plan, size_t entry);

// Every name the SoX runs of these entries write, part files included.
wxArrayString SoxWrittenNames(const DemuxState& state, const DemuxPlan& plan,
                              const std::vector<size_t>& entries);

// Every entry of the plan, in profile order.
std::vector<size_t> AllEntries(const DemuxPlan& plan);

// The split run for one part and entry, and the join run for one entry.
wxArrayString SplitArguments(const DemuxState& state, const DemuxPlan& plan, size_t entry,
                             int part);
wxArrayString JoinArguments(const DemuxState& state, const DemuxPlan& plan, size_t entry);

// Told about each SoX run before it starts and when it has ended, with the
// path of the file it writes.
class SoxRunWatcher
{
public:
    virtual ~SoxRunWatcher() = default;
    // False keeps this run and every later one from starting.
    virtual bool Starting(const wxString& outputPath) = 0;
    virtual void Finished(const wxString& outputPath, bool succeeded) = 0;
};

struct SoxRunsOutcome
{
    int failures = 0;
    bool stopped = false; // the watcher refused a run
};

// The split and join runs of the given entries, in the window's order and
// with its log lines.
SoxRunsOutcome RunSoxEntries(const DemuxState& state, const DemuxPlan& plan,
                             const std::vector<size_t>& entries, StatusLog& log,
                             SoxRunWatcher* watcher = nullptr);

// How many SoX runs RunSoxEntries makes for this many entries.
int SoxRunCount(const DemuxState& state, size_t entryCount);

// A whole run driven by SoX: checks, split phase, join phase, report.
// Gives the number of SoX runs that failed, or -1 when the run was refused.
// A run the watcher stops ends without its closing line.
int RunDemux(const DemuxState& state, const DemuxOptions& options, StatusLog& log,
             SoxRunWatcher* watcher = nullptr);
