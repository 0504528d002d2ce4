// A palette page without a colour map is converted as gray with a warning
// in every run of a process, not only the first: the merge and the engine
// each hook libtiff's reading of such pages, and whichever hooks in last
// must not hide the page from the other.
#include <gtest/gtest.h>

#include "pipeline_fixtures.h"
#include "temp_dir.h"
#include "voralix_pipeline.h"

namespace {

using vrxtest::TempDir;

bool warnsOfTheMissingMap(const voralix::Outcome& outcome)
{
    for (const std::string& d : outcome.details)
        if (d.find("has a palette but no color map, assuming gray") != std::string::npos)
            return true;
    return false;
}

TEST(PaletteWithoutMapRun, EveryRunOfAProcessWarnsAndWritesGray)
{
    TempDir dir;
    // 4 bits: libtiff alone refuses the directory, so the page converts
    // only while a hook reads it as gray.
    vrxtest::write_tiff(dir.file("in.tif"), {pipelinetest::page(24, 4)});
    vrxtest::patch_first_ifd_value(dir.file("in.tif"), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        voralix::Request request;
        request.inputs = {dir.file("in.tif")};
        request.pdfPath = dir.file("out" + std::to_string(run) + ".pdf");
        const voralix::Outcome outcome = voralix::convert(request);
        ASSERT_EQ(outcome.status, voralix::Outcome::Status::Converted) << outcome.reason;
        EXPECT_TRUE(warnsOfTheMissingMap(outcome));
        EXPECT_EQ(vrxtest::pdf_page_count(request.pdfPath), 1);
    }
}

}  // namespace
