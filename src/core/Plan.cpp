#include "core/Plan.h"

#include "core/FileListing.h"
#include "platform/FilePlace.h"
#include "platform/Platform.h"
#include "core/Profile.h"
#include "core/Remix.h"
#include "files/WavHeader.h"
#include "files/AtomicOutput.h"
#include "files/PartReading.h"
#include "platform/Subprocess.h"

#include <wx/dir.h>
#include <wx/log.h>
#include <wx/utils.h>
#include <wx/filename.h>

#include <unordered_map>
#include <unordered_set>

namespace {
// Letter case folded, as the file systems the recordings come on compare names.
wxString NameKey(const wxString& name)
{
    return name.Lower();
}

Refusal Refused(Refusal::Kind kind, const wxString& subject, const wxString& message)
{
    return Refusal{kind, subject, message};
}

// A refusal caused by what one profile line says, so that it can be found.
Refusal AtLine(const DemuxPlan& plan, const ProfileEntry& entry, Refusal refusal)
{
    refusal.profile = plan.profileName;
    refusal.line = entry.line;
    return refusal;
}

Refusal NotPlainName(const wxString& name)
{
    return Refused(Refusal::Kind::NotPlainName, name, "not a plain file name: " + name);
}

// The first file written that is an input file: the same name in the same
// folder, however either is spelled and ignoring letter case, or another
// name of the same file.
std::optional<Refusal> FindInputClash(const DemuxPlan& plan)
{
    PlaceMap<bool> inputs;
    for (int part = 1; part <= plan.PartCount(); ++part)
        inputs.Add(InputPlace(plan.InputPath(part)), true);
    std::vector<std::pair<size_t, wxString>> written;
    for (const SoxRun& run : plan.SoxRuns(plan.AllEntries()))
        written.emplace_back(run.entry, run.outputPath);
    for (size_t entry = 0; entry < plan.entries.size(); ++entry)
        written.emplace_back(entry, plan.FinalPath(entry));
    for (const auto& [entry, path] : written) {
        const wxString name = wxFileName(path).GetFullName();
        if (inputs.Find(OutputPlace(path)))
            return AtLine(plan, plan.entries[entry],
                          Refused(Refusal::Kind::OverwritesInput, name,
                                  name + " would overwrite an input file"));
    }
    return std::nullopt;
}

// Why SoX cannot read a part that libsndfile reads, naming it; empty when
// it can. SoX takes a .wav file for RIFF, and refuses samples that do not
// fill their words.
wxString SoxReadRefusal(const wxString& name, const WavLayout& layout)
{
    const wxString remedy = ", which SoX does not read; the builtin engine of drelmark-cli and "
                            "the window's Split in one pass split it";
    if (layout.w64)
        return name + " is a Wave64 file" + remedy;
    const WavFmt& fmt = layout.fmt;
    if (fmt.validBits >= 0 && fmt.validBits != fmt.bitsPerSample)
        return wxString::Format("%s holds %d-bit samples in %d-bit words", name, fmt.validBits,
                                fmt.bitsPerSample) +
               remedy;
    return wxString();
}

// The format of a part as the reader will read it: a part whose header
// leaves its size open is read by the one-pass engine up to the chunk after
// its samples or its last whole frame, if its samples can be read as they
// are stored. Any other part is read by libsndfile, which must find the
// samples where the part's chunks put them.
Checked<PartFormat> CheckPart(const DemuxPlan& plan, int part, PartFormat format,
                              InputReader reader)
{
    const wxString name = plan.set.PartName(part);
    const WavLayout layout = ReadWavLayout(plan.InputPath(part));
    if (reader == InputReader::Sox) {
        const wxString refusal = SoxReadRefusal(name, layout);
        if (!refusal.empty())
            return Refused(Refusal::Kind::InputUnreadable, name, refusal);
    }
    const int frameBytes = BytesPerSample(format.format.type) * format.channels;
    const PartHealth health = CheckPartHealth(layout, frameBytes);
    if (health.state == PartHealth::State::CutShort)
        return Refused(Refusal::Kind::InputUnreadable, name, CutShortMessage(name, health));
    const wxString difference = ReadingDifference(name, layout, format);
    if (!difference.empty())
        return Refused(Refusal::Kind::InputUnreadable, name, difference);
    if (health.state == PartHealth::State::Sound)
        return format;
    if (reader == InputReader::Sox)
        return Refused(Refusal::Kind::InputUnreadable, name,
                       wxString::Format("%s has an unfinished header: its data size reads %s, "
                                        "the file holds %lld frames; SoX goes by the header, "
                                        "the builtin engine of drelmark-cli recovers the part",
                                        name, layout.declaredDataBytes == 0 ? "0" : "0xFFFFFFFF",
                                        static_cast<long long>(health.heldFrames)));
    if (!CanCopySamples(format.format))
        return Refused(Refusal::Kind::InputUnreadable, name,
                       name + " has an unfinished header, and its " +
                           SampleTypeName(format.format) +
                           " samples cannot be read from the file's length");
    format.frames = health.heldFrames;
    format.recovered = true;
    format.droppedBytes = health.trailingBytes;
    format.recoveredUpTo = ChunkAfterSamples(layout);
    return format;
}

std::optional<Refusal> CheckChannels(const DemuxPlan& plan)
{
    if (plan.parts.empty())
        return std::nullopt;
    const int channels = plan.parts[0].channels;
    for (const ProfileEntry& entry : plan.entries) {
        const int channel = HighestChannelNamed(entry.remixSpec);
        if (channel > channels)
            return AtLine(plan, entry,
                          Refused(Refusal::Kind::ChannelMissing, entry.outputName,
                                  wxString::Format("%s has %d channels, but %s (%s) takes "
                                                   "channel %d",
                                                   plan.set.PartName(1), channels, entry.outputName,
                                                   entry.remixSpec, channel)));
    }
    return std::nullopt;
}

// Every name in the folder, hidden ones and folders too, letter case folded.
std::unordered_set<std::wstring> NamesInFolder(const wxString& folder)
{
    std::unordered_set<std::wstring> names;
    wxDir dir(folder);
    wxString name;
    if (!dir.IsOpened())
        return names;
    for (bool found = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
         found; found = dir.GetNext(&name))
        names.insert(NameKey(name).ToStdWstring());
    return names;
}

wxString FileName(const wxString& path)
{
    return wxFileName(path).GetFullName();
}

int OutputChannels(const wxString& remixSpec)
{
    const RemixParse parsed = ParseRemix(remixSpec);
    return parsed.Ok() ? static_cast<int>(parsed.Value().outputs.size()) : 0;
}

// SoX writes plain WAV only, whose sizes stop at 4 GiB.
std::optional<Refusal> CheckSoxSize(const DemuxPlan& plan, const std::vector<size_t>& soxEntries)
{
    constexpr std::int64_t limit = 0xFFFFFFFFLL - 1024;
    std::int64_t inputBytes = 0;
    for (const PartFormat& part : plan.parts)
        inputBytes += SampleDataBytes(part);
    if (plan.parts.empty() || plan.parts[0].channels == 0)
        return std::nullopt;
    for (size_t entry : soxEntries) {
        const std::int64_t bytes =
            inputBytes / plan.parts[0].channels * OutputChannels(plan.entries[entry].remixSpec);
        if (bytes > limit) {
            const wxString name = FileName(plan.FinalPath(entry));
            return AtLine(plan, plan.entries[entry],
                          Refused(Refusal::Kind::OutputUnwritable, name,
                                  name + " would pass 4 GiB, more than SoX can write in a WAV "
                                         "file; the builtin engine of drelmark-cli writes it as "
                                         "RF64"));
        }
    }
    return std::nullopt;
}

std::optional<Refusal> CheckNames(const DemuxPlan& plan, const DemuxOptions& options)
{
    // The prefix is followed by "_": "Take 3." is as good a prefix as any.
    if (options.prefixMode == PrefixMode::Custom &&
        !Platform::IsPlainFileName(options.customPrefix + "_"))
        return NotPlainName(options.customPrefix);
    for (const ProfileEntry& entry : plan.entries) {
        if (!Platform::IsPlainFileName(entry.outputName))
            return AtLine(plan, entry, NotPlainName(entry.outputName));
    }
    for (size_t entry = 0; entry < plan.entries.size(); ++entry) {
        // An output whose name starts with a dot would be hidden, out of
        // the user's sight and out of the checks of the folder.
        const wxString base = plan.OutputBase(entry);
        if (base.empty() || base.StartsWith("."))
            return AtLine(plan, plan.entries[entry], NotPlainName(FileName(plan.FinalPath(entry))));
    }
    for (const ProfileEntry& entry : plan.entries) {
        if (!IsRemixSpecification(entry.remixSpec))
            return AtLine(plan, entry,
                          Refused(Refusal::Kind::NotRemix, entry.remixSpec,
                                  "not a remix specification: " + entry.remixSpec));
    }
    return FindInputClash(plan);
}
} // namespace

