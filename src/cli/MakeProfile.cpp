/*
 * Makes a profile from exactly one recording set and prints it. The files are first reduced to one
 * set or a refusal; the set's size on disk then scales the meter, whose observer goes along while
 * the profile is made. Only a finished profile reaches standard output, and a refusal goes to the
 * console with the refused status.
 */
#include "cli/MakeProfile.h"

#include "cli/CommandLine.h"
#include "cli/Report.h"
#include "core/FileListing.h"
#include "run/Batch.h"
#include "run/ProfileMaking.h"

namespace {
Checked<RecordingSet> OneSet(const wxArrayString& files)
{
    const CollectedSets collected = CollectSets(files);
    // Only the first refusal is told, even when several files were refused.
    if (!collected.refusals.empty())
        return collected.refusals.front();
    if (collected.sets.size() == 1)
        return collected.sets.front().set;
    // No set at all ends here too. One argument is named itself, as in "Gigs names 3"; several
    // give "the FILE arguments name 2".
    const wxString named = files.size() == 1 ? files[0] : wxString("the FILE arguments");
    return Refusal{Refusal::Kind::NoRecording, named,
                   wxString::Format("--make-profile takes one recording set, but %s name%s %zu",
                                    named, files.size() == 1 ? "s" : "", collected.sets.size())};
}
} // namespace

int PrintMadeProfile(const wxArrayString& files, bool markSilent, Console& console)
{
    const Checked<RecordingSet> set = OneSet(files);
    if (!set.Ok()) {
        console.Write(wxString(kProgramName) + ": " + set.Why().message + "\n");
        return kExitRefused;
    }
    ProgressMeter progress(console, BytesOnDisk(set.Value().PartPaths()));
    MeterObserver observer(progress);
    const Checked<wxString> profile = MakeProfile(set.Value(), markSilent, observer);
    // The bar goes before either outcome is printed, since the profile is written past the
    // console, which could not erase it.
    progress.Finish();
    if (!profile.Ok()) {
        console.Write(wxString(kProgramName) + ": " + profile.Why().message + "\n");
        return kExitRefused;
    }
    WriteText(stdout, profile.Value());
    return kExitSuccess;
}
