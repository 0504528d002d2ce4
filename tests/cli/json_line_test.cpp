// The batch report's JSON: names are bytes, so every byte sequence must come
// out as valid JSON (and valid UTF-8) that gives the same bytes back.
#include <gtest/gtest.h>

#include "case_name.h"

#include <clocale>

#include "json_line.h"

namespace voralixcli {
namespace {

// Checks the bytes that jsonString and JsonLine produce against complete expected texts.
// EscapeCase pairs a raw name with its quoted form, including names that are not valid UTF-8. The
// JsonLine tests build whole records through chained calls and check field order, list handling,
// number format and the closing newline.
struct EscapeCase {
    const char* why;
    std::string in;
    std::string out;
};
CLITEST_PRINTS_AS_WHY(EscapeCase)

class JsonEscape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(JsonEscape, WritesTheName)
{
    EXPECT_EQ(jsonString(GetParam().in), GetParam().out) << GetParam().why;
}

INSTANTIATE_TEST_SUITE_P(
    Names, JsonEscape,
    ::testing::Values(
        EscapeCase{"plain", "scan 1.tif", "\"scan 1.tif\""},
        EscapeCase{"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        EscapeCase{"control bytes", std::string("t\tn\nr\rnul\0x\x1f", 12), "\"t\\tn\\nr\\rnul\\u0000x\\u001f\""},
        EscapeCase{"valid two, three and four byte UTF-8 pass", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x93\x84",
                   "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x93\x84\""},
        EscapeCase{"Latin-1 byte", "caf\xe9.tif", "\"caf\\udce9.tif\""},
        EscapeCase{"lone continuation byte", "\x80", "\"\\udc80\""},
        EscapeCase{"cut sequence at the end", "a\xe2\x82", "\"a\\udce2\\udc82\""},
        EscapeCase{"overlong slash", "\xc0\xaf", "\"\\udcc0\\udcaf\""},
        EscapeCase{"overlong three-byte form", "\xe0\x80\xaf", "\"\\udce0\\udc80\\udcaf\""},
        EscapeCase{"encoded surrogate", "\xed\xa0\x80", "\"\\udced\\udca0\\udc80\""},
        EscapeCase{"beyond U+10FFFF", "\xf4\x90\x80\x80", "\"\\udcf4\\udc90\\udc80\\udc80\""},
        EscapeCase{"invalid byte before valid UTF-8", "\xff\xc3\xa9", "\"\\udcff\xc3\xa9\""},
        EscapeCase{"DEL needs no escape", "\x7f", "\"\x7f\""}),
    clitest::CaseName());

// The newline inside a name is escaped, so the only real one ends the record. An empty list is
// still written as [], and 1.23456 seconds rounds to 1.235.
TEST(JsonLineTest, FieldsInOrderOnOneLine)
{
    const std::string line = JsonLine()
                                 .number("line", 3)
                                 .text("output", "o.pdf")
                                 .texts("inputs", {"a.tif", "b\n.tif"})
                                 .texts("none", {})
                                 .seconds("seconds", 1.23456)
                                 .str();
    EXPECT_EQ(line, "{\"line\":3,\"output\":\"o.pdf\",\"inputs\":[\"a.tif\",\"b\\n.tif\"],\"none\":[],"
                    "\"seconds\":1.235}\n");
}

TEST(JsonLineTest, SecondsIgnoreTheLocale)
{
    // A comma-decimal locale must not reach the number.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied because a later setlocale call may overwrite the string the pointer
    // refers to.
    const std::string saved = old != nullptr ? old : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // Three decimals are always written: 0.0504 becomes 0.050 and 12 becomes 12.000. A negative
    // duration is written as zero.
    const std::string line = JsonLine().seconds("s", 0.0504).seconds("t", 12).seconds("u", -1).str();
    // The locale belongs to the whole process, so it is restored before the check and later tests
    // see the one they started with.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(line, "{\"s\":0.050,\"t\":12.000,\"u\":0.000}\n");
}

}  // namespace
}  // namespace voralixcli
