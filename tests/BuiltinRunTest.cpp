#include "TestSupport.h"
#include "run/Batch.h"
#include "run/BuiltinRun.h"

#include <gtest/gtest.h>
#include <wx/app.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {
// What a run of the builtin engine on its own thread told the window, in the
// order the window's thread got it.
struct Report
{
    enum class Kind { Log, Progress, Ended } kind;
    wxString text;
    double share = 0;
};

// A run's reports travel through the event queue as the window gets them:
// the log lines that wait are shown together and the share done only now and
// then, but every line arrives, in order, the whole share before the end.
struct RunCase
{
    const char* name;
    int sets;
};

class BuiltinRunTest : public testing::TestWithParam<RunCase>
{
};

TEST_P(BuiltinRunTest, EveryLineArrivesInOrderAndTheWholeShareBeforeTheEnd)
{
    TempFolder recordings;
    TempFolder profiles;
    WriteTextFile(profiles / "Band.txt", "Kick, 1\nSnare, 2\nKeys, 3 4\nRoom, 1 4\n");
    DemuxOptions options;
    options.profilePath = profiles / "Band.txt";
    std::vector<RecordingJob> jobs;
    wxString expected;
    for (int set = 1; set <= GetParam().sets; ++set) {
        const wxString folder = recordings / wxString::Format("Show%d", set);
        MakeFolder(folder);
        // Parts of 2.4 MB: the pass reports shares as it goes.
        WriteTestWav(folder + "/Gig_1.wav", 4, 300000, 1);
        WriteTestWav(folder + "/Gig_2.wav", 4, 300000, 2);
        const CollectedSets collected = CollectSets(wxArrayString(1, folder + "/Gig_1.wav"));
        ASSERT_EQ(collected.sets.size(), 1u);
        const Checked<RecordingJob> job =
            PlanSet(collected.sets[0], Engine::Builtin, wxString(), options);
        ASSERT_TRUE(job.Ok()) << job.Why().message;
        jobs.push_back(job.Value());
        if (GetParam().sets > 1)
            expected += "\n" + job.Value().recognisedLog;
        expected += "\nStarting Demuxing\nGig (1)->Kick\nGig (2)->Snare\nGig (3 4)->Keys\n"
                    "Gig (1 4)->Room\n\nDone!\n";
    }

    std::vector<Report> reports;
    RunReports told;
    told.log = [&reports](const wxString& text) { reports.push_back({Report::Kind::Log, text}); };
    told.progress = [&reports](double share, double) {
        reports.push_back({Report::Kind::Progress, wxString(), share});
    };
    told.ended = [&reports](bool stopped) {
        EXPECT_FALSE(stopped);
        reports.push_back({Report::Kind::Ended, wxString()});
    };
    wxEvtHandler window;
    BuiltinRun run(window, told, jobs, {});
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (run.Running() && std::chrono::steady_clock::now() < giveUp) {
        wxAppConsole::GetInstance()->ProcessPendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(run.Running()) << "the run never ended";

    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().kind, Report::Kind::Ended);
    wxString log;
    std::vector<double> shares;
    for (const Report& report : reports) {
        if (report.kind == Report::Kind::Log)
            log += report.text;
        else if (report.kind == Report::Kind::Progress)
            shares.push_back(report.share);
    }
    EXPECT_EQ(log, expected);
    ASSERT_FALSE(shares.empty());
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
    EXPECT_DOUBLE_EQ(shares.back(), 1.0);
}

const RunCase kRuns[] = {{"OneSet", 1}, {"TwoSets", 2}};

INSTANTIATE_TEST_SUITE_P(Runs, BuiltinRunTest, testing::ValuesIn(kRuns),
                         [](const testing::TestParamInfo<RunCase>& test) {
                             return std::string(test.param.name);
                         });
} // namespace