wxString DemuxPlan::InFolder(const wxString& name) const
{
    return Platform::JoinPath(outputDirectory, name);
}

wxString DemuxPlan::OutputBase(size_t entry) const
{
    return namePrefix + entries[entry].outputName;
}

wxString DemuxPlan::SplitOutputBase(size_t entry, int part) const
{
    return set.numbered ? wxString::Format("%s_%d", OutputBase(entry), part) : OutputBase(entry);
}

wxString DemuxPlan::FinalPath(size_t entry) const
{
    return InFolder(OutputBase(entry) + StemExtension(stemFormat));
}

wxString DemuxPlan::PartFilePath(size_t entry, int part) const
{
    return InFolder(SplitOutputBase(entry, part) + ".wav");
}

std::vector<size_t> DemuxPlan::AllEntries() const
{
    std::vector<size_t> all;
    for (size_t entry = 0; entry < entries.size(); ++entry)
        all.push_back(entry);
    return all;
}

SoxRun DemuxPlan::SplitRun(size_t entry, int part) const
{
    SoxRun run;
    run.kind = SoxRun::Kind::Split;
    run.entry = entry;
    run.part = part;
    run.outputPath = PartFilePath(entry, part);
    run.arguments.Add(soxProgram);
    run.arguments.Add(InputPath(part));
    run.outputArgument = run.arguments.size();
    run.arguments.Add(run.outputPath);
    run.arguments.Add("remix");
    for (const wxString& word : RemixWords(entries[entry].remixSpec))
        run.arguments.Add(word);
    // A recorder's part is logged by its file's name, which need not be
    // baseName_N (Gig_01, 00000001).
    wxString inputBase = set.baseName;
    if (set.numbered) {
        inputBase = wxString::Format("%s_%d", set.baseName, part);
        const wxString fileBase = wxFileName(set.PartName(part)).GetName();
        if (fileBase.CmpNoCase(inputBase) != 0)
            inputBase = fileBase;
    }
    run.logLine =
        inputBase + " (" + entries[entry].remixSpec + ")->" + SplitOutputBase(entry, part) + "\n";
    return run;
}

