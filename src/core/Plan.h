#pragma once

#include "core/Profile.h"
#include "core/RecordingSet.h"
#include "platform/Refusal.h"
#include "files/StemFormat.h"
#include "files/PartReading.h"
#include "files/SampleFormat.h"

#include <wx/arrstr.h>
#include <wx/datetime.h>
#include <wx/string.h>

#include <optional>
#include <vector>

// Date is the day of the run, RecordingDate the recording's own (see
// core/RecordingDate.h).
enum class PrefixMode { None, FileName, Date, Custom, RecordingDate };

// What the user chose for a run.
struct DemuxOptions
{
    PrefixMode prefixMode = PrefixMode::None;
    wxString customPrefix;
    // Path of the profile file; empty when no profile is selected.
    wxString profilePath;
    // Where the outputs go; empty: beside the recording.
    wxString outputDirectory;
    StemFormat stemFormat = StemFormat::Wav;
    int flacLevel = kDefaultFlacLevel;
    int workers = 0; // threads of the builtin engine; 0 for its own choice
    // White space before an entry's name is dropped, as the command line
    // drops it; the window keeps it as part of the name.
    bool trimNames = false;
    // The moment the run starts; the date prefix is taken from it once.
    wxDateTime startTime = wxDateTime::Now();
};

// One SoX run: its arguments, the file it writes and its line in the log.
struct SoxRun
{
    enum class Kind { Split, Join };
    Kind kind = Kind::Split;
    size_t entry = 0;
    int part = 0; // of a split run
    wxArrayString arguments;
    size_t outputArgument = 0; // where outputPath stands in the arguments
    wxString outputPath;
    wxString logLine;
};

// Everything a run of one set does, worked out once from the set, the
// profile and the prefix: every path it reads and writes and every SoX run
// it may make. The engines and the dry run only read it.
class DemuxPlan
{
public:
    RecordingSet set;
    wxString outputDirectory; // where every file the run writes goes
    wxString namePrefix;
    wxString soxProgram;
    wxString profileName;                    // the profile's file name
    StemFormat stemFormat = StemFormat::Wav; // of the files the builtin engine writes
    int flacLevel = kDefaultFlacLevel;
    int workers = 0; // threads of the builtin engine; 0 for its own choice
    // White space before an entry's name is dropped, as the command line
    // drops it; the window keeps it as part of the name.
    bool trimNames = false;
    std::vector<ProfileEntry> entries;
    // Each part's header, once ProbeInputs has read them.
    std::vector<PartFormat> parts;
    // The runs SoX makes, in order, once the engine has handed it its
    // entries (UseSoxFor); none when the builtin engine writes every entry.
    std::vector<SoxRun> soxRuns;

    int PartCount() const { return set.partCount; }
    wxString InputPath(int part) const { return set.PartPath(part); }
    wxArrayString InputPaths() const { return set.PartPaths(); }
    // Each part's path with its header as probed, for a pass to read.
    std::vector<CheckedPart> CheckedParts() const;

    // prefix + output name: the base of every file the entry writes.
    wxString OutputBase(size_t entry) const;
    // The file an entry ends up in: the joined file of a numbered set, the
    // split file of a single one.
    wxString FinalPath(size_t entry) const;
    // The split output of one part of a numbered set, joined afterwards.
    wxString PartFilePath(size_t entry, int part) const;

    std::vector<size_t> AllEntries() const;
    // The split runs of these entries, part by part, then their joins.
    std::vector<SoxRun> SoxRuns(const std::vector<size_t>& chosen) const;
    // Makes the runs of the entries SoX writes, once; soxRuns holds them.
    void UseSoxFor(const std::vector<size_t>& chosen);
    // Every file the runs of these entries write, part files included, in
    // the order they write them. Worked out from the names alone: the
    // checks of a run that starts no SoX need no command lines.
    wxArrayString SoxWrittenPaths(const std::vector<size_t>& chosen) const;

private:
    wxString InFolder(const wxString& name) const;
    wxString SplitOutputBase(size_t entry, int part) const;
    SoxRun SplitRun(size_t entry, int part) const;
    SoxRun JoinRun(size_t entry) const;
};

// Text put in front of every output name: empty or ending in "_".
wxString NamePrefix(const RecordingSet& set, const DemuxOptions& options);

// Reads the profile once and checks everything that can be checked before a
// file is touched, except whether SoX is there.
Checked<DemuxPlan> PlanDemux(const RecordingSet& set, const wxString& soxDirectory,
                             const DemuxOptions& options);

// A refusal caused by what one line of the plan's profile says, naming the
// profile and the line so that it can be found.
Refusal AtLine(const DemuxPlan& plan, const ProfileEntry& entry, Refusal refusal);

// A name that cannot stand as a file's name in a folder.
Refusal NotPlainName(const wxString& name);
