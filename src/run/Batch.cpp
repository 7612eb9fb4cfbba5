#include "run/Batch.h"

#include "run/RunLines.h"
#include "core/FileListing.h"
#include "platform/FilePlace.h"
#include "platform/Subprocess.h"
#include "core/RunProgress.h"

#include "core/RecorderSets.h"
#include "core/BatchRules.h"
#include "core/InputProbe.h"
#include "core/Room.h"
#include "core/SoxCommands.h"
#include "core/WriteChecks.h"
#include "run/SoxDemux.h"
#include "sox/SoxRuns.h"

#include <wx/filename.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

namespace {
wxString Absolute(const wxString& path)
{
    wxFileName name(path);
    name.MakeAbsolute();
    return name.GetFullPath();
}

// A refusal that names the path it is about first: "Gig: no such file".
Refusal PathRefusal(Refusal::Kind kind, const wxString& path, const wxString& reason)
{
    return Refusal{kind, path, path + ": " + reason};
}
} // namespace

namespace {
// Gathers each set once, whichever part or folder named it, and each
// refusal once.
class SetCollector
{
public:
    void Add(const wxString& file, const Checked<RecordingSet>& found)
    {
        if (!found.Ok()) {
            Refuse(found.Why());
            return;
        }
        // Named twice, through a link to its folder or by another spelling:
        // one set. A link to the file or a second name of it in another
        // folder is a set of its own, written beside it.
        const FilePlace first = NamePlace(found.Value().PartPath(1));
        if (sets.Find(first))
            return;
        sets.Add(first, true);
        collected.sets.push_back({file, found.Value()});
    }

    void Refuse(const Refusal& refusal)
    {
        if (refusals.insert(refusal.message).second)
            collected.refusals.push_back(refusal);
    }

    CollectedSets collected;

private:
    PlaceMap<bool> sets;
    std::set<wxString> refusals;
};

// The engine's share of a job whose plan is made: what the engine writes
// itself and what it hands to SoX, and the job's share of the progress.
Checked<RecordingJob> PlanEngine(RecordingJob job, Engine engine)
{
    // A job planned again keeps the span it was trimmed to.
    const FrameSpan span = job.builtin.span;
    job.builtin = BuiltinPlan();
    job.builtin.span = span;
    job.units = 0;
    const int parts = job.plan.PartCount();
    if (parts == 0)
        return Refusal{Refusal::Kind::NoParts, job.file, "no recording to split"};
    if (engine == Engine::Sox) {
        if (std::optional<Refusal> refusal = CheckSoxPlan(job.plan))
            return *refusal;
        job.unitsPerSoxRun = BytesOnDisk(job.plan.InputPaths()) / parts;
    } else {
        Checked<BuiltinPlan> builtin = PlanBuiltin(job.plan);
        if (!builtin.Ok())
            return builtin.Why();
        job.builtin = builtin.Value();
        job.builtin.span = span;
        job.unitsPerSoxRun = job.builtin.sampleBytes / parts;
        if (!job.builtin.passEntries.empty())
            job.units += job.builtin.sampleBytes;
    }
    job.units += job.unitsPerSoxRun * static_cast<std::int64_t>(job.plan.soxRuns.size());
    return job;
}
} // namespace

namespace {
// A set's name as the name of a folder of its own: a recording named
// "...wav" or ".Gig.wav" must not lead to the folder above or a hidden
// one. Dots before and dots and blanks after are dropped, and what cannot
// stand in a file name becomes "_".
wxString SetFolderName(const wxString& setName)
{
    wxString name;
    for (wxUniChar c : setName)
        name += Platform::IsFileNameCharacter(c) ? c : wxUniChar('_');
    const size_t first = name.find_first_not_of('.');
    const size_t last = name.find_last_not_of(". ");
    if (first == wxString::npos || last == wxString::npos || last < first)
        return "Recording";
    name = name.Mid(first, last - first + 1);
    return Platform::IsPlainFileName(name) ? name : wxString("Recording");
}
} // namespace

wxString OutputFolderFor(const NamedSet& named, const DemuxOptions& options)
{
    // "*" alone after the last separator: a folder the user named "Gigs*"
    // is taken as it is.
    wxString folder = options.outputDirectory;
    if (!folder.EndsWith(Platform::PathSeparator() + "*"))
        return folder;
    folder.RemoveLast();
    return folder + SetFolderName(named.set.baseName);
}

