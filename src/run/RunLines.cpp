/*
 * Builds the text a run's log shows around the work itself: the recognised set, the opening and
 * closing lines, and the desk's markers. The functions keep no state and return finished text with
 * its line breaks, so a caller can log it as it is.
 */
#include "run/RunLines.h"

#include "files/DeskMarkers.h"

#include <vector>

wxString RecognisedSetLog(const wxString& path, const RecordingSet& set)
{
    return "New File: " + path + "\n" + wxString::Format("%d file(s) in set\n", set.partCount);
}

wxString StartingLine()
{
    return "\nStarting Demuxing\n";
}

wxString ClosingLine(const BuiltinOutcome& outcome)
{
    wxString failed;
    if (outcome.failedOutputs > 0)
        failed = wxString::Format("%d output(s)", outcome.failedOutputs);
    if (outcome.failedSoxRuns > 0) {
        failed += (failed.empty() ? "" : " and ") +
                  wxString::Format("%d SoX run(s)", outcome.failedSoxRuns);
    }
    // Both failure counts share one "failed", as in "2 output(s) and 1 SoX run(s) failed".
    // Clipping is joined on after it, because a clipped output was still written.
    wxString but = failed.empty() ? failed : failed + " failed";
    if (outcome.clippedOutputs > 0)
        but += (but.empty() ? "" : " and ") +
               wxString::Format("SoX clipped samples for %d output(s)", outcome.clippedOutputs);
    if (but.empty())
        return "\nDone!\n";
    return "\nDone, but " + but + "!\n";
}

namespace {
// A place in the recording to the millisecond: 1:02:03.250, or 2:03.250.
wxString MarkerTime(std::int64_t frame, int sampleRate)
{
    // Multiplying before dividing keeps the milliseconds, which are rounded down: frame 5916000 at
    // 48000 gives 123250, shown as 2:03.250. A rate of zero gives 0 instead of a division by zero.
    const std::int64_t millis = sampleRate > 0 ? frame * 1000 / sampleRate : 0;
    const long long seconds = millis / 1000;
    const wxString fraction = wxString::Format(".%03lld", static_cast<long long>(millis % 1000));
    if (seconds >= 3600)
        return wxString::Format("%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                                seconds % 60) +
               fraction;
    return wxString::Format("%lld:%02lld", seconds / 60, seconds % 60) + fraction;
}
} // namespace

wxString DeskMarkerText(const wxArrayString& partPaths, std::int64_t frames, int sampleRate)
{
    const DeskMarkers desk = ReadDeskMarkers(
        std::vector<wxString>(partPaths.begin(), partPaths.end()), frames, sampleRate);
    // No path means the set has no marker file, which is not worth a line; a file that was found
    // but gives a problem is reported below.
    if (desk.path.empty())
        return wxString();
    if (!desk.problem.empty())
        return "  " + desk.problem + "\n";
    wxString text = wxString::Format("  %zu marker(s) from ", desk.markers.size()) + desk.path +
                    (desk.markers.empty() ? "\n" : ":\n");
    for (const DeskMarker& marker : desk.markers)
        text += "    " + marker.name + "  " + MarkerTime(marker.frame, sampleRate) +
                wxString::Format("  (frame %lld)\n", static_cast<long long>(marker.frame));
    return text;
}
