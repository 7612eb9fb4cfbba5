#include "sox/SoxRunTracker.h"

#include <wx/filefn.h>

SoxRunTracker::SoxRunTracker(RunMonitor& runMonitor, std::int64_t unitsOfEachRun,
                             const wxArrayString& setFinalPaths)
    : monitor(runMonitor), unitsPerRun(unitsOfEachRun), finalPaths(setFinalPaths)
{
}

bool SoxRunTracker::Starting(const wxString& outputPath)
{
    if (monitor.StopRequested())
        return false;
    written.push_back({outputPath, false});
    return true;
}

void SoxRunTracker::Finished(const wxString& outputPath, bool succeeded)
{
    // SoX ends early but cleanly on the same interrupt, so a run the stop
    // came during is not trusted to be whole.
    for (Written& file : written) {
        if (file.path == outputPath)
            file.complete = succeeded && !monitor.StopRequested();
    }
    monitor.Advance(unitsPerRun);
}

void SoxRunTracker::RemoveUnfinished()
{
    for (const Written& file : written) {
        const bool kept = file.complete && finalPaths.Index(file.path) != wxNOT_FOUND;
        if (!kept && wxFileExists(file.path))
            wxRemoveFile(file.path);
    }
}