SoxRun DemuxPlan::JoinRun(size_t entry) const
{
    SoxRun run;
    run.kind = SoxRun::Kind::Join;
    run.entry = entry;
    run.outputPath = FinalPath(entry);
    run.arguments.Add(soxProgram);
    for (int part = 1; part <= PartCount(); ++part)
        run.arguments.Add(PartFilePath(entry, part));
    run.outputArgument = run.arguments.size();
    run.arguments.Add(run.outputPath);
    run.logLine = OutputBase(entry) + ".wav\n";
    return run;
}

std::vector<SoxRun> DemuxPlan::SoxRuns(const std::vector<size_t>& chosen) const
{
    std::vector<SoxRun> runs;
    for (int part = 1; part <= PartCount(); ++part) {
        for (size_t entry : chosen)
            runs.push_back(SplitRun(entry, part));
    }
    if (set.numbered) {
        for (size_t entry : chosen)
            runs.push_back(JoinRun(entry));
    }
    return runs;
}

wxArrayString DemuxPlan::SoxWrittenPaths(const std::vector<size_t>& chosen) const
{
    wxArrayString paths;
    for (const SoxRun& run : SoxRuns(chosen))
        paths.Add(run.outputPath);
    return paths;
}

wxString NamePrefix(const RecordingSet& set, const DemuxOptions& options)
{
    switch (options.prefixMode) {
    case PrefixMode::FileName:
        return set.baseName + "_";
    case PrefixMode::Date:
        return options.startTime.Format("%Y-%m-%d") + "_";
    case PrefixMode::Custom:
        return options.customPrefix + "_";
    case PrefixMode::None:
        break;
    }
    return wxString();
}

