// voralix-convert in a German session: its messages in German with the
// numbers and names in the places German puts them, the plural forms, the
// help with the option names kept, and a batch's report in English as the
// scripts that read it expect.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program.h"

namespace {

using clitest::Invocation;
using clitest::runConvert;

// Runs voralix-convert with a German environment and compares its exit status and output with
// fixed texts. The tests go through runGerman, which sets the locale variables and passes on
// standard input and a working folder. Messages and help are expected in German, but the batch
// report on standard output must stay in English. Expected texts are UTF-8 bytes written as
// escapes, and codePoints measures line widths in characters instead of bytes.
vrxtest::ProcessResult runGerman(const std::vector<std::string>& args, const std::string& input = std::string(),
                                 const std::string& folder = std::string())
{
    Invocation german(args, input);
    german.environment = {{"LC_ALL", "de_DE.UTF-8"}, {"LANGUAGE", "de"}};
    german.folder = folder;
    return runConvert(german);
}

// Counts the bytes that are not UTF-8 continuation bytes, whose top two bits are 10. The four
// bytes of "R\xC3\xBC" "c" count as three, because 0xBC continues the character begun by 0xC3.
// Combining marks would count separately.
size_t codePoints(const std::string& line)
{
    size_t n = 0;
    for (unsigned char c : line)
        n += (c & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

}  // namespace

TEST(GermanCommandLine, MistakesAreToldInGermanWithTheirValues)
{
    struct Row {
        std::vector<std::string> args;
        std::string told;
    };
    // The literals are split after \x9E because a hex escape takes in every hex digit that
    // follows, and the "0" would become part of it. The row without arguments checks the message
    // for a missing input.
    const Row rows[] = {
        {{"--threads", "0", "a.tif"},
         "voralix-convert: Option --threads braucht eine ganze Zahl von 1 bis 1024, nicht \xE2\x80\x9E" "0\xE2\x80\x9C\n"},
        {{"--frobnicate"}, "voralix-convert: unbekannte Option --frobnicate\n"},
        {{"-o"}, "voralix-convert: Option -o braucht einen Wert\n"},
        {{}, "voralix-convert: kein INPUT angegeben\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.told);
        const vrxtest::ProcessResult r = runGerman(row.args);
        EXPECT_TRUE(r.exited_with(2)) << r.describe();
        // rfind with position 0 matches only at the very start, so the mistake must be told first;
        // the usage line may follow anywhere after it.
        EXPECT_EQ(r.err.rfind(row.told, 0), 0u) << r.err;
        EXPECT_NE(r.err.find("Aufruf: voralix-convert [Optionen] INPUT...\n"), std::string::npos) << r.err;
    }
}

// Covers the singular and plural of the page count and both ways of treating a missing input: with
// --keep-going it is left out and the status is 3, without it nothing is written and the status is
// 1.
TEST(GermanCommandLine, PagesWrittenAndInputsLeftOutAreCountedInGerman)
{
    vrxtest::TempDir work;
    clitest::writePages(work.file("eins.tif"), {40});
    clitest::writePages(work.file("drei.tif"), {40, 41, 42});
    struct Row {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> lines;
    };
    const std::string pdf = work.file("out.pdf");
    // The rows share one output path and run in order, so later ones meet the PDF of an earlier
    // row. The lines about a missing file end at ": " because the system's own reason follows.
    // "ffnet" is a literal of its own, as f is a hex digit and would extend the escape before it.
    const Row rows[] = {
        {{"-o", pdf, work.file("eins.tif")}, 0, {"voralix-convert: " + pdf + " geschrieben, 1 Seite\n"}},
        {{"-o", pdf, work.file("drei.tif")}, 0, {"voralix-convert: " + pdf + " geschrieben, 3 Seiten\n"}},
        {{"--keep-going", "-o", pdf, work.file("drei.tif"), work.file("fehlt.tif")},
         3,
         {"voralix-convert: ausgelassen: " + work.file("fehlt.tif") + " kann nicht ge\xC3\xB6" "ffnet werden: ",
          "voralix-convert: " + pdf + " geschrieben, 3 Seiten\n"}},
        {{"-o", pdf, work.file("fehlt.tif")},
         1,
         {"voralix-convert: " + work.file("fehlt.tif") + " kann nicht ge\xC3\xB6" "ffnet werden: ",
          "voralix-convert: " + pdf + " wurde nicht geschrieben\n"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.lines.back());
        const vrxtest::ProcessResult r = runGerman(row.args);
        EXPECT_TRUE(r.exited_with(row.status)) << r.describe();
        size_t at = 0;
        for (const std::string& line : row.lines) {
            // Each search starts where the previous line was found, which enforces the order. Once
            // a line is missing, at is npos and the searches after it fail too.
            at = r.err.find(line, at);
            EXPECT_NE(at, std::string::npos) << "\"" << line << "\" not in order in:\n" << r.err;
        }
    }
}

TEST(GermanCommandLine, HelpIsGermanAndKeepsTheOptionNamesAndWidth)
{
    const vrxtest::ProcessResult r = runGerman({"--help"});
    ASSERT_TRUE(r.exited_with(0)) << r.describe();
    // "status (converted," is expected unchanged within the German help, as it names a field and a
    // value of the English report.
    for (const char* part : {"Optionen:", "R\xC3\xBC" "ckgabewert:", "--keep-going", "--page-size S", "--batch LIST",
                             "status (converted,"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part;
    size_t start = 0;
    // Each pass measures the text between two newlines. The limit is 80 characters, not bytes, or
    // lines with umlauts would seem too long.
    for (size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(codePoints(r.out.substr(start, end - start)), 80u) << r.out.substr(start, end - start);
}

// The list comes through standard input and its names are relative, so the run needs the work
// folder as its current one. One job converts and one fails, which gives status 1 and shows the
// English wording of both results.
TEST(GermanCommandLine, ABatchReportStaysEnglish)
{
    vrxtest::TempDir work;
    clitest::writePages(work.file("zwei.tif"), {40, 41});
    const std::string list = "gut.pdf\tzwei.tif\nschlecht.pdf\tfehlt.tif\n";
    const vrxtest::ProcessResult r = runGerman({"--batch", "-", "--jobs", "1"}, list, work.path());
    EXPECT_TRUE(r.exited_with(1)) << r.describe();
    EXPECT_NE(r.out.find("\"status\":\"converted\",\"seconds\":"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"message\":\"wrote gut.pdf, 2 pages\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"message\":\"fehlt.tif cannot be opened: "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("geschrieben"), std::string::npos) << r.out;
}
