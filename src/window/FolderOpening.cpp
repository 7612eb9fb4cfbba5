/*
 * Finds recordings by the names recorders write, for a whole folder or for one dropped file, and
 * fills the window's state and log with the result. OpenRecorderFolder reads every part's length
 * for its listing and stores either all the sets or the refusals. DetectRecorderSet stores one
 * set, both in the counted fields and as the only entry of recorderSets. SessionChunkHint only
 * looks a file up and changes no state.
 */
#include "window/FolderOpening.h"

#include "core/FileListing.h"
#include "core/RecorderSets.h"
#include "core/RunProgress.h"
#include "files/PartReading.h"
#include "files/SampleFormat.h"
#include "run/RunLines.h"
#include "window/LogRuns.h"

#include <wx/filename.h>

#include <algorithm>

namespace {
bool OnlyDigits(const wxString& text)
{
    // Empty text needs its own test, as all_of is true for an empty range.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](wxUniChar c) { return c >= '0' && c <= '9'; });
}

// The part's length as the one pass reads it: a part a recorder left
// unfinished is as long as the frames it holds. Below 0 when it cannot be
// read; the run names why.
double PartSeconds(const wxString& path)
{
    const Checked<PartFormat, wxString> read = ReadPartFormat(path);
    // A sample rate of zero or less counts as unreadable too, which keeps the division below from
    // dividing by zero.
    if (!read.Ok() || read.Value().sampleRate <= 0)
        return -1;
    const PartFormat& format = read.Value();
    const PartChunks chunks = ReadPartChunks(path, FileNameOf(path), format);
    // An unfinished part is measured by the frames it holds, not by the count in its format. With
    // 480000 frames held at a rate of 48000 it is 10 seconds long, whatever format.frames says.
    const std::int64_t frames = chunks.health.state == PartHealth::State::Unfinished
                                    ? chunks.health.heldFrames
                                    : format.frames;
    return static_cast<double>(frames) / format.sampleRate;
}

// A part as the folder's listing names it: from the folder opened, so that
// a session's chunks show their session.
wxString ListedName(const wxString& folder, const wxString& path)
{
    wxFileName name(path);
    name.MakeRelativeTo(folder);
    return name.GetFullPath();
}

wxString SetListing(const wxString& folder, const RecordingSet& set)
{
    wxString parts;
    double total = 0;
    // Falls to false at the first part that cannot be read and stays so. That part's -1 is counted
    // as 0 in the total: with parts of 60 and -1 seconds the total stays 60, but the heading says
    // "length unknown" while the first part still shows its own length.
    bool whole = true;
    for (int part = 1; part <= set.partCount; ++part) {
        const double seconds = PartSeconds(set.PartPath(part));
        whole = whole && seconds >= 0;
        total += std::max(seconds, 0.0);
        parts += "  " + ListedName(folder, set.PartPath(part)) + "  " +
                 (seconds >= 0 ? DurationText(seconds) : wxString("unreadable")) + "\n";
    }
    return set.baseName + wxString::Format(": %d part(s), ", set.partCount) +
           (whole ? DurationText(total) : wxString("length unknown")) + "\n" + parts;
}
} // namespace

void OpenRecorderFolder(const wxString& folder, DemuxState& state, StatusLog& log)
{
    // Has to come first: it clears the folder fields set below as well as the sets of an earlier
    // drop.
    state.ResetSet();
    const CollectedSets found = CollectSets(wxArrayString(1, folder));
    // The dialogs open where the recordings are.
    state.setDirectory = folder;
    state.openedFolder = folder;
    wxString text =
        "Folder: " + folder + "\n" +
        wxString::Format("%d recording(s) found\n", static_cast<int>(found.sets.size()));
    for (const NamedSet& named : found.sets)
        text += "\n" + SetListing(folder, named.set);
    for (const wxString& note : found.notes)
        text += "\n" + note + "\n";
    for (const Refusal& refusal : found.refusals)
        text += LogText(refusal);
    // A NoRecording refusal names no set that is held back, so it alone does not bring up the
    // advice to move files away.
    const bool setRefused =
        std::any_of(found.refusals.begin(), found.refusals.end(), [](const Refusal& refusal) {
            return refusal.kind != Refusal::Kind::NoRecording;
        });
    // All or nothing: with any refusal recorderSets stays empty, even if other sets were found,
    // and PlanWindowRun answers with the first refusal stored here.
    if (!found.refusals.empty()) {
        state.folderRefusals = found.refusals;
        if (setRefused)
            text += "\n\nNothing in this folder is split while one of its sets cannot be: "
                    "move the files named into a folder of their own\n";
    } else if (!found.sets.empty()) {
        state.recorderSets = found.sets;
        text += "\n\"Process!\" splits " + wxString(found.sets.size() == 1 ? "it" : "them all") +
                " in one pass\n";
    }
    log.LogReplace(text);
}

void DetectRecorderSet(const wxArrayString& paths, DemuxState& state, StatusLog& log)
{
    // DetectRecordingSet resets the state itself, so nothing has to be cleared before handing
    // over.
    if (paths.size() != 1) {
        // Nothing or several: refused as a drop always has refused them.
        DetectRecordingSet(paths, state, log);
        return;
    }
    state.ResetSet();
    const wxString& path = paths[0];
    // Written before the file is recognised, so that a refusal can be appended under the path. On
    // success the whole text is replaced at the end.
    log.LogReplace("New File: " + path + "\n");
    const Checked<RecordingSet> found = RecogniseRecorderSet(path);
    if (!found.Ok()) {
        if (found.Why().kind == Refusal::Kind::NotWav)
            log.LogAppend("\nThe file you dropped is not a .WAV file");
        else
            log.LogAppend("\n" + found.Why().message + "\n");
        return;
    }
    const RecordingSet& set = found.Value();
    state.TakeSet(set);
    // With exactly one entry here SetOf returns this set as found, rather than looking its parts
    // up again from the fields TakeSet filled.
    state.recorderSets.push_back({path, set});
    log.LogReplace(RecognisedSetLog(path, set));
}

wxString SessionChunkHint(const wxString& path)
{
    const wxFileName file(path);
    // The cheap test of the name comes first, so other files are turned away before any set is
    // looked for.
    if (!OnlyDigits(file.GetName()) || file.GetExt().Lower() != "wav")
        return wxString();
    const Checked<RecordingSet> found = RecogniseRecorderSet(path);
    if (!found.Ok() || !found.Value().numbered)
        return wxString();
    const RecordingSet& session = found.Value();
    // Letter case is ignored, so the path's spelling may differ from the name stored in the set.
    const auto at =
        std::find_if(session.partNames.begin(), session.partNames.end(), [&](const wxString& name) {
            return SameNameIgnoringCase(name, file.GetFullName());
        });
    if (at == session.partNames.end())
        return wxString();
    // The position counts from 0 and the text from 1: the third of five names is at 2 and gives
    // "Chunk 3 of 5: File > Open folder... splits all 5".
    return wxString::Format("Chunk %d of %d: File > Open folder... splits all %d",
                            static_cast<int>(at - session.partNames.begin()) + 1, session.partCount,
                            session.partCount);
}
