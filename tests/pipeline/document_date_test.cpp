// The document date as people and scripts write it.
#include <gtest/gtest.h>

#include "voralix_pipeline.h"

namespace {

TEST(DocumentDate, ReadsTheWrittenForms)
{
    struct Case {
        const char* text;
        long long seconds;
    };
    // Text without a zone counts as UTC, so the forms with and without Z agree. Seconds left out
    // are zero: 22:13 is 20 less than 22:13:20, giving 1699999980.
    const Case good[] = {
        {"1970-01-01", 0},
        {"2023-11-14T22:13:20Z", 1700000000},
        {"2023-11-14T22:13:20", 1700000000},
        {"2023-11-14 22:13", 1699999980},
        {"2024-02-29", 1709164800},  // a leap day
        {"2023-11-14Z", 1699920000},
        {"2000-03-01", 951868800},
        {"1969-12-31T23:59:59Z", -1},
        {"@1700000000", 1700000000},
        {"@0", 0},
        {"9999-12-31T23:59:59Z", 253402300799LL},
    };
    for (const Case& c : good) {
        // Starts at a value no case expects, so a success that leaves it unwritten fails even
        // where 0 is right.
        long long s = 12345;
        EXPECT_TRUE(voralix::readDocumentDate(c.text, &s)) << c.text;
        EXPECT_EQ(s, c.seconds) << c.text;
    }
    // 1900-02-29 is refused because a century year is a leap year only when divisible by 400.
    for (const char* bad : {"", "2023", "2023-11-14T", "2023-13-01", "2023-02-29", "1900-02-29", "2023-04-31",
                            "2023-11-14T24:00", "2023-11-14T22:60", "2023-11-14T22:13:61", "2023/11/14", "@",
                            "@12x", "@1e9", "@99999999999999", "yesterday"}) {
        long long s = 0;
        EXPECT_FALSE(voralix::readDocumentDate(bad, &s)) << bad;
    }
}

}  // namespace