wxString SoxProgram(const wxString& soxDirectory)
{
    if (soxDirectory.empty())
        return Platform::SoxExecutableName();
    return Platform::JoinPath(soxDirectory, Platform::SoxExecutableName());
}

Checked<DemuxPlan> PlanDemux(const RecordingSet& set, const wxString& soxDirectory,
                             const DemuxOptions& options)
{
    DemuxPlan plan;
    plan.set = set;
    plan.outputDirectory =
        options.outputDirectory.empty() ? set.directory : options.outputDirectory;
    plan.namePrefix = NamePrefix(set, options);
    plan.soxProgram = SoxProgram(soxDirectory);
    plan.stemFormat = options.stemFormat;
    plan.flacLevel = options.flacLevel;
    plan.workers = options.workers;
    if (options.profilePath.empty())
        return Refusal{Refusal::Kind::NoProfile, wxString(), "no profile selected"};
    const Checked<Profile> profile = ReadProfileEntries(options.profilePath);
    if (!profile.Ok())
        return profile.Why();
    plan.profileName = profile.Value().fileName;
    plan.entries = profile.Value().entries;
    if (options.trimNames) {
        for (ProfileEntry& entry : plan.entries)
            entry.outputName.Trim(false);
    }
    if (const std::optional<Refusal> refusal = CheckNames(plan, options))
        return *refusal;
    return plan;
}

wxArrayString RecoveryNotes(const DemuxPlan& plan)
{
    wxArrayString notes;
    for (size_t part = 0; part < plan.parts.size(); ++part) {
        const PartFormat& format = plan.parts[part];
        if (!format.recovered)
            continue;
        wxString note = wxString::Format("%s: unfinished header, read %lld frames ",
                                         plan.set.PartName(static_cast<int>(part) + 1),
                                         static_cast<long long>(format.frames));
        note += format.recoveredUpTo.empty()
                    ? wxString("from the file's length")
                    : "up to its " + wxString::FromUTF8(format.recoveredUpTo).Trim() + " chunk";
        if (format.droppedBytes > 0)
            note += wxString::Format(", dropped %lld trailing bytes",
                                     static_cast<long long>(format.droppedBytes));
        notes.Add(note);
    }
    return notes;
}

namespace {
Refusal SameOutput(const DemuxPlan& plan, size_t first, size_t second)
{
    const wxString name = FileName(plan.FinalPath(first));
    const wxString other = FileName(plan.FinalPath(second));
    wxString message = wxString::Format("%s:%d and %s:%d both write %s", plan.profileName,
                                        plan.entries[first].line, plan.profileName,
                                        plan.entries[second].line, name);
    if (other != name)
        message += " (" + other + " is the same file on cards, which ignore letter case)";
    Refusal refusal(Refusal::Kind::SameOutput, name, message);
    refusal.profile = plan.profileName;
    return refusal;
}
} // namespace

