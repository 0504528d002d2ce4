/*
 * The worker's callbacks each pack their arguments into a Step for report(), which stores it,
 * wakes waitForChange() and answers whether to go on.
 */
#include "RunControl.h"

bool RunControl::report(const Step& step)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        latest = step;
        unseen = true;
    }
    // Notified after unlocking, so the woken thread need not wait for the mutex.
    changed.notify_all();
    stepReached(*this, step);
    return !stopRequested;
}

bool RunControl::merging(std::size_t index, std::size_t count, const std::string& input)
{
    Step step;
    step.phase = Phase::Merging;
    step.index = index;
    step.count = count;
    step.input = input;
    return report(step);
}

bool RunControl::writing(unsigned page, unsigned pages)
{
    Step step;
    step.phase = Phase::Writing;
    step.index = page;
    step.count = pages;
    return report(step);
}

bool RunControl::recognising(unsigned page, unsigned pages)
{
    Step step;
    step.phase = Phase::Recognising;
    step.index = page;
    step.count = pages;
    return report(step);
}

void RunControl::finish(voralix::Outcome outcome)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        result = std::move(outcome);
        latest.finished = true;
        unseen = true;
    }
    changed.notify_all();
}

void RunControl::cancel()
{
    // The worker learns of this at its next report(), which returns false.
    stopRequested = true;
}

RunControl::Step RunControl::waitForChange(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(mutex);
    // The flag also catches a report made before the wait began; after a timeout the last step is
    // returned again.
    changed.wait_for(lock, limit, [this] { return unseen; });
    unseen = false;
    return latest;
}
