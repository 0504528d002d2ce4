// The cores a container's CPU limit allows, read from its cgroup.
#include <gtest/gtest.h>

#include "case_name.h"
#include "cores.h"

namespace voralixcli {
namespace {

// Feeds cgroup cpu.max texts, a quota followed by a period, to coresOfQuota and compares the core
// count it returns.
struct QuotaCase {
    const char* why;
    const char* cpuMax;
    unsigned cores;
};
CLITEST_PRINTS_AS_WHY(QuotaCase)

class CpuQuota : public ::testing::TestWithParam<QuotaCase> {};

TEST_P(CpuQuota, GivesWholeCores)
{
    EXPECT_EQ(coresOfQuota(GetParam().cpuMax), GetParam().cores) << GetParam().why;
}

// Fractions round up: 150000 / 100000 is 1.5 and gives 2, while 5000 / 100000 is 0.05 and gives 1.
// The result 0 covers both "max" and text that yields no quota, including a zero period.
INSTANTIATE_TEST_SUITE_P(Texts, CpuQuota,
                         ::testing::Values(QuotaCase{"no limit", "max 100000\n", 0},
                                           QuotaCase{"two cores", "200000 100000\n", 2},
                                           QuotaCase{"part of a core rounds up", "150000 100000", 2},
                                           QuotaCase{"less than one core", "5000 100000", 1},
                                           QuotaCase{"garbage", "lots", 0},
                                           QuotaCase{"zero period", "100000 0", 0},
                                           QuotaCase{"empty", "", 0}),
                         clitest::CaseName());

}  // namespace
}  // namespace voralixcli
