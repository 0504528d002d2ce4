// The run's steps, reached at link time: linked in place of the program's
// RunControl::stepReached, which does nothing, this calls the hook a test
// sets, on the run's worker, before the run looks at a request to stop.
#pragma once

#include <functional>

#include "RunControl.h"

namespace apptest {

using StepHook = std::function<void(const RunControl& run, const RunControl::Step& step)>;
// An empty hook removes it.
void setStepHook(StepHook hook);

}  // namespace apptest
