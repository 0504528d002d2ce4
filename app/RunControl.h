// What the GUI thread and the worker thread of one conversion share: the
// step the run has reached, the request to stop, and the outcome. The worker
// reports through the Progress callbacks; the GUI thread waits for changes a
// little at a time, so that it keeps handling the person's input meanwhile.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>

#include "voralix_pipeline.h"

class RunControl : public voralix::Progress
{
public:
    enum class Phase { Starting, Merging, Writing, Recognising };

    // A consistent copy of what the run has reported.
    struct Step
    {
        Phase phase = Phase::Starting;
        std::size_t index = 0;  // 1-based file being merged, or page being written or read
        std::size_t count = 0;  // files to merge, or pages to write
        std::string input;      // the file being merged
        bool finished = false;
    };

    // Worker side.
    bool merging(std::size_t index, std::size_t count, const std::string& input) override;
    bool writing(unsigned page, unsigned pages) override;
    bool recognising(unsigned page, unsigned pages) override;
    void finish(voralix::Outcome outcome);

    // GUI side.
    void cancel();
    bool cancelled() const { return stopRequested; }
    // Waits until the run reports something new or ends, at most `limit`.
    Step waitForChange(std::chrono::milliseconds limit);
    const voralix::Outcome& outcome() const { return result; }

private:
    bool report(const Step& step);
    // Called on the worker at every step, before the run looks at a request
    // to stop. Does nothing; alone in its source file, so that tests link
    // their own to hold the worker at a known step.
    static void stepReached(const RunControl& run, const Step& step);

    mutable std::mutex mutex;
    std::condition_variable changed;
    Step latest;
    bool unseen = false;
    std::atomic<bool> stopRequested{false};
    voralix::Outcome result;
};
