/*
 * Refuses a plan whose profile gives no entries or sends two entries to one final file. The check
 * stops at the first clash, and the refusal carries both line numbers in its message, since one
 * line field could not hold them.
 */
#include "core/BatchRules.h"

#include "core/FileListing.h"

#include <string>
#include <unordered_map>

namespace {
Refusal SameOutput(const DemuxPlan& plan, size_t first, size_t second)
{
    const wxString name = FileNameOf(plan.FinalPath(first));
    const wxString other = FileNameOf(plan.FinalPath(second));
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
        // emplace keeps the earlier entry when the key is taken: with "Kick.wav" at entry 0 and
        // "kick.wav" at entry 3, found->second is 0, so the message names the earlier line first.
        const auto [found, added] =
            writers.emplace(FoldedName(FileNameOf(plan.FinalPath(entry))).ToStdWstring(), entry);
        if (!added)
            return SameOutput(plan, found->second, entry);
    }
    return std::nullopt;
}
