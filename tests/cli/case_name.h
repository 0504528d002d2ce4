// Names parameterised cases after their "why" text, so that a failing case
// reads as the fault it guards.
#pragma once

#include <cctype>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace clitest {

// Prints a case as its "why" text in test listings and failures.
#define CLITEST_PRINTS_AS_WHY(Case) \
    inline void PrintTo(const Case& c, std::ostream* os) { *os << c.why; }

struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        std::string name;
        bool upper = true;
        for (const char* p = info.param.why; *p != '\0'; ++p) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (std::isalnum(c)) {
                name += upper ? static_cast<char>(std::toupper(c)) : static_cast<char>(c);
                upper = false;
            } else {
                upper = true;
            }
        }
        return name + "_" + std::to_string(info.index);
    }
};

}  // namespace clitest
