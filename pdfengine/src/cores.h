// How many cores this process may use: those it may run on (taskset, a
// cpuset), no more than its control group's CPU quota allows (a container's
// CPU limit, cgroup v1 or v2, the tightest of the group and its parents).
#pragma once

#include <string>

// The whole cores a cgroup v2 "cpu.max" text ("quota period", or "max
// period" for no limit) allows, rounded up; 0 when it sets no limit.
unsigned vrx_cores_of_quota(const std::string& cpu_max);

// The cores under the file system at `root` ("" is the real one: its
// /proc/self/cgroup and /sys/fs/cgroup), for a process allowed to run on
// `cpu_set` cores; at least 1.
unsigned vrx_cores_under(const std::string& root, unsigned cpu_set);
