// voralix-convert when the device holding the PDF runs full: the run fails
// as a whole with exit 1 and the cause in plain words, the complete PDF of
// the run before stays, for one document, with --keep-going and in a batch.
// And inputs that hold no page are named, never passed over.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tiffio.h>

#include "case_name.h"
#include "patterns.h"
#include "pdf_check.h"
#include "program.h"
#include "small_file_system.h"

namespace clitest {
namespace {

using Names = std::vector<std::string>;

class FullDevice : public ::testing::TestWithParam<bool> {
protected:
    // a.tif, the 4-page big4.tif and c.tif: six pages of about 1 MB each,
    // kept outside the small file system.
    Names inputs() const
    {
        write(dir_.file("a.tif"), {1000});
        write(dir_.file("big4.tif"), {1001, 1002, 1003, 1004});
        write(dir_.file("c.tif"), {1005});
        return {dir_.file("a.tif"), dir_.file("big4.tif"), dir_.file("c.tif")};
    }
    static void write(const std::string& path, const std::vector<uint32_t>& widths)
    {
        std::vector<vrxtest::TiffPage> pages;
        for (uint32_t width : widths)
            pages.push_back(vrxtest::noise_page(width, 1000));
        vrxtest::write_tiff(path, pages);
    }
    vrxtest::TempDir dir_;
};

// Room for the merged file (6 MB) but not for the PDF after it.
const uint64_t roomLeft = 9u << 20;

TEST_P(FullDevice, FailsTheRunAndKeepsTheCompletePdf)
{
    vrxtest::SmallFileSystem fs(40u << 20);
    if (!fs.mounted())
        GTEST_SKIP() << fs.why();
    const std::string pdf = fs.file("doc.pdf");
    Names args = {"-o", pdf};
    if (GetParam())
        args.insert(args.begin(), "--keep-going");
    const Names files = inputs();
    args.insert(args.end(), files.begin(), files.end());

    const vrxtest::ProcessResult first = runConvert(args);
    ASSERT_TRUE(first.exited_with(0)) << first.describe();
    ASSERT_EQ(pageWidths(pdf), (std::vector<unsigned>{1000, 1001, 1002, 1003, 1004, 1005}));
    const std::vector<uint8_t> complete = vrxtest::read_file(pdf);

    fs.fill(roomLeft);
    const vrxtest::ProcessResult second = runConvert(args);
    EXPECT_TRUE(second.exited_with(1)) << second.describe();
    EXPECT_NE(second.err.find(pdf + " cannot be written: no space left on the device holding " + fs.path()),
              std::string::npos)
        << second.err;
    EXPECT_EQ(second.err.find("left out"), std::string::npos) << second.err;
    EXPECT_TRUE(vrxtest::read_file(pdf) == complete) << "the complete PDF was replaced";
    EXPECT_EQ(listFolder(fs.path()), (Names{"doc.pdf", vrxtest::SmallFileSystem::FILLER_NAME}));
}

INSTANTIATE_TEST_SUITE_P(Runs, FullDevice, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "keep_going" : "one_document");
});

// A batch line whose PDF cannot be written is reported failed, with the
// cause; the other lines are converted.
TEST_F(FullDevice, BatchLineIsFailed)
{
    vrxtest::SmallFileSystem fs(40u << 20);
    if (!fs.mounted())
        GTEST_SKIP() << fs.why();
    const Names files = inputs();
    const std::string line = fs.file("doc.pdf") + "\t" + files[0] + "\t" + files[1] + "\t" + files[2] + "\n" +
                             dir_.file("ok.pdf") + "\t" + files[0] + "\n";
    vrxtest::write_file(dir_.file("list.txt"), std::vector<uint8_t>(line.begin(), line.end()));
    fs.fill(roomLeft);
    const vrxtest::ProcessResult r = runConvert({"--batch", dir_.file("list.txt"), "--keep-going"});
    EXPECT_TRUE(r.exited_with(1)) << r.describe();
    // Reports come as documents finish: each is found by its line number.
    const auto report = [&r](unsigned line) {
        const std::size_t at = r.out.find("{\"line\":" + std::to_string(line) + ",");
        return at == std::string::npos ? std::string() : r.out.substr(at, r.out.find('\n', at) - at);
    };
    const std::string full = report(1);
    EXPECT_NE(full.find("\"status\":\"failed\""), std::string::npos) << r.out;
    EXPECT_NE(full.find("no space left on the device holding"), std::string::npos) << r.out;
    EXPECT_NE(report(2).find("\"status\":\"converted\""), std::string::npos) << r.out;
    EXPECT_FALSE(vrxtest::file_exists(fs.file("doc.pdf")));
    EXPECT_EQ(listFolder(fs.path()), (Names{vrxtest::SmallFileSystem::FILLER_NAME}));
}

