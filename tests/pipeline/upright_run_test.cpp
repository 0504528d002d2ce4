// A run that turns pages upright by their text: each page turned is named
// by its file and page in the outcome's notes, and the run is refused
// before anything is done when the orientation data is not installed.
#include <gtest/gtest.h>

#include "pdf_check.h"
#include "pdf_text.h"
#include "pipeline_fixtures.h"
#include "recognition_data.h"
#include "temp_dir.h"
#include "voralix_pipeline.h"

namespace {

using pipelinetest::snapshot;
using voralix::Outcome;
using Status = voralix::Outcome::Status;
using vrxtest::TempDir;

// A page of known text, stored turned clockwise by 0 or 180 degrees.
void writeTextPage(const std::string& path, bool upsideDown)
{
    std::vector<std::vector<std::string>> text;
    text.reserve(8);
    for (int l = 0; l < 8; ++l)
        text.push_back({"Lantern", "Meadow", "Orchard", std::to_string(1000 + l)});
    vrxtest::write_tiff(path, vrxtest::known_text_lzw_page(text, upsideDown));
}

voralix::Request request(const TempDir& dir)
{
    voralix::Request r;
    r.inputs = {dir.file("upright.tif"), dir.file("upside_down.tif")};
    r.pdfPath = dir.file("out.pdf");
    r.ocrLanguages = "eng";
    r.ocrRotate = true;
    r.threads = 2;
    return r;
}

TEST(UprightRun, EveryPageTurnedIsNamedWithItsFileAndPage)
{
    TempDir dir;
    writeTextPage(dir.file("upright.tif"), false);
    writeTextPage(dir.file("upside_down.tif"), true);
    voralix::Request r = request(dir);
    // The caller's turn of the second file's page and the text's add up.
    r.pageChoices.resize(2);
    r.pageChoices[1].turnAll = 90;
    const Outcome outcome = voralix::convert(r);
    ASSERT_EQ(outcome.status, Status::Converted) << outcome.reason;
    EXPECT_EQ(voralix::ocrRotateProblem(), "");
    EXPECT_EQ(outcome.notes, std::vector<std::string>{dir.file("upside_down.tif") +
                                                      ", page 1: turned 180 degrees clockwise for its text to read upright"});
    EXPECT_EQ(vrxtest::pdf_page_rotations(dir.file("out.pdf")), (std::vector<int>{0, 270}));
}

TEST(UprightRun, MissingOrientationDataIsRefusedBeforeAnythingIsDone)
{
    TempDir dir;
    writeTextPage(dir.file("upright.tif"), false);
    writeTextPage(dir.file("upside_down.tif"), true);
    vrxtest::write_file(dir.file("out.pdf"), {'o', 'l', 'd'});
    const auto before = snapshot(dir.path());
    const vrxtest::RecognitionDataOnly english({"eng"});
    if (!english.ready())
        GTEST_SKIP() << "no English recognition data installed";
    EXPECT_NE(voralix::ocrRotateProblem(), "");
    const Outcome outcome = voralix::convert(request(dir));
    EXPECT_EQ(outcome.status, Status::Failed);
    EXPECT_NE(outcome.reason.find("osd (package tesseract-ocr-osd) is not installed"), std::string::npos)
        << outcome.reason;
    EXPECT_EQ(snapshot(dir.path()), before);
}

}  // namespace