std::optional<Refusal> CheckRoom(const std::vector<RecordingJob>& jobs, Engine engine)
{
    // Summed per file system, named by the first folder of each: folders
    // on one disk, or one folder spelled two ways, share its free room.
    struct Room
    {
        wxString folder;
        std::int64_t bytes = 0;
    };
    std::vector<Room> needed;
    std::map<std::uint64_t, size_t> byDevice;
    std::map<wxString, size_t> byFolder; // where the system tells no device
    for (const RecordingJob& job : jobs) {
        const wxString folder = FolderOnDisk(job.plan.outputDirectory);
        const std::optional<Platform::FileIdentity> identity = Platform::IdentityOf(folder);
        const size_t at = identity ? byDevice.emplace(identity->device, needed.size()).first->second
                                   : byFolder.emplace(folder, needed.size()).first->second;
        if (at == needed.size())
            needed.push_back({folder, 0});
        needed[at].bytes += BytesToWrite(job.plan, SoxEntries(job, engine));
    }
    for (const auto& [folder, bytes] : needed) {
        const std::int64_t free = Platform::FreeBytes(folder);
        if (free >= 0 && bytes > free)
            return Refusal{Refusal::Kind::NoSpace, folder,
                           "not enough room in " + folder + ": the run writes " + SizeText(bytes) +
                               ", " + SizeText(free) + " are free"};
    }
    return std::nullopt;
}

std::optional<Refusal> LockFolders(const std::vector<RecordingJob>& jobs,
                                   std::vector<Platform::FolderLock>& locks)
{
    // One lock for each folder, however its sets spell it: a second lock
    // on the same folder would find it held by the first.
    std::map<std::wstring, wxString> folders;
    for (const RecordingJob& job : jobs)
        folders.emplace(FolderKey(job.plan.outputDirectory), job.plan.outputDirectory);
    for (const auto& [key, folder] : folders) {
        locks.emplace_back();
        if (!locks.back().Acquire(folder))
            return BusyRefusal(folder);
    }
    return std::nullopt;
}

CollectedSets CollectSets(const wxArrayString& arguments)
{
    SetCollector collector;
    for (const wxString& argument : arguments) {
        const wxString path = Absolute(argument);
        if (wxFileName::DirExists(path)) {
            const std::vector<Checked<RecordingSet>> found = FindRecorderSets(path);
            if (found.empty())
                collector.Refuse(
                    PathRefusal(Refusal::Kind::NoRecording, path, "holds no WAV recording"));
            for (const Checked<RecordingSet>& set : found)
                collector.Add(set.Ok() ? set.Value().namedPath : path, set);
            for (const wxString& linked : LinkedSessionFolders(path))
                collector.collected.notes.Add(linked + " is a link to another folder, not "
                                                       "followed: name that folder to split its "
                                                       "recordings");
            continue;
        }
        if (!wxFileName::FileExists(path)) {
            collector.Refuse(PathRefusal(Refusal::Kind::NotWav, path, "no such file"));
            continue;
        }
        collector.Add(path, RecogniseRecorderSet(path));
    }
    return collector.collected;
}

Checked<RecordingJob> PlanSet(const NamedSet& named, Engine engine, const wxString& soxDirectory,
                              const DemuxOptions& options)
{
    RecordingJob job;
    job.file = named.file;
    job.recognisedLog = RecognisedSetLog(named.file, named.set);
    DemuxOptions commandLine = options;
    commandLine.trimNames = true;
    Checked<DemuxPlan> plan = PlanDemux(named.set, soxDirectory, commandLine);
    if (!plan.Ok())
        return plan.Why();
    job.plan = std::move(plan.Value());
    if (std::optional<Refusal> refusal = CheckProfileForBatch(job.plan))
        return *refusal;
    return PlanEngine(std::move(job), engine);
}

Checked<RecordingJob> LeaveOutEntries(const RecordingJob& job, std::vector<size_t> entries,
                                      Engine engine)
{
    RecordingJob fewer = job;
    std::sort(entries.rbegin(), entries.rend());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    for (size_t entry : entries)
        fewer.plan.entries.erase(fewer.plan.entries.begin() + static_cast<std::ptrdiff_t>(entry));
    return PlanEngine(std::move(fewer), engine);
}

std::vector<size_t> SoxEntries(const RecordingJob& job, Engine engine)
{
    return engine == Engine::Builtin ? job.builtin.soxEntries : job.plan.AllEntries();
}

