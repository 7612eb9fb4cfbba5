/*
 * Adds the FLAC and silence items to the Options menu and keeps their marks, greying and help
 * texts in step with windowOptions. AppendOutputOptions creates and binds the items, and
 * ShowOutputOptions can set them only once the menu bar is in place. The handlers write the new
 * choice to windowOptions and store it.
 */
#include "window/StrandelMain.h"

#include <wx/menu.h>

#include <array>

const long StrandelFrame::ID_MENU_FLAC_STEMS = wxNewId();
const long StrandelFrame::ID_MENU_SKIP_SILENT = wxNewId();

namespace {
wxString NeedsOnePass()
{
    return _("Needs Options > Split in one pass");
}

// Makes an id for each index from 0 up, so that a level can serve directly as its own index.
std::array<long, kHighestFlacLevel + 1> MakeFlacLevelIds()
{
    std::array<long, kHighestFlacLevel + 1> ids{};
    for (long& id : ids)
        id = wxNewId();
    return ids;
}
} // namespace

// The ids are made at the first call and kept, so building the menu, marking it and matching an
// event all see the same id for a level. A level outside the array makes at() throw.
long StrandelFrame::FlacLevelId(int level)
{
    static const std::array<long, kHighestFlacLevel + 1> ids = MakeFlacLevelIds();
    return ids.at(static_cast<size_t>(level));
}

void StrandelFrame::AppendOutputOptions(wxMenu* options)
{
    options->AppendSeparator();
    options->AppendCheckItem(ID_MENU_FLAC_STEMS, _("FLAC &stems"));
    auto* levels = new wxMenu;
    for (int level = kLowestFlacLevel; level <= kHighestFlacLevel; ++level) {
        wxString label = wxString::Format("%d", level);
        if (level == kLowestFlacLevel)
            label += _(" (fastest)");
        else if (level == kHighestFlacLevel)
            label += _(" (smallest)");
        // The levels sit in a submenu of their own as one radio group, where just one can be
        // marked.
        levels->AppendRadioItem(FlacLevelId(level), label);
        Bind(wxEVT_MENU, &StrandelFrame::OnFlacLevel, this, FlacLevelId(level));
    }
    options->AppendSubMenu(levels, _("FLAC &level"));
    options->AppendCheckItem(ID_MENU_SKIP_SILENT, _("Skip si&lent entries"));
    Bind(wxEVT_MENU, &StrandelFrame::OnFlacStems, this, ID_MENU_FLAC_STEMS);
    Bind(wxEVT_MENU, &StrandelFrame::OnSkipSilent, this, ID_MENU_SKIP_SILENT);
}

// Marks are set apart from greying, so a choice made earlier stays visible and stored while SoX
// splits, and applies again when one pass is switched back on. The levels need FLAC stems as well
// as one pass.
void StrandelFrame::ShowOutputOptions()
{
    wxMenuBar* bar = GetMenuBar();
    const bool onePass = windowOptions.onePass;
    bar->Check(ID_MENU_FLAC_STEMS, windowOptions.flacStems);
    bar->Check(FlacLevelId(windowOptions.flacLevel), true);
    bar->Check(ID_MENU_SKIP_SILENT, windowOptions.skipSilent);
    // Greyed, with the reason, when SoX splits: it writes every entry as WAV.
    bar->Enable(ID_MENU_FLAC_STEMS, onePass);
    bar->Enable(ID_MENU_SKIP_SILENT, onePass);
    for (int level = kLowestFlacLevel; level <= kHighestFlacLevel; ++level)
        bar->Enable(FlacLevelId(level), onePass && windowOptions.flacStems);
    bar->SetHelpString(ID_MENU_FLAC_STEMS,
                       onePass ? _("The one-pass run writes FLAC files instead of WAV files")
                               : NeedsOnePass());
    bar->SetHelpString(ID_MENU_SKIP_SILENT,
                       onePass ? _("Reads the recording once first and leaves out the entries "
                                   "whose channels are all silent")
                               : NeedsOnePass());
}

void StrandelFrame::OnFlacStems(wxCommandEvent& event)
{
    windowOptions.flacStems = event.IsChecked();
    StoreWindowOptions(*appConfig, windowOptions);
    ShowOutputOptions();
}

void StrandelFrame::OnFlacLevel(wxCommandEvent& event)
{
    // One handler serves all levels and finds the chosen one by comparing ids. An id that matches
    // none leaves the level unchanged.
    for (int level = kLowestFlacLevel; level <= kHighestFlacLevel; ++level) {
        if (event.GetId() == FlacLevelId(level))
            windowOptions.flacLevel = level;
    }
    StoreWindowOptions(*appConfig, windowOptions);
    ShowOutputOptions();
}

void StrandelFrame::OnSkipSilent(wxCommandEvent& event)
{
    windowOptions.skipSilent = event.IsChecked();
    // No other item depends on this one, so nothing needs to be shown anew.
    StoreWindowOptions(*appConfig, windowOptions);
}
