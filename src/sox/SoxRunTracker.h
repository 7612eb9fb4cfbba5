#pragma once

#include "sox/DemuxRun.h"
#include "core/RunMonitor.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstdint>
#include <vector>

// Ties the SoX runs of one set to a monitor: each finished run advances it
// by the same share, and a stop request keeps further runs from starting.
// Remembers what the runs wrote, so that a stopped set can take away what
// it left unfinished.
class SoxRunTracker : public SoxRunWatcher
{
public:
    // finalPaths: the files the set ends up in; every other file the runs
    // write is a part file.
    SoxRunTracker(RunMonitor& monitor, std::int64_t unitsPerRun, const wxArrayString& finalPaths);

    bool Starting(const wxString& outputPath) override;
    void Finished(const wxString& outputPath, bool succeeded) override;

    // Removes the part files the runs wrote and every final file whose run
    // did not end well before the stop.
    void RemoveUnfinished();

private:
    struct Written
    {
        wxString path;
        bool complete = false;
    };

    RunMonitor& monitor;
    std::int64_t unitsPerRun;
    wxArrayString finalPaths;
    std::vector<Written> written;
};
