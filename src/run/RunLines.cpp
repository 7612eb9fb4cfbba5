#include "run/RunLines.h"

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
    wxString but = failed.empty() ? failed : failed + " failed";
    if (outcome.clippedOutputs > 0)
        but += (but.empty() ? "" : " and ") +
               wxString::Format("SoX clipped samples for %d output(s)", outcome.clippedOutputs);
    if (but.empty())
        return "\nDone!\n";
    return "\nDone, but " + but + "!\n";
}
