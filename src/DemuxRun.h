#pragma once

#include "DemuxState.h"
#include "StatusLog.h"

#include <wx/arrstr.h>
#include <wx/datetime.h>
#include <wx/string.h>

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

// File names of the run, all in the set's folder.
wxString SplitOutputBase(const DemuxState& state, const DemuxPlan& plan, size_t entry, int part);
wxString JoinedOutputName(const DemuxPlan& plan, size_t entry);

// The split run for one part and entry, and the join run for one entry.
wxArrayString SplitArguments(const DemuxState& state, const DemuxPlan& plan, size_t entry,
                             int part);
wxArrayString JoinArguments(const DemuxState& state, const DemuxPlan& plan, size_t entry);

// A whole run driven by SoX: checks, split phase, join phase, report.
// Gives the number of SoX runs that failed, or -1 when the run was refused.
int RunDemux(const DemuxState& state, const DemuxOptions& options, StatusLog& log);
