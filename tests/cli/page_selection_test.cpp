// Choosing and turning pages on the command line: FILE.tif[...], --pages
// for names that hold brackets themselves, and --rotate.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf_check.h"
#include "program.h"

namespace clitest {
namespace {

// Gives one turn for each page object, in the order the page objects are listed. A page without a
// /Rotate entry counts as 0, the PDF default, so the list is as long as the page count.
std::vector<int> pageTurns(const std::string& pdf)
{
    std::vector<int> turns;
    for (int object : vrxtest::pdf_page_objects(pdf)) {
        const std::string text = vrxtest::pdf_object_text(pdf, object);
        const std::size_t at = text.find("/Rotate ");
        // "/Rotate " is 8 characters long, so the number starts at at + 8, and stoi stops at the
        // first character that is no digit: "/Rotate 270 /Type" gives 270.
        turns.push_back(at == std::string::npos ? 0 : std::stoi(text.substr(at + 8)));
    }
    return turns;
}

class PageSelection : public ::testing::Test {
protected:
    std::string file(const std::string& name) const { return dir_.file(name); }
    vrxtest::TempDir dir_;
};

TEST_F(PageSelection, TakesTheChosenPagesInFileOrderTurnedAsAsked)
{
    // No two pages of the two files share a width, so the widths read from the PDF tell which
    // pages were taken and in what order.
    const std::string four = file("four.tif");
    const std::string odd = file("odd[1].tif");  // a real name with brackets
    writePages(four, {30, 31, 32, 33});
    writePages(odd, {40, 41});
    struct Row {
        const char* why;
        std::vector<std::string> args;
        std::vector<unsigned> widths;
        std::vector<int> turns;
    };
    const std::string pdf = file("out.pdf");
    // "[4,1-2]" names page 4 first, yet 30, 31, 33 is expected: file order wins over the order
    // typed. A turn of -90 is expected as 270 in the PDF.
    const Row rows[] = {
        {"pages and a range", {four + "[4,1-2]"}, {30, 31, 33}, {0, 0, 0}},
        {"an open range", {four + "[3-]"}, {32, 33}, {0, 0}},
        {"a name with brackets is a name", {odd}, {40, 41}, {0, 0}},
        {"--pages for a name with brackets", {"--pages", "2", odd}, {41}, {0}},
        {"its own selection wins over --pages", {"--pages", "2", four + "[1]", odd}, {30, 41}, {0, 0}},
        {"--rotate turns every page", {"--rotate", "-90", four + "[2]", odd}, {31, 40, 41}, {270, 270, 270}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        std::vector<std::string> args = {"-o", pdf};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const vrxtest::ProcessResult r = runConvert(args);
        // All rows write the same out.pdf, so a failed run has to stop the test here; otherwise
        // the checks below would read the PDF of the row before.
        ASSERT_TRUE(r.exited_with(0)) << r.describe();
        EXPECT_EQ(vrxtest::qpdf_check(pdf), 0);
        EXPECT_EQ(pageWidths(pdf), row.widths);
        EXPECT_EQ(pageTurns(pdf), row.turns);
    }
    // After all the runs the folder holds just the inputs and the one PDF, so a temporary file
    // left by any row would show here.
    EXPECT_EQ(listFolder(dir_.path()), (std::vector<std::string>{"four.tif", "odd[1].tif", "out.pdf"}));
}

TEST_F(PageSelection, MistakesAreNamedAndWriteNoPdf)
{
    const std::string three = file("three.tif");
    writePages(three, {30, 31, 32});
    const std::string pdf = file("out.pdf");
    struct Row {
        std::vector<std::string> args;
        int status;
        const char* words;
    };
    // Status 2 is for arguments that are wrong as typed or name a folder; status 1 is for "[4]",
    // which is well formed and fails on the file's 3 pages.
    const Row rows[] = {
        {{three + "[0]"}, 2, "is no page"},
        {{three + "[2-1]"}, 2, "is no page"},
        {{three + "[4]"}, 1, "has 3 pages; page 4 was chosen"},
        {{dir_.path() + "[1]"}, 2, "not of a folder"},
        {{"--pages", "x", three}, 2, "option --pages"},
        {{"--rotate", "45", three}, 2, "option --rotate needs degrees"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.words);
        std::vector<std::string> args = {"-o", pdf};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const vrxtest::ProcessResult r = runConvert(args);
        EXPECT_TRUE(r.exited_with(row.status)) << r.describe();
        EXPECT_NE(r.err.find(row.words), std::string::npos) << r.err;
        EXPECT_FALSE(vrxtest::file_exists(pdf));
    }
}

}  // namespace
}  // namespace clitest
