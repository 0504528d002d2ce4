// The command-line front end: the whole pipeline, its exit status and the
// names of inputs that cannot be merged.
#include "merge_helpers.h"
#include "pdf_check.h"
#include "process.h"

namespace mergetest {
namespace {

// Runs the built program as a process of its own, so the tests judge what a caller sees: exit
// status, error output and files left behind.
class ConvertProgram : public MergeTest {
protected:
    vrxtest::ProcessResult run(const std::vector<std::string>& args)
    {
        // The program's path comes first, as argv[0]; the test's arguments follow.
        std::vector<std::string> argv = {VORALIX_CONVERT_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        return vrxtest::run_process(argv);
    }
};

TEST_F(ConvertProgram, MergesTheInputsInOrderAndRemovesTheTemporaryFile)
{
    // The three pages differ in size, so the page boxes checked below also show the order of the
    // pages.
    const std::string a = fixture("a.tif", {gray_page(30, 20, 1)});
    const std::string b = fixture("b.tif", {rgb_page(25, 15, 2, COMPRESSION_LZW), gray_page(10, 40, 3)});
    const std::string pdf = file("out.pdf");
    const vrxtest::ProcessResult r = run({"-o", pdf, a, b});
    ASSERT_TRUE(r.exited_with(0)) << r.describe();
    EXPECT_EQ(vrxtest::qpdf_check(pdf), 0);
    ASSERT_EQ(vrxtest::pdf_page_count(pdf), 3);
    const std::vector<vrxtest::PdfBox> boxes = vrxtest::pdf_media_boxes(pdf);
    ASSERT_EQ(boxes.size(), 3u);
    // 300 pixels per inch without a resolution tag: 30 pixels are 7.2 points.
    EXPECT_NEAR(boxes[0].width(), 7.2, 0.01);
    // 25 pixels at 300 per inch are 25 / 300 * 72 = 6 points; the 40 rows of the third page are
    // 9.6.
    EXPECT_NEAR(boxes[1].width(), 6.0, 0.01);
    EXPECT_NEAR(boxes[2].height(), 9.6, 0.01);
    // The temporary file has the output's name with an underscore appended.
    EXPECT_FALSE(vrxtest::file_exists(pdf + "_"));
}

TEST_F(ConvertProgram, SingleInputStillWorks)
{
    const std::string a = fixture("a.tif", {gray_page(30, 20, 1), gray_page(31, 21, 2)});
    const std::string pdf = file("out.pdf");
    const vrxtest::ProcessResult r = run({"-o", pdf, a});
    ASSERT_TRUE(r.exited_with(0)) << r.describe();
    EXPECT_EQ(vrxtest::pdf_page_count(pdf), 2);
}

TEST_F(ConvertProgram, InputThatCannotBeMergedIsNamedAndFailsTheRun)
{
    const std::string good = fixture("good.tif", {gray_page(30, 20, 1)});
    const std::string missing = file("not there.tif");
    const std::string broken = fixture("broken.tif", {gray_page(30, 20, 2)});
    // The first strip now starts far past the end of this small file, so its directory still reads
    // but its pixels do not.
    patch_value(broken, 0, TIFFTAG_STRIPOFFSETS, 0, 0x7FFFFF00u);
    const std::string pdf = file("out.pdf");
    // The good input comes first, so pages have already been merged when the other two fail; even
    // so no output may remain.
    const vrxtest::ProcessResult r = run({"-o", pdf, good, missing, broken});
    EXPECT_TRUE(r.exited_with(1)) << r.describe();
    EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(broken), std::string::npos) << r.err;
    // The colon matches the form of a message about a file, path first.
    EXPECT_EQ(r.err.find(good + ":"), std::string::npos) << r.err;
    EXPECT_FALSE(vrxtest::file_exists(pdf)) << "a PDF lacking pages looks finished";
    EXPECT_FALSE(vrxtest::file_exists(pdf + "_"));
}

TEST_F(ConvertProgram, UnwritableOutputFails)
{
    const std::string a = fixture("a.tif", {gray_page(30, 20, 1)});
    const vrxtest::ProcessResult r = run({"-o", file("no/such/folder/out.pdf"), a});
    EXPECT_TRUE(r.exited_with(1)) << r.describe();
    // The message names the temporary file, since that is the one which cannot be created.
    EXPECT_NE(r.err.find("out.pdf_"), std::string::npos) << r.err;
}

TEST_F(ConvertProgram, MissingArgumentsPrintUsage)
{
    // In turn: nothing at all, an option without its value, an output without inputs, and an input
    // without an output.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"-o"}, {"-o", "x.pdf"}, {"in.tif"}}) {
        const vrxtest::ProcessResult r = run(args);
        EXPECT_TRUE(r.exited_with(1)) << r.describe();
        EXPECT_NE(r.err.find("usage"), std::string::npos);
    }
}

}  // namespace
}  // namespace mergetest
