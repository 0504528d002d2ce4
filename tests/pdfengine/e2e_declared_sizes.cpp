// What a directory declares against what its image is: tiles larger than
// the image are taken while writers use them (the usual sizes on small
// images) and refused past that, before any buffer or PDF image follows from
// them; the check and the conversion give the same answer. Resolutions that
// put the page outside PDF's limits count as missing, with a warning.
#include <optional>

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

struct ResolutionCase {
    const char* name;
    uint32_t width, length;
    float x, y;
    std::optional<uint16_t> unit;
    double width_points, length_points;
    bool warned;  // taken for nonsense: the page gets 300 pixels per inch
};

void PrintTo(const ResolutionCase& c, std::ostream* os) { *os << c.name; }

const ResolutionCase resolution_cases[] = {
    // 1/1,000,000 of a pixel per inch once gave a page 1.15e9 units wide.
    {"millionth_of_a_pixel_per_inch", 16, 16, 1e-6f, 1e-6f, RESUNIT_INCH, 3.84, 3.84, true},
    {"one_axis_absurd", 160, 80, 300, 1e-4f, RESUNIT_INCH, 38.4, 19.2, true},
    {"million_pixels_per_centimetre", 160, 80, 1e6f, 1e6f, RESUNIT_CENTIMETER, 38.4, 19.2, true},
    {"aspect_ratio_of_ten_million", 160, 80, 1e7f, 1, RESUNIT_NONE, 38.4, 19.2, true},
    // Sides the default would not bring nearer the limits stay as given:
    // a wide scan at 400 pixels per inch is 18000 units wide, at 300 it
    // would be 24000.
    {"wide_scan_past_the_limit_at_its_own_resolution", 100000, 100, 400, 400, RESUNIT_INCH, 18000, 18, false},
    {"tiny_image_small_at_any_resolution", 2, 2, 300, 300, RESUNIT_INCH, 0.48, 0.48, false},
    {"usual_resolution", 160, 80, 72, 72, RESUNIT_INCH, 160, 80, false},
    {"high_but_possible", 2400, 1200, 2400, 2400, RESUNIT_INCH, 72, 36, false},
};

class AbsurdResolution : public ::testing::TestWithParam<ResolutionCase> {};

TEST_P(AbsurdResolution, CountsAsMissingWithAWarningNamingThePage)
{
    const ResolutionCase& c = GetParam();
    TempDir dir;
    const std::string tiff = dir.file("in.tif"), pdf = dir.file("out.pdf");
    TiffPage page = bilevel_page(c.width, c.length, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4);
    page.x_resolution = c.x;
    page.y_resolution = c.y;
    page.resolution_unit = c.unit;
    write_tiff(tiff, page);

    const Conversion conv = convert(pdf, tiff);
    ASSERT_EQ(conv.result, 0) << conv.errors;
    std::string report;
    EXPECT_EQ(qpdf_check(pdf, &report), 0) << report;
    const auto boxes = pdf_media_boxes(pdf);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NEAR(boxes[0].width(), c.width_points, 0.006);
    EXPECT_NEAR(boxes[0].height(), c.length_points, 0.006);
    bool warned = false;
    for (const TiffMessage& w : conv.warnings)
        warned = warned || (contains(w.text, tiff + ", page 1") && contains(w.text, "outside PDF's page size limits") &&
                            contains(w.text, "assuming 300 x 300"));
    EXPECT_EQ(warned, c.warned);
}

INSTANTIATE_TEST_SUITE_P(Pages, AbsurdResolution, ::testing::ValuesIn(resolution_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
