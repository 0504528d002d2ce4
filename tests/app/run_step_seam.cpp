/*
 * Holds one process-wide hook without a lock, so change it only while no run is active.
 */
#include "run_step_seam.h"

namespace {

apptest::StepHook stepHook;

}  // namespace

namespace apptest {

void setStepHook(StepHook hook)
{
    stepHook = std::move(hook);
}

}  // namespace apptest

void RunControl::stepReached(const RunControl& run, const Step& step)
{
    if (stepHook)
        stepHook(run, step);
}
