/*
 * Fits refusals to the window, where the remedy is a menu item. One function edits a refusal's
 * message by its kind and its ending, so a change of that wording elsewhere would silently switch
 * the advice off. The other lists the set's folder again and sorts out the files that misled the
 * count of parts.
 */
#include "window/WindowRefusals.h"

#include "core/FileListing.h"
#include "core/InputProbe.h"
#include "core/WriteChecks.h"
#include "window/LogRuns.h"

#include <wx/filename.h>

#include <algorithm>

namespace {
// More would bury the advice under names.
constexpr size_t kNamesShown = 8;
// How a clash between two sets of one folder ends.
const wxString kTwoSets = "would be written by two sets";

// Takes a copy, so sorting leaves the caller's list alone. Ten names give the first eight in
// order, then " and 2 more".
wxString NameList(wxArrayString names)
{
    names.Sort();
    wxString text;
    for (size_t i = 0; i < names.size() && i < kNamesShown; ++i)
        text += (i == 0 ? "" : ", ") + names[i];
    if (names.size() > kNamesShown)
        text += wxString::Format(" and %d more", static_cast<int>(names.size() - kNamesShown));
    return text;
}

// The test for empty text is needed because all_of holds for an empty range, and Gig_.wav would
// pass as numbered.
bool OnlyDigits(const wxString& text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](wxUniChar c) { return c >= '0' && c <= '9'; });
}
} // namespace

Refusal PointToWindowMenus(Refusal refusal)
{
    refusal = PointToOutputFolder(refusal, kOutputFolderMenu);
    const wxString remedy = kUnfinishedPartRemedy;
    if (refusal.kind == Refusal::Kind::InputUnfinished && refusal.message.EndsWith(remedy)) {
        // Cutting by length is right only because EndsWith has just matched.
        refusal.message.RemoveLast(remedy.length());
        refusal.message += wxString(kOnePassMenu) + " recovers the part, as drelmark-cli does";
    }
    if (refusal.kind == Refusal::Kind::Collision && refusal.message.EndsWith(kTwoSets))
        refusal.message += "; the \"file name\" prefix names each set's outputs apart";
    return refusal;
}

wxString CountedFilesExplanation(const DemuxState& state)
{
    if (!state.recorderSets.empty() || !state.setIsNumbered)
        return wxString();
    wxArrayString padded;
    wxArrayString strays;
    const wxString lead = state.setBaseName + "_";
    for (const wxString& name : ListFiles(state.setDirectory, lead + "*.wav")) {
        // For the set Gig, Gig_1_Kick.wav leaves "1_Kick" and is a stray, Gig_02.wav leaves "02"
        // and is padded, and Gig_2.wav leaves "2" and is passed over.
        const wxString number = wxFileName(name).GetName().Mid(lead.length());
        if (!OnlyDigits(number))
            strays.Add(name);
        else if (number.StartsWith("0"))
            padded.Add(name);
    }
    wxString text;
    if (!strays.empty())
        text += "\n" + NameList(strays) + (strays.size() == 1 ? " was" : " were") + " counted as " +
                (strays.size() == 1 ? "a part" : "parts") + " of " + state.setBaseName +
                ", though " + (strays.size() == 1 ? "it looks" : "they look") +
                " like the output of an earlier run: move " + (strays.size() == 1 ? "it" : "them") +
                " out of the folder, or turn on " + kOnePassMenu +
                ", which never counts outputs as parts\n";
    if (!padded.empty())
        text += "\n" + NameList(padded) + (padded.size() == 1 ? " is" : " are") +
                " numbered with leading zeros, which the count of parts does not read: turn on " +
                kOnePassMenu + ", which reads them\n";
    return text;
}