// Inputs whose every image is a reduced-resolution copy or a mask.
struct NoPageCase {
    const char* why;
    bool keepGoing;
    bool withGoodInput;
    int status;
    const char* words;
};
CLITEST_PRINTS_AS_WHY(NoPageCase)

class NoPage : public ::testing::TestWithParam<NoPageCase> {
protected:
    vrxtest::TempDir dir_;
};

TEST_P(NoPage, IsNamedAndNoEmptyPdfIsWritten)
{
    const NoPageCase& c = GetParam();
    vrxtest::TiffPage thumb = vrxtest::noise_page(40, 12);
    thumb.subfile_type = FILETYPE_REDUCEDIMAGE;
    vrxtest::write_tiff(dir_.file("thumb.tif"), thumb);
    writePages(dir_.file("a.tif"), {20});
    const std::string pdf = dir_.file("o.pdf");
    Names args = {"-o", pdf};
    if (c.keepGoing)
        args.push_back("--keep-going");
    if (c.withGoodInput)
        args.push_back(dir_.file("a.tif"));
    args.push_back(dir_.file("thumb.tif"));
    const vrxtest::ProcessResult r = runConvert(args);
    EXPECT_TRUE(r.exited_with(c.status)) << c.why << ": " << r.describe();
    EXPECT_NE(r.err.find(std::string(c.words) + dir_.file("thumb.tif") +
                         ": holds no page to convert: its images are marked as reduced-resolution copies or masks"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("0 pages"), std::string::npos) << r.err;
    if (c.status == 3)
        EXPECT_EQ(pageWidths(pdf), (std::vector<unsigned>{20}));
    else
        EXPECT_FALSE(vrxtest::file_exists(pdf));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoPage,
    ::testing::Values(NoPageCase{"alone", false, false, 1, "voralix-convert: "},
                      NoPageCase{"alone keep going", true, false, 1, "voralix-convert: "},
                      NoPageCase{"with another input", false, true, 1, "voralix-convert: "},
                      NoPageCase{"with another input keep going", true, true, 3, "left out "}),
    CaseName());

// -v shows each of the libraries' lines once, also when the input was
// checked again on its own to name it.
TEST(Verbose, ShowsTheEnginesErrorOnce)
{
    vrxtest::TempDir dir;
    vrxtest::TiffPage deep = vrxtest::noise_page(20, 12);
    deep.bits = 3;
    deep.pixels.assign(vrxtest::packed_row_bytes(deep.width, 1, 3) * deep.height, 0x5A);
    vrxtest::write_tiff(dir.file("deep.tif"), deep);
    writePages(dir.file("a.tif"), {20});
    for (const char* keepGoing : {"--keep-going", "--verbose"}) {
        const vrxtest::ProcessResult r =
            runConvert({"-v", keepGoing, "-o", dir.file("o.pdf"), dir.file("a.tif"), dir.file("deep.tif")});
        const std::string line = "No support for " + dir.file("deep.tif") + ", page 1 with 3 bits per sample";
        const std::size_t first = r.err.find(line);
        ASSERT_NE(first, std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(line, first + line.size()), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace clitest