wxArrayString WrittenPaths(const RecordingJob& job, Engine engine)
{
    wxArrayString paths;
    if (engine == Engine::Builtin) {
        for (const PassEntry& written : job.builtin.passEntries)
            paths.Add(job.plan.FinalPath(written.entry));
    }
    for (const wxString& path : job.plan.SoxWrittenPaths(SoxEntries(job, engine)))
        paths.Add(path);
    return paths;
}

std::optional<Refusal> FindClashBetweenSets(const std::vector<RecordingJob>& jobs, Engine engine)
{
    // Places compared, not spellings: a set beside its recording and one
    // named through a link to that folder write into the same folder.
    PlaceMap<size_t> readBy;
    PlaceMap<size_t> writtenBy;
    std::vector<std::vector<std::pair<wxString, FilePlace>>> written(jobs.size());
    for (size_t index = 0; index < jobs.size(); ++index) {
        for (const wxString& input : jobs[index].plan.InputPaths())
            readBy.Add(InputPlace(input), index);
        const wxArrayString paths = WrittenPaths(jobs[index], engine);
        const std::vector<FilePlace> places = OutputPlaces(paths);
        for (size_t at = 0; at < paths.size(); ++at) {
            written[index].emplace_back(paths[at], places[at]);
            writtenBy.Add(places[at].NamesOnly(), index);
        }
    }
    for (size_t index = 0; index < jobs.size(); ++index) {
        for (const auto& [path, place] : written[index]) {
            const size_t* reader = readBy.Find(place);
            if (reader && *reader != index)
                return Refusal{Refusal::Kind::Collision, path,
                               path + " would overwrite a recording of another set"};
            const size_t* writer = writtenBy.Find(place.NamesOnly());
            if (writer && *writer != index)
                return Refusal{Refusal::Kind::Collision, path,
                               path + " would be written by two sets"};
        }
    }
    return std::nullopt;
}

wxString DryRunText(const RecordingJob& job, Engine engine)
{
    wxString text = job.file + "\n";
    const std::int64_t bytes = BytesToWrite(job.plan, SoxEntries(job, engine));
    const std::int64_t free = Platform::FreeBytes(FolderOnDisk(job.plan.outputDirectory));
    text += "  writes " + SizeText(bytes) + " into " + job.plan.outputDirectory +
            (free >= 0 ? " (" + SizeText(free) + " free)" : wxString()) + "\n";
    if (engine == Engine::Builtin) {
        const PartFormat& format = job.builtin.format;
        text += wxString::Format("  %d part(s), %d channels, %s, %d Hz\n", job.plan.PartCount(),
                                 format.channels, SampleTypeName(format.format), format.sampleRate);
        for (const wxString& note : RecoveryNotes(job.plan))
            text += "  " + note + "\n";
    }
    std::int64_t frames = 0;
    for (size_t part = 0; part < job.plan.parts.size(); ++part) {
        const PartFormat& format = job.plan.parts[part];
        const double seconds =
            format.sampleRate > 0 ? static_cast<double>(format.frames) / format.sampleRate : 0;
        text += "  " + job.plan.set.PartName(static_cast<int>(part) + 1) + "  " +
                DurationText(seconds) + "\n";
        frames += format.frames;
    }
    const int rate = job.plan.parts.empty() ? 0 : job.plan.parts[0].sampleRate;
    if (job.plan.parts.size() > 1)
        text +=
            "  together  " + DurationText(rate > 0 ? static_cast<double>(frames) / rate : 0) + "\n";
    // Only the builtin engine carries markers into the stems, and only into
    // WAV ones.
    if (engine == Engine::Builtin && job.plan.stemFormat == StemFormat::Wav)
        text += DeskMarkerText(job.plan.InputPaths(), frames, rate);
    if (engine == Engine::Builtin) {
        for (const PassEntry& written : job.builtin.passEntries) {
            const size_t entry = written.entry;
            wxString source = " <- remix " + job.plan.entries[entry].remixSpec;
            if (!written.mix) {
                source = " <- channels";
                for (int channel : written.channels)
                    source += wxString::Format(" %d", channel);
            }
            text += "  " + job.plan.FinalPath(entry) + source + "\n";
        }
    }
    for (const SoxRun& run : job.plan.soxRuns)
        text += "  " + CommandLineText(run.arguments) + "\n";
    return text;
}
