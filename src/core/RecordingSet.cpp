/*
 * Works out from one named file which recording it belongs to, and what each part's file is called
 * in the folder. RecogniseSet fills the set and ends with FindParts, whose stored names PartName,
 * PartPath and PartPaths then read.
 */
#include "core/RecordingSet.h"

#include "core/FileListing.h"
#include "platform/Platform.h"
#include "files/RegexHelpers.h"

#include <wx/filename.h>

namespace {
wxString FindPartName(const RecordingSet& set, int part)
{
    if (!set.numbered)
        return wxFileName(set.namedPath).GetFullName();
    return FindFileIgnoringCase(set.directory, wxString::Format("%s_%d.wav", set.baseName, part));
}

} // namespace

void FindParts(RecordingSet& set)
{
    // Cleared first, so a second call after the count or base name changes leaves no old names.
    set.partNames.clear();
    for (int part = 1; part <= set.partCount; ++part)
        set.partNames.push_back(FindPartName(set, part));
}

wxString RecordingSet::PartName(int part) const
{
    // Parts count from 1, the list from 0; a number outside the list is looked up afresh.
    if (part >= 1 && static_cast<size_t>(part) <= partNames.size())
        return partNames[part - 1];
    return FindPartName(*this, part);
}

wxString RecordingSet::PartPath(int part) const
{
    return Platform::JoinPath(directory, PartName(part));
}

wxArrayString RecordingSet::PartPaths() const
{
    wxArrayString paths;
    for (int part = 1; part <= partCount; ++part)
        paths.Add(PartPath(part));
    return paths;
}

Checked<RecordingSet> RecogniseSet(const wxString& path)
{
    const wxFileName file(path);
    if (file.GetExt().Lower() != "wav")
        return Refusal{Refusal::Kind::NotWav, path, "not a .WAV file"};

    RecordingSet set;
    set.directory = file.GetPath(wxPATH_GET_VOLUME);
    set.baseName = file.GetName();
    set.partCount = 1;
    set.namedPath = path;
    const wxString capture = RegexCapture("(.*)_\\d+", set.baseName);
    if (!capture.empty()) {
        const int count = static_cast<int>(ListFiles(set.directory, capture + "_*.wav").size());
        // Gig_2.wav beside Gig_1.wav counts 2 and becomes part of Gig; alone it counts 1 and stays
        // the single recording Gig_2.
        if (count != 1) {
            set.baseName = capture;
            set.numbered = true;
            set.partCount = count;
        }
    }
    // Must come last: the lookup reads the fields set above.
    FindParts(set);
    return set;
}
