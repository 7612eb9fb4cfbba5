/*
 * Runs one function on the calling thread and on a long-lived helper at once, one round per Run.
 * Run publishes the function under the mutex, and the helper calls it unlocked, then reports back.
 */
#include "engine/TwoWorkers.h"

#include <utility>

TwoWorkers::TwoWorkers() : helper([this] { HelpUntilClosed(); }) {}

TwoWorkers::~TwoWorkers()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        closed = true;
    }
    wake.notify_one();
    helper.join();
}

void TwoWorkers::Run(std::function<void(int worker)> work)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        current = std::move(work);
        ++round;
        helperBusy = true;
    }
    wake.notify_one();
    current(0);
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [this] { return !helperBusy; });
}

void TwoWorkers::HelpUntilClosed()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (long seen = 0;;) {
        // Comparing round with seen ignores spurious wake-ups and still catches a round announced
        // before this wait began.
        wake.wait(lock, [&] { return closed || round != seen; });
        if (closed)
            return;
        seen = round;
        lock.unlock();
        current(1);
        lock.lock();
        helperBusy = false;
        done.notify_one();
    }
}

void FirstProblem::Note(const wxString& problem)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (text.empty())
        text = problem;
}

wxString FirstProblem::Text()
{
    std::lock_guard<std::mutex> lock(mutex);
    return text;
}
