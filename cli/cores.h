// How many cores this process may use: those it may run on (taskset, a
// batch scheduler's CPU set), no more than its control group's CPU quota
// allows (a container's CPU limit).
#pragma once

#include <string>

namespace voralixcli {

unsigned availableCores();

// The whole cores a cgroup v2 "cpu.max" text ("quota period", or "max
// period" for no limit) allows, rounded up; 0 when it sets no limit.
unsigned coresOfQuota(const std::string& cpuMax);

}  // namespace voralixcli
