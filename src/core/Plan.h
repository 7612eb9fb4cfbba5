#pragma once

#include "core/Profile.h"
#include "core/RecordingSet.h"
#include "platform/Refusal.h"
#include "files/StemFormat.h"
#include "files/SampleFormat.h"

#include <wx/arrstr.h>
#include <wx/datetime.h>
#include <wx/string.h>

#include <optional>
#include <vector>

enum class PrefixMode { None, FileName, Date, Custom };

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

    int PartCount() const { return set.partCount; }
    wxString InputPath(int part) const { return set.PartPath(part); }
    wxArrayString InputPaths() const { return set.PartPaths(); }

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
    // Every file those runs write, part files included.
    wxArrayString SoxWrittenPaths(const std::vector<size_t>& chosen) const;

private:
    wxString InFolder(const wxString& name) const;
    wxString SplitOutputBase(size_t entry, int part) const;
    SoxRun SplitRun(size_t entry, int part) const;
    SoxRun JoinRun(size_t entry) const;
};

// Text put in front of every output name: empty or ending in "_".
wxString NamePrefix(const RecordingSet& set, const DemuxOptions& options);

// The program the SoX runs start: sox in soxDirectory, or found on the PATH
// when soxDirectory is empty.
wxString SoxProgram(const wxString& soxDirectory);

// Reads the profile once and checks everything that can be checked before a
// file is touched, except whether SoX is there.
Checked<DemuxPlan> PlanDemux(const RecordingSet& set, const wxString& soxDirectory,
                             const DemuxOptions& options);

// The command line's stricter reading of the profile, which a batch should
// not pass over: refused when it has no entries, or when two entries write
// the same output (letter case ignored). The window allows both; there the
// later entry wins.
std::optional<Refusal> CheckProfileForBatch(const DemuxPlan& plan);

// Reads every part's header into the plan: refused when a part cannot be
// read, is cut short, differs from the first part, or lacks a channel the
// profile names.
// A part whose header leaves its size open is refused for SoX, which goes
// by the header; for the one-pass engine it is marked recovered with the
// frames the file holds, unless its samples cannot be read as stored.
enum class InputReader { Sox, OnePass };
std::optional<Refusal> ProbeInputs(DemuxPlan& plan, InputReader reader);

// For each part recovered from an unfinished header, a line saying so, with
// the frames read and the bytes of a partial last frame dropped.
wxArrayString RecoveryNotes(const DemuxPlan& plan);

// Another run holds the folder.
Refusal BusyRefusal(const wxString& folder);

// Refused when a file the run writes would replace what it must not: an
// input, a file already in the folder that is no output of the run, another
// entry's file, a folder, a pipe or a write-protected file; or when a name
// is too long for the file system. soxEntries are those whose split runs
// write part files.
std::optional<Refusal> CheckWrites(const DemuxPlan& plan, const std::vector<size_t>& soxEntries);

// Frames the SoX run must write: a split, those of its part; a join, those
// of all parts. The plan's inputs must have been probed.
std::int64_t ExpectedFrames(const DemuxPlan& plan, const SoxRun& run);

// Bytes the run writes where its outputs go: every output, and the part
// files of the entries SoX splits. The inputs must have been probed.
std::int64_t BytesToWrite(const DemuxPlan& plan, const std::vector<size_t>& soxEntries);

// Refused when the folder the outputs go to has less room than the run
// writes.
std::optional<Refusal> CheckFreeSpace(const DemuxPlan& plan, const std::vector<size_t>& soxEntries);

// Bytes free in folder, or -1 when it cannot be told.
std::int64_t FreeBytes(const wxString& folder);

// A size for people: "1.2 GB", "800 MB", "12 kB".
wxString SizeText(std::int64_t bytes);

// True when the plan starts SoX for these entries at all.
bool RunsSox(const DemuxPlan& plan, const std::vector<size_t>& chosen);

// Refused when SoX cannot be started.
std::optional<Refusal> CheckSoxFound(const DemuxPlan& plan);

// Refused when no file can be made where the outputs go: the folder, or
// the nearest one above it that is there yet, is read-only or not ours. A
// file is made there and removed again, as only that tells for sure.
std::optional<Refusal> CheckOutputFolder(const DemuxPlan& plan);

// A refusal of the output folder with where the user chooses another, as
// the program that shows it names that place; other refusals unchanged.
Refusal PointToOutputFolder(Refusal refusal, const wxString& whereToChoose);
