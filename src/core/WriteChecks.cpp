/*
 * Checks a demux plan's writes and hands back a Refusal for the first obstacle found, or nothing.
 * CheckWrites claims each entry's final name in one map, then, for numbered sets, the part files
 * of the SoX entries, and last estimates the size of what SoX would write. CheckOutputFolder tests
 * the folder by making a file in the nearest one that exists. BusyRefusal and PointToOutputFolder
 * only word refusals.
 */
#include "core/WriteChecks.h"

#include "core/FileListing.h"
#include "core/Remix.h"
#include "files/AtomicOutput.h"
#include "platform/FileAccess.h"
#include "platform/Platform.h"

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <unordered_map>
#include <unordered_set>

namespace {
// Every name in the folder, hidden ones and folders too, letter case folded.
std::unordered_set<std::wstring> NamesInFolder(const wxString& folder)
{
    // A folder that cannot be opened, such as one still to be made, gives an empty set, so no name
    // counts as taken.
    std::unordered_set<std::wstring> names;
    wxDir dir(folder);
    wxString name;
    if (!dir.IsOpened())
        return names;
    for (bool found = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
         found; found = dir.GetNext(&name))
        names.insert(FoldedName(name).ToStdWstring());
    return names;
}

// SoX writes plain WAV only, whose sizes stop at 4 GiB.
std::optional<Refusal> CheckSoxSize(const DemuxPlan& plan, const std::vector<size_t>& soxEntries)
{
    constexpr std::int64_t limit = 0xFFFFFFFFLL - 1024;
    std::int64_t inputBytes = 0;
    for (const PartFormat& part : plan.parts)
        inputBytes += SampleDataBytes(part);
    // The channel count divides below, so a plan without parts or channels is let through
    // unmeasured.
    if (plan.parts.empty() || plan.parts[0].channels == 0)
        return std::nullopt;
    for (size_t entry : soxEntries) {
        // The output's share of the input, taking its samples to be as wide as the input's: 6 GiB
        // in 8 channels is 0.75 GiB a channel, so a 5-channel output comes to 3.75 GiB and passes,
        // while a 6-channel one comes to 4.5 GiB and is refused.
        const std::int64_t bytes = inputBytes / plan.parts[0].channels *
                                   RemixOutputChannels(plan.entries[entry].remixSpec);
        if (bytes > limit) {
            const wxString name = FileNameOf(plan.FinalPath(entry));
            return AtLine(plan, plan.entries[entry],
                          Refusal(Refusal::Kind::OutputUnwritable, name,
                                  name + " would pass 4 GiB, more than SoX can write in a WAV "
                                         "file; the builtin engine of drelmark-cli writes it as "
                                         "RF64"));
        }
    }
    return std::nullopt;
}
} // namespace

std::optional<Refusal> CheckWrites(const DemuxPlan& plan, const std::vector<size_t>& soxEntries)
{
    // Who writes each name: the entry, and whether as its output.
    struct Writer
    {
        size_t entry;
        bool output;
    };
    // Keyed by the folded name without its folder, so names that differ only in letter case
    // collide.
    std::unordered_map<std::wstring, Writer> writers;
    const auto describe = [&](const Writer& writer) {
        return (writer.output ? "the output of " : "a part file of ") +
               plan.entries[writer.entry].outputName;
    };
    const auto claim = [&](const wxString& path, Writer writer) -> std::optional<Refusal> {
        const wxString name = FileNameOf(path);
        const ProfileEntry& line = plan.entries[writer.entry];
        if (!Platform::FitsNameLimit(name))
            return AtLine(plan, line, NotPlainName(name));
        // emplace leaves an existing writer in place, so found is the first claimant and added
        // tells whether the name was new.
        const auto [found, added] = writers.emplace(FoldedName(name).ToStdWstring(), writer);
        const Writer& other = found->second;
        // The same entry twice writes the same files, the later one last.
        const bool sameFiles = other.output == writer.output &&
                               plan.OutputBase(other.entry) == plan.OutputBase(writer.entry);
        if (added || sameFiles)
            return std::nullopt;
        return AtLine(plan, line,
                      Refusal(Refusal::Kind::Collision, name,
                              name + " would be written as " + describe(other) + " and as " +
                                  describe(writer)));
    };

    // All outputs are claimed before any part file, so a part file is checked against the outputs
    // of later entries as well.
    for (size_t entry = 0; entry < plan.entries.size(); ++entry) {
        if (std::optional<Refusal> refusal = claim(plan.FinalPath(entry), {entry, true}))
            return refusal;
        const OutputPathProblem problem = CheckOutputPath(plan.FinalPath(entry));
        if (problem != OutputPathProblem::None)
            return AtLine(plan, plan.entries[entry],
                          Refusal(Refusal::Kind::OutputUnwritable,
                                  FileNameOf(plan.FinalPath(entry)),
                                  OutputPathRefusal(plan.FinalPath(entry), problem)));
    }
    // Without numbered parts no part files are claimed, and just the size is left to check.
    if (!plan.set.numbered)
        return CheckSoxSize(plan, soxEntries);
    const std::unordered_set<std::wstring> existing = NamesInFolder(plan.outputDirectory);
    for (size_t entry : soxEntries) {
        for (int part = 1; part <= plan.PartCount(); ++part) {
            const wxString path = plan.PartFilePath(entry, part);
            if (std::optional<Refusal> refusal = claim(path, {entry, false}))
                return refusal;
            const wxString name = FileNameOf(path);
            if (existing.count(FoldedName(name).ToStdWstring()))
                return AtLine(plan, plan.entries[entry],
                              Refusal(Refusal::Kind::Collision, name,
                                      name + " is already in the folder, and " +
                                          describe({entry, false}) + " would replace it"));
        }
    }
    return CheckSoxSize(plan, soxEntries);
}

wxString FolderOnDisk(const wxString& folder)
{
    // DirName takes the last component as a folder, not a file name. With /a/b/c given and only /a
    // there, the loop drops c and b and gives /a; a path with no folders left to drop ends it too.
    wxFileName name = wxFileName::DirName(folder);
    while (!name.DirExists() && name.GetDirCount() > 0)
        name.RemoveLastDir();
    return name.GetPath(wxPATH_GET_VOLUME);
}

std::optional<Refusal> CheckOutputFolder(const DemuxPlan& plan)
{
    // A folder the command line is still to make is made in the nearest
    // one that is there.
    const wxString path = FolderOnDisk(plan.outputDirectory);
    const int error = TryCreatingFileIn(path);
    if (error == 0)
        return std::nullopt;
    return Refusal(Refusal::Kind::FolderUnwritable, path,
                   "cannot write into " + path + ": " + Platform::ErrorText(error));
}

Refusal BusyRefusal(const wxString& folder)
{
    return Refusal(Refusal::Kind::Busy, folder,
                   "another run of Drelmark is writing into " + folder +
                       "; try again when it is done");
}

Refusal PointToOutputFolder(Refusal refusal, const wxString& whereToChoose)
{
    if (refusal.kind == Refusal::Kind::FolderUnwritable)
        refusal.message += "; choose another folder with " + whereToChoose;
    return refusal;
}
