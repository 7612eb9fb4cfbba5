#pragma once

#include "run/Batch.h"
#include "cli/Console.h"
#include "cli/Options.h"
#include "core/Plan.h"
#include "engine/ChannelReport.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstdint>
#include <vector>

// A read's progress on the console's meter.
class MeterObserver : public RunObserver
{
public:
    explicit MeterObserver(ProgressMeter& meter) : progress(meter) {}
    void Log(const wxString&) override {}
    void Advance(std::int64_t units) override { progress.Advance(units); }

private:
    ProgressMeter& progress;
};

// A set's report as an aligned table: a line per channel, then the entries
// of the profile named profileName (none when empty) that take silent
// channels only.
wxString ReportText(const wxString& file, int parts, const ChannelReport& report,
                    const wxString& profileName, const std::vector<ProfileEntry>& entries);

// --report: reads every set the files name once and prints its report on
// standard output, for the profile at profilePath (none when empty); reasons
// on the console. Gives the exit status.
int ReportOnSets(const wxArrayString& files, const wxString& profilePath, Console& console);

// --skip-silent: reads the set of every job once before anything is
// written, and plans each again without the entries whose channels are all
// silent, naming them on the console unless quiet; a job left with no entry
// is dropped. With --report, each set's report goes to standard output too.
// False when a set cannot be read, the reason on the console.
bool LeaveOutSilentEntries(std::vector<RecordingJob>& jobs, const CliOptions& options,
                           const wxString& profilePath, Console& console);
