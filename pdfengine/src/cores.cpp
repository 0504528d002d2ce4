/*
 * Combines the CPU affinity mask with the cgroup quota files into one core count, taking the
 * smaller. Throughout, 0 stands for "no limit known", so each minimum skips zeros, and
 * vrx_cores_under turns a final 0 into 1. A file that cannot be opened or parsed therefore limits
 * nothing. vrx_available_cores supplies the affinity count and an empty root; quota_cores then
 * picks the v1 or v2 reader for each group, and tightest runs it on every level of the group's
 * path.
 */
#include "cores.h"

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <sched.h>

#include "pdfengine.h"

namespace {

bool read_first_line(const std::string& path, std::string& line)
{
    std::ifstream in(path);
    return static_cast<bool>(std::getline(in, line));
}

// A non-negative decimal number, or -1.
long long decimal(const std::string& text)
{
    long long value = 0;
    if (text.empty())
        return -1;
    for (char c : text) {
        // The bound is tested before multiplying, so the value stays below about 1.1e13 and
        // neither this step nor the sum in cores_of can overflow. A minus sign is no digit, so
        // "-1" gives -1.
        if (c < '0' || c > '9' || value > (1ll << 40))
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

unsigned cores_of(long long quota, long long period)
{
    if (quota <= 0 || period <= 0)
        return 0;
    // Rounds up: quota 150000 with period 100000 is 249999 / 100000 = 2 cores.
    const long long cores = (quota + period - 1) / period;
    return cores > 4096 ? 4096u : static_cast<unsigned>(cores);
}

// The group's path and its parents up to the root: "/a/b", "/a", "".
std::vector<std::string> group_and_parents(std::string path)
{
    std::vector<std::string> levels;
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    for (;;) {
        levels.push_back(path);
        const size_t slash = path.find_last_of('/');
        // The level is pushed before this test, so the empty path, which stands for the mount
        // itself, is included; "/" yields only that one.
        if (path.empty() || slash == std::string::npos)
            break;
        path.erase(slash);
    }
    return levels;
}

// The smallest limit of the group or its parents below `mount`; 0 for none.
template <typename Limit>
unsigned tightest(const std::string& mount, const std::string& group, Limit limit)
{
    unsigned cores = 0;
    for (const std::string& level : group_and_parents(group)) {
        const unsigned here = limit(mount + level);
        if (here != 0 && (cores == 0 || here < cores))
            cores = here;
    }
    return cores;
}

unsigned v2_limit(const std::string& folder)
{
    std::string text;
    return read_first_line(folder + "/cpu.max", text) ? vrx_cores_of_quota(text) : 0;
}

unsigned v1_limit(const std::string& folder)
{
    std::string quota, period;
    if (!read_first_line(folder + "/cpu.cfs_quota_us", quota) || !read_first_line(folder + "/cpu.cfs_period_us", period))
        return 0;
    return cores_of(decimal(quota), decimal(period));  // a quota of -1: no limit
}

bool names_cpu_controller(const std::string& controllers)
{
    std::istringstream in(controllers);
    std::string name;
    while (std::getline(in, name, ','))
        if (name == "cpu")
            return true;
    return false;
}

// The quota's cores for this process, 0 when no group limits it.
unsigned quota_cores(const std::string& root)
{
    std::ifstream groups(root + "/proc/self/cgroup");
    const std::string mounts = root + "/sys/fs/cgroup";
    std::string line;
    unsigned cores = 0;
    const auto take = [&cores](unsigned limit) {
        if (limit != 0 && (cores == 0 || limit < cores))
            cores = limit;
    };
    bool listed = false;
    // Lines "id:controllers:path"; "0::path" is the unified (v2) hierarchy.
    while (std::getline(groups, line)) {
        // Only the first two colons split the line, so a group path may itself contain colons.
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        listed = true;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string group = line.substr(second + 1);
        if (controllers.empty()) {
            // The v2 tree may be mounted at the cgroup folder itself or, beside v1 controllers, in
            // "unified"; the place that does not exist gives 0, which take ignores.
            take(tightest(mounts, group, v2_limit));
            take(tightest(mounts + "/unified", group, v2_limit));
        } else if (names_cpu_controller(controllers)) {
            for (const char* folder : {"/cpu", "/cpu,cpuacct", "/cpuacct,cpu"})
                take(tightest(mounts + folder, group, v1_limit));
        }
    }
    // Without a usable line in the cgroup file the group is unknown, so only the mount's own
    // cpu.max is read.
    if (!listed)
        take(v2_limit(mounts));
    return cores;
}

}  // namespace

unsigned vrx_cores_of_quota(const std::string& cpu_max)
{
    std::istringstream in(cpu_max);
    std::string quota, period;
    if (!(in >> quota >> period) || quota == "max")
        return 0;
    return cores_of(decimal(quota), decimal(period));
}

unsigned vrx_cores_under(const std::string& root, unsigned cpu_set)
{
    unsigned cores = cpu_set;
    const unsigned quota = quota_cores(root);
    if (quota != 0 && (cores == 0 || quota < cores))
        cores = quota;
    return cores == 0 ? 1 : cores;
}

unsigned vrx_available_cores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // Fallback for a failed affinity call; it may itself be 0, which vrx_cores_under accepts as
    // unknown.
    unsigned cpu_set = std::thread::hardware_concurrency();
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        cpu_set = static_cast<unsigned>(CPU_COUNT(&set));
    return vrx_cores_under(std::string(), cpu_set);
}
