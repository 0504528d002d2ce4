/*
 * An empty hook: the worker passes each step without pausing.
 */
#include "RunControl.h"

void RunControl::stepReached(const RunControl&, const Step&) {}
