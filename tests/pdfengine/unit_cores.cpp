// The cores a conversion uses: the CPU set, no more than a control group's
// CPU quota allows, read from fake cgroup trees (v1, v2, nested groups).
#include <sched.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cores.h"
#include "pdfengine.h"

namespace {

// One text in the form of a cgroup v2 cpu.max file, quota and period in a single string, with the
// whole cores expected from it. A value of 0 in cores means the text sets no limit, whether it
// says so or can't be used. The why text serves as failure message and, through the name generator
// below, as test name.
struct QuotaCase {
    const char* why;
    const char* cpu_max;
    unsigned cores;
};

class CpuQuota : public ::testing::TestWithParam<QuotaCase> {};

TEST_P(CpuQuota, GivesWholeCores)
{
    EXPECT_EQ(vrx_cores_of_quota(GetParam().cpu_max), GetParam().cores) << GetParam().why;
}

// Fractions round up: 150000 / 100000 is 1.5 and gives 2, while 5000 / 100000 is 0.05 and gives 1.
// A small quota is thus kept apart from 0, the answer for no limit.
INSTANTIATE_TEST_SUITE_P(Texts, CpuQuota,
                         ::testing::Values(QuotaCase{"no limit", "max 100000\n", 0},
                                           QuotaCase{"two cores", "200000 100000\n", 2},
                                           QuotaCase{"part of a core rounds up", "150000 100000", 2},
                                           QuotaCase{"less than one core", "5000 100000", 1},
                                           QuotaCase{"garbage", "lots", 0},
                                           QuotaCase{"negative quota", "-1 100000", 0},
                                           QuotaCase{"zero period", "100000 0", 0},
                                           QuotaCase{"empty", "", 0}),
                         [](const ::testing::TestParamInfo<QuotaCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "part of a core rounds up" becomes
                             // part_of_a_core_rounds_up. Two why texts must not become equal this
                             // way, since names have to be unique.
                             std::string name;
                             for (const char* c = info.param.why; *c != 0; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// A fake root with the given files (path relative to the root, content).
class FakeRoot {
public:
    // Paths must begin with a slash, because they are appended directly to the root's name.
    explicit FakeRoot(const std::vector<std::pair<std::string, std::string>>& files)
    {
        // mkdtemp replaces the X's in place, so this has to be a writable array; afterwards it
        // holds the name of the new directory.
        char pattern[] = "/tmp/voralix-cores.XXXXXX";
        root_ = mkdtemp(pattern) != nullptr ? pattern : "";
        for (const auto& f : files) {
            std::string folder = root_;
            const std::string& path = f.first;
            // Starting at 1 skips the leading slash. For /proc/self/cgroup this makes /proc, then
            // /proc/self, parents first because mkdir creates one level at a time; the last
            // component is left for the file.
            for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
                // Files may share folders, so mkdir can find one already there; its result is
                // ignored and the folder is listed again, which only costs a failing rmdir later.
                mkdir((root_ + path.substr(0, at)).c_str(), 0700);
                made_.push_back(root_ + path.substr(0, at));
            }
            // The temporary stream is closed at the end of the statement, so the content can be
            // read as soon as the constructor returns.
            std::ofstream(root_ + path) << f.second;
            written_.push_back(root_ + path);
        }
    }
    ~FakeRoot()
    {
        for (const std::string& f : written_)
            (void)std::remove(f.c_str());
        // rmdir takes only empty directories: the files go first, then the folders in reverse
        // order of creation, children before parents, and the root last.
        for (auto it = made_.rbegin(); it != made_.rend(); ++it)
            rmdir(it->c_str());
        rmdir(root_.c_str());
    }
    const std::string& path() const { return root_; }

private:
    std::string root_;
    std::vector<std::string> made_, written_;
};

struct TreeCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    unsigned cpu_set;
    unsigned cores;
};

class CgroupTree : public ::testing::TestWithParam<TreeCase> {};

TEST_P(CgroupTree, LimitsTheCpuSet)
{
    const TreeCase& c = GetParam();
    FakeRoot root(c.files);
    ASSERT_FALSE(root.path().empty());
    EXPECT_EQ(vrx_cores_under(root.path(), c.cpu_set), c.cores);
}

// In v2_parent_tighter_than_group the job itself has no limit, but its parent's 1.5 cores round up
// to 2. In v1_cpu_cpuacct the group path comes from the cpu line, not the memory line, and 250000
// / 100000 gives 3. With no CPU set known the answer is still 1.
const TreeCase tree_cases[] = {
    {"nothing_readable_keeps_the_cpu_set", {}, 6, 6},
    {"v2_namespace_root", {{"/proc/self/cgroup", "0::/\n"}, {"/sys/fs/cgroup/cpu.max", "200000 100000\n"}}, 16, 2},
    {"v2_without_a_group_list", {{"/sys/fs/cgroup/cpu.max", "300000 100000\n"}}, 16, 3},
    {"v2_no_limit", {{"/proc/self/cgroup", "0::/\n"}, {"/sys/fs/cgroup/cpu.max", "max 100000\n"}}, 16, 16},
    // A parent's limit holds for the groups below it.
    {"v2_parent_tighter_than_group",
     {{"/proc/self/cgroup", "0::/box/job\n"},
      {"/sys/fs/cgroup/box/cpu.max", "150000 100000\n"},
      {"/sys/fs/cgroup/box/job/cpu.max", "max 100000\n"}},
     16,
     2},
    {"v2_hybrid_unified",
     {{"/proc/self/cgroup", "1:cpu,cpuacct:/\n0::/svc\n"}, {"/sys/fs/cgroup/unified/svc/cpu.max", "400000 100000\n"}},
     16,
     4},
    {"v1_cpu_cpuacct",
     {{"/proc/self/cgroup", "4:memory:/x\n2:cpu,cpuacct:/docker/abc\n"},
      {"/sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_quota_us", "250000\n"},
      {"/sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_period_us", "100000\n"}},
     16,
     3},
    {"v1_separate_cpu_mount",
     {{"/proc/self/cgroup", "2:cpuacct:/\n1:cpu:/\n"},
      {"/sys/fs/cgroup/cpu/cpu.cfs_quota_us", "100000\n"},
      {"/sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"}},
     16,
     1},
    {"v1_unlimited_quota",
     {{"/proc/self/cgroup", "1:cpu:/\n"},
      {"/sys/fs/cgroup/cpu/cpu.cfs_quota_us", "-1\n"},
      {"/sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"}},
     8,
     8},
    // A quota above the CPU set does not add cores.
    {"quota_above_the_cpu_set",
     {{"/proc/self/cgroup", "0::/\n"}, {"/sys/fs/cgroup/cpu.max", "800000 100000\n"}},
     4,
     4},
    {"no_cpu_set_known", {}, 0, 1},
};

// These names are used unchanged, so each must already be a valid and unique GoogleTest name.
INSTANTIATE_TEST_SUITE_P(Trees, CgroupTree, ::testing::ValuesIn(tree_cases),
                         [](const ::testing::TestParamInfo<TreeCase>& info) { return std::string(info.param.name); });

TEST(AvailableCores, IsAtLeastOneAndAtMostTheCpuSet)
{
    // The bound is the affinity mask of the calling thread, not the cores of the machine, so the
    // test also holds where the process is confined to a few CPUs.
    cpu_set_t set;
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    const unsigned cores = vrx_available_cores();
    EXPECT_GE(cores, 1u);
    EXPECT_LE(cores, static_cast<unsigned>(CPU_COUNT(&set)));
}

}  // namespace
