// What a directory declares against what its image is: tiles larger than
// the image are taken while writers use them (the usual sizes on small
// images) and refused past that, before any buffer or PDF image follows from
// them; the check and the conversion give the same answer.
#include "e2e_helpers.h"

namespace {

using namespace e2e;

struct TileCase {
    const char* name;
    uint32_t image_width, image_length, tile_width, tile_length;
    bool converts;
};

void PrintTo(const TileCase& c, std::ostream* os) { *os << c.name; }

const TileCase tile_cases[] = {
    {"usual_tile_on_a_small_image", 88, 100, 256, 256, true},
    {"largest_usual_tile_side", 88, 100, 1024, 1024, true},
    {"image_rounded_up_to_sixteen", 2001, 40, 2016, 48, true},
    {"wider_than_usual_and_than_the_image", 88, 100, 1040, 256, false},
    {"longer_than_usual_and_than_the_image", 88, 100, 256, 1040, false},
    {"past_the_image_rounded_up_to_sixteen", 2001, 40, 2032, 48, false},
    // 212 bytes that once took 1.4 GB and gave a PDF image 16 million
    // pixels wide.
    {"sixteen_million_pixels_wide", 88, 590, 16319040, 592, false},
};

class TileSize : public ::testing::TestWithParam<TileCase> {};

TEST_P(TileSize, IsTakenOrRefusedByCheckAndConversionAlike)
{
    const TileCase& c = GetParam();
    TempDir dir;
    const std::string tiff = dir.file("in.tif"), pdf = dir.file("out.pdf");
    write_white_g4_tile(tiff, c.image_width, c.image_length, c.tile_width, c.tile_length);
    ASSERT_LT(read_file(tiff).size(), 1024u);

    const Conversion done = convert(pdf, tiff);
    int checked = -1;
    std::string check_errors;
    {
        TiffMessageCapture capture;
        checked = vrx_check_tiff(tiff.c_str(), nullptr);
        check_errors = capture.all_errors();
    }
    if (c.converts) {
        ASSERT_EQ(done.result, 0) << done.errors;
        EXPECT_EQ(checked, 0) << check_errors;
        expect_pdf_structure(pdf, tiff);
        EXPECT_EQ(mupdf_messages(pdf), "");
        expect_rendered(pdf, 1, oracle_page_rgb(tiff, 0));
    } else {
        EXPECT_EQ(done.result, 1);
        EXPECT_FALSE(file_exists(pdf));
        const std::string reason = std::to_string(c.tile_width) + " x " + std::to_string(c.tile_length) +
                                   " tiles are far larger than its " + std::to_string(c.image_width) + " x " +
                                   std::to_string(c.image_length) + " pixels";
        EXPECT_TRUE(contains(done.errors, reason)) << done.errors;
        EXPECT_EQ(checked, 1);
        EXPECT_TRUE(contains(check_errors, reason)) << check_errors;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, TileSize, ::testing::ValuesIn(tile_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
