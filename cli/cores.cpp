#include "cores.h"

#include <fstream>
#include <sstream>
#include <thread>

#include <sched.h>

namespace voralixcli {

unsigned coresOfQuota(const std::string& cpuMax)
{
    std::istringstream in(cpuMax);
    std::string quota;
    unsigned long long period = 0;
    if (!(in >> quota >> period) || quota == "max" || period == 0)
        return 0;
    unsigned long long q = 0;
    for (char c : quota) {
        if (c < '0' || c > '9' || q > (1ull << 40))
            return 0;
        q = q * 10 + static_cast<unsigned>(c - '0');
    }
    if (q == 0)
        return 0;
    const unsigned long long cores = (q + period - 1) / period;
    return cores > 4096 ? 4096u : static_cast<unsigned>(cores);
}

unsigned availableCores()
{
    unsigned cores = std::thread::hardware_concurrency();
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        cores = static_cast<unsigned>(CPU_COUNT(&set));
    std::ifstream cpuMax("/sys/fs/cgroup/cpu.max");
    std::string text;
    if (std::getline(cpuMax, text)) {
        const unsigned limit = coresOfQuota(text);
        if (limit != 0 && limit < cores)
            cores = limit;
    }
    return cores == 0 ? 1 : cores;
}

}  // namespace voralixcli