std::optional<Refusal> CheckProfileForBatch(const DemuxPlan& plan)
{
    if (plan.entries.empty()) {
        Refusal refusal(Refusal::Kind::NoEntries, plan.profileName,
                        plan.profileName + ": no entries: no line holds a name, a comma and "
                                           "remix arguments");
        refusal.profile = plan.profileName;
        return refusal;
    }
    std::unordered_map<std::wstring, size_t> writers;
    for (size_t entry = 0; entry < plan.entries.size(); ++entry) {
        const auto [found, added] =
            writers.emplace(NameKey(FileName(plan.FinalPath(entry))).ToStdWstring(), entry);
        if (!added)
            return SameOutput(plan, found->second, entry);
    }
    return std::nullopt;
}

Refusal BusyRefusal(const wxString& folder)
{
    return Refused(Refusal::Kind::Busy, folder,
                   "another run of Drelmark is writing into " + folder +
                       "; try again when it is done");
}

std::optional<Refusal> ProbeInputs(DemuxPlan& plan, InputReader reader)
{
    plan.parts.clear();
    for (int part = 1; part <= plan.PartCount(); ++part) {
        const wxString name = plan.set.PartName(part);
        PartFormat format;
        wxString problem;
        if (!ReadPartFormat(plan.InputPath(part), format, problem))
            return Refused(Refusal::Kind::InputUnreadable, name, problem);
        if (!plan.parts.empty()) {
            const wxString difference = FormatDifference(plan.parts[0], format);
            if (!difference.empty())
                return Refused(Refusal::Kind::InputsDiffer, name,
                               name + " does not match " + plan.set.PartName(1) + ": " +
                                   difference);
        }
        const Checked<PartFormat> checked = CheckPart(plan, part, format, reader);
        if (!checked.Ok())
            return checked.Why();
        plan.parts.push_back(checked.Value());
    }
    return CheckChannels(plan);
}

std::optional<Refusal> CheckWrites(const DemuxPlan& plan, const std::vector<size_t>& soxEntries)
{
    // Who writes each name: the entry, and whether as its output.
    struct Writer
    {
        size_t entry;
        bool output;
    };
    std::unordered_map<std::wstring, Writer> writers;
    const auto describe = [&](const Writer& writer) {
        return (writer.output ? "the output of " : "a part file of ") +
               plan.entries[writer.entry].outputName;
    };
    const auto claim = [&](const wxString& path, Writer writer) -> std::optional<Refusal> {
        const wxString name = FileName(path);
        const ProfileEntry& line = plan.entries[writer.entry];
        if (!Platform::FitsNameLimit(name))
            return AtLine(plan, line, NotPlainName(name));
        const auto [found, added] = writers.emplace(NameKey(name).ToStdWstring(), writer);
        const Writer& other = found->second;
        // The same entry twice writes the same files, the later one last.
        const bool sameFiles = other.output == writer.output &&
                               plan.OutputBase(other.entry) == plan.OutputBase(writer.entry);
        if (added || sameFiles)
            return std::nullopt;
        return AtLine(plan, line,
                      Refused(Refusal::Kind::Collision, name,
                              name + " would be written as " + describe(other) + " and as " +
                                  describe(writer)));
    };

    for (size_t entry = 0; entry < plan.entries.size(); ++entry) {
        if (std::optional<Refusal> refusal = claim(plan.FinalPath(entry), {entry, true}))
            return refusal;
        const OutputPathProblem problem = CheckOutputPath(plan.FinalPath(entry));
        if (problem != OutputPathProblem::None)
            return AtLine(plan, plan.entries[entry],
                          Refused(Refusal::Kind::OutputUnwritable, FileName(plan.FinalPath(entry)),
                                  OutputPathRefusal(plan.FinalPath(entry), problem)));
    }
    if (!plan.set.numbered)
        return CheckSoxSize(plan, soxEntries);
    const std::unordered_set<std::wstring> existing = NamesInFolder(plan.outputDirectory);
    for (size_t entry : soxEntries) {
        for (int part = 1; part <= plan.PartCount(); ++part) {
            const wxString path = plan.PartFilePath(entry, part);
            if (std::optional<Refusal> refusal = claim(path, {entry, false}))
                return refusal;
            const wxString name = FileName(path);
            if (existing.count(NameKey(name).ToStdWstring()))
                return AtLine(plan, plan.entries[entry],
                              Refused(Refusal::Kind::Collision, name,
                                      name + " is already in the folder, and " +
                                          describe({entry, false}) + " would replace it"));
        }
    }
    return CheckSoxSize(plan, soxEntries);
}

