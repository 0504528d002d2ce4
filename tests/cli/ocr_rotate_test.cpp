// --ocr-rotate from outside: a page whose text stands on its head is shown
// turned, and the run names it on standard error (in the person's language,
// prefixed by its PDF in a batch, not with -q); without the orientation data
// the run is refused before anything is written.

#include <gtest/gtest.h>

#include "case_name.h"
#include "pdf_check.h"
#include "pdf_text.h"
#include "program.h"
#include "recognition_data.h"
#include "tiff_fixture.h"

namespace clitest {
namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void writeList(const std::string& path)
{
    const std::string line = "letter.pdf\tletter.tif\n";
    vrxtest::write_file(path, std::vector<uint8_t>(line.begin(), line.end()));
}

// A page of known text stored on its head.
void writeUpsideDownPage(const std::string& path)
{
    std::vector<std::vector<std::string>> lines;
    lines.reserve(8);
    for (int l = 0; l < 8; ++l)
        lines.push_back({"Harbour", "Lantern", "Meadow", std::to_string(100 + l)});
    vrxtest::write_tiff(path, vrxtest::known_text_lzw_page(lines, true));
}

struct RotateRun {
    const char* why;
    std::vector<std::string> args;  // before the input, or with the list for a batch
    bool batch;
    bool german;
    const char* said;  // on standard error; empty: no note
};
CLITEST_PRINTS_AS_WHY(RotateRun)

class OcrRotateRun : public ::testing::TestWithParam<RotateRun> {};

TEST_P(OcrRotateRun, ShowsThePageUprightAndNamesIt)
{
    const RotateRun& c = GetParam();
    vrxtest::TempDir dir;
    writeUpsideDownPage(dir.file("letter.tif"));
    std::vector<std::string> args = c.args;
    if (c.batch) {
        writeList(dir.file("list.txt"));
        args.insert(args.end(), {"--batch", "list.txt"});
    } else {
        args.insert(args.end(), {"-o", "letter.pdf", "letter.tif"});
    }
    Invocation run{args};
    run.folder = dir.path();
    if (c.german)
        run.environment = {{"LC_ALL", "de_DE.UTF-8"}, {"LANGUAGE", "de"}};
    const vrxtest::ProcessResult r = runConvert(run);
    ASSERT_TRUE(r.exited_with(0)) << r.describe();
    EXPECT_EQ(vrxtest::pdf_page_rotations(dir.file("letter.pdf")), std::vector<int>{180});
    if (*c.said != '\0')
        EXPECT_TRUE(contains(r.err, c.said)) << r.err;
    else
        EXPECT_FALSE(contains(r.err, "letter.tif")) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, OcrRotateRun,
    ::testing::Values(
        RotateRun{"a document names the page", {"--ocr", "--ocr-rotate"}, false, false,
                  "voralix-convert: letter.tif, page 1: turned 180 degrees clockwise for its text to read upright\n"},
        RotateRun{"a quiet run does not", {"-q", "--ocr", "--ocr-rotate"}, false, false, ""},
        RotateRun{"a batch names it after its PDF", {"--ocr", "--ocr-rotate"}, true, false,
                  "letter.pdf: letter.tif, page 1: turned 180 degrees clockwise"},
        RotateRun{"in German", {"--ocr=eng", "--ocr-rotate"}, false, true,
                  "letter.tif, Seite 1: um 180 Grad im Uhrzeigersinn gedreht, damit ihr Text aufrecht steht\n"}),
    CaseName());

TEST(OcrRotate, MissingOrientationDataIsRefusedBeforeAnythingIsWritten)
{
    vrxtest::TempDir dir;
    writeUpsideDownPage(dir.file("letter.tif"));
    const vrxtest::RecognitionDataOnly english({"eng"});
    if (!english.ready())
        GTEST_SKIP() << "no English recognition data installed";
    for (bool batch : {false, true}) {
        SCOPED_TRACE(batch);
        writeList(dir.file("list.txt"));
        Invocation run{batch ? std::vector<std::string>{"--ocr", "--ocr-rotate", "--batch", "list.txt"}
                             : std::vector<std::string>{"--ocr", "--ocr-rotate", "-o", "letter.pdf", "letter.tif"}};
        run.folder = dir.path();
        const vrxtest::ProcessResult r = runConvert(run);
        EXPECT_TRUE(r.exited_with(2)) << r.describe();
        EXPECT_TRUE(contains(r.err, "the orientation detection data osd (package tesseract-ocr-osd) is not installed"))
            << r.err;
        EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"letter.tif", "list.txt"}));
    }
}

}  // namespace
}  // namespace clitest