std::int64_t ExpectedFrames(const DemuxPlan& plan, const SoxRun& run)
{
    if (run.kind == SoxRun::Kind::Split)
        return plan.parts.at(run.part - 1).frames;
    std::int64_t frames = 0;
    for (const PartFormat& part : plan.parts)
        frames += part.frames;
    return frames;
}

std::int64_t BytesToWrite(const DemuxPlan& plan, const std::vector<size_t>& soxEntries)
{
    constexpr std::int64_t header = 4096;
    if (plan.parts.empty())
        return 0;
    std::int64_t frames = 0;
    for (const PartFormat& part : plan.parts)
        frames += part.frames;
    const std::int64_t sampleBytes = BytesPerSample(plan.parts[0].format.type);
    const auto bytesOf = [&](size_t entry) {
        return frames * sampleBytes * OutputChannels(plan.entries[entry].remixSpec) + header;
    };
    std::int64_t bytes = 0;
    for (size_t entry = 0; entry < plan.entries.size(); ++entry)
        bytes += bytesOf(entry);
    if (plan.set.numbered) {
        for (size_t entry : soxEntries)
            bytes += bytesOf(entry) + header * plan.PartCount();
    }
    return bytes;
}

std::int64_t FreeBytes(const wxString& folder)
{
    wxLongLong free;
    if (!wxGetDiskSpace(folder, nullptr, &free))
        return -1;
    return free.GetValue();
}

wxString SizeText(std::int64_t bytes)
{
    if (bytes >= 1000LL * 1000 * 1000)
        return wxString::Format("%.1f GB", bytes / 1e9);
    if (bytes >= 1000LL * 1000)
        return wxString::Format("%.0f MB", bytes / 1e6);
    return wxString::Format("%.0f kB", bytes / 1e3);
}

std::optional<Refusal> CheckFreeSpace(const DemuxPlan& plan, const std::vector<size_t>& soxEntries)
{
    const std::int64_t needed = BytesToWrite(plan, soxEntries);
    const std::int64_t free = FreeBytes(plan.outputDirectory);
    if (free < 0 || needed <= free)
        return std::nullopt;
    return Refused(Refusal::Kind::NoSpace, plan.outputDirectory,
                   "not enough room in " + plan.outputDirectory + ": the run writes " +
                       SizeText(needed) + ", " + SizeText(free) + " are free");
}

bool RunsSox(const DemuxPlan& plan, const std::vector<size_t>& chosen)
{
    return !chosen.empty() && (plan.PartCount() > 0 || plan.set.numbered);
}

std::optional<Refusal> CheckSoxFound(const DemuxPlan& plan)
{
    if (!FindProgram(plan.soxProgram).empty())
        return std::nullopt;
    return Refusal{Refusal::Kind::SoxMissing, plan.soxProgram, "SoX not found: " + plan.soxProgram};
}

std::optional<Refusal> CheckOutputFolder(const DemuxPlan& plan)
{
    // A folder the command line is still to make is made in the nearest
    // one that is there.
    wxFileName folder = wxFileName::DirName(plan.outputDirectory);
    while (!folder.DirExists() && folder.GetDirCount() > 0)
        folder.RemoveLastDir();
    const wxString path = folder.GetPath(wxPATH_GET_VOLUME);
    const int error = TryCreatingFileIn(path);
    if (error == 0)
        return std::nullopt;
    return Refused(Refusal::Kind::FolderUnwritable, path,
                   "cannot write into " + path + ": " + wxSysErrorMsgStr(error));
}

Refusal PointToOutputFolder(Refusal refusal, const wxString& whereToChoose)
{
    if (refusal.kind == Refusal::Kind::FolderUnwritable)
        refusal.message += "; choose another folder with " + whereToChoose;
    return refusal;
}
