// Page size and placement: every orientation turns or mirrors the page the
// way the TIFF says, for each way image data reaches the PDF, and the page
// is as large as the image at its resolution in every resolution unit.
#include <functional>

#include "e2e_helpers.h"

namespace {

using namespace e2e;

struct OrientedKind {
    std::string name;
    // A function rather than a finished page: each test builds its own and sets the orientation on
    // that copy.
    std::function<TiffPage()> make;
    // True when the expected picture is composited on white by the test itself instead of coming
    // from oracle_page_rgb.
    bool alpha = false;
    // 0 demands an exact match; only the JPEG kind, whose compression loses detail, allows a
    // difference.
    int tolerance = 0;
};

void PrintTo(const OrientedKind& k, std::ostream* os) { *os << k.name; }

std::vector<OrientedKind> oriented_kinds()
{
    std::vector<OrientedKind> k;
    // Width and height differ in every kind, so a page that was not turned shows in the media box
    // as well as in the pixels.
    k.push_back({"rgb_reencoded", [] { return pattern_page(29, 17, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW); }});
    // 67 pixels do not fill whole bytes: each row ends with 3 used bits, and mirroring must not
    // bring the padding into view.
    k.push_back({"g4_passed_through", [] { return bilevel_page(67, 41, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4); }});
    k.push_back({"deflate_predictor_passed_through", [] {
                     TiffPage p = pattern_page(31, 19, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE);
                     p.predictor = 2;
                     return p;
                 }});
    k.push_back({"ycbcr_through_rgba_reader", [] {
                     TiffPage p = pattern_page(30, 18, 8, 3, PHOTOMETRIC_YCBCR);
                     p.ycbcr_subsampling = std::array<uint16_t, 2>{1, 1};
                     return p;
                 }});
    k.push_back({"palette", [] { return palette_page(21, 11, 4); }});
    k.push_back({"rgba_composited", [] { return alpha_page(23, 13, 3, EXTRASAMPLE_UNASSALPHA); }, true});
    // 32 rows in strips of 16 give two JPEG strips, so there is something to join.
    k.push_back({"jpeg_joined", [] {
                     TiffPage p = pattern_page(48, 32, 8, 3, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG);
                     p.jpeg_rgb_input = true;
                     p.rows_per_strip = 16;
                     return p;
                 }, false, 16});
    return k;
}

class Orientation : public ::testing::TestWithParam<std::tuple<OrientedKind, int>> {};

TEST_P(Orientation, PageShowsTheImageTurnedAsTagged)
{
    const OrientedKind& kind = std::get<0>(GetParam());
    const uint16_t orientation = static_cast<uint16_t>(std::get<1>(GetParam()));
    TempDir dir;
    const std::string tiff = dir.file("in.tif"), pdf = dir.file("out.pdf");
    TiffPage page = kind.make();
    page.orientation = orientation;
    write_tiff(tiff, page);

    const Conversion conv = convert(pdf, tiff);
    ASSERT_EQ(conv.result, 0) << conv.errors;
    expect_pdf_structure(pdf, tiff);
    // Quarter turns exchange the page's width and height.
    const auto boxes = pdf_media_boxes(pdf);
    ASSERT_EQ(boxes.size(), 1u);
    // Orientations 5 to 8 exchange rows and columns; 1 to 4 only mirror or turn by 180 degrees.
    // The 29 x 17 page at orientation 6 is 17 * 72 / 300 = 4.08 points wide and 6.96 high.
    const bool turned = orientation >= 5;
    EXPECT_NEAR(boxes[0].width(), (turned ? page.height : page.width) * 72.0 / 300, 0.011);
    EXPECT_NEAR(boxes[0].height(), (turned ? page.width : page.height) * 72.0 / 300, 0.011);

    // The alpha samples are read as stored, so they are composited first and then turned here to
    // match the page.
    const Raster expected =
        kind.alpha ? apply_orientation(composite_on_white(read_decoded_samples(tiff, 0), AlphaKind::unassociated),
                                       orientation)
                   : oracle_page_rgb(tiff, 0);
    expect_rendered(pdf, 1, expected, kind.tolerance, kind.tolerance ? 1.0 : 0.0);
}

// The end of Range is exclusive, so this runs orientations 1 to 8 for each kind.
INSTANTIATE_TEST_SUITE_P(AllEight, Orientation, ::testing::Combine(::testing::ValuesIn(oriented_kinds()), ::testing::Range(1, 9)),
                         [](const ::testing::TestParamInfo<std::tuple<OrientedKind, int>>& info) {
                             return std::get<0>(info.param).name + "_" + std::to_string(std::get<1>(info.param));
                         });

struct ResolutionCase {
    std::string name;
    std::optional<float> x, y;
    std::optional<uint16_t> unit;
    uint16_t orientation;
    double width_points, height_points;  // media box of a 200 x 100 pixel image
};

void PrintTo(const ResolutionCase& c, std::ostream* os) { *os << c.name; }

class Resolution : public ::testing::TestWithParam<ResolutionCase> {};

TEST_P(Resolution, PageIsTheImageAtItsResolution)
{
    const ResolutionCase& rc = GetParam();
    TempDir dir;
    const std::string tiff = dir.file("in.tif"), pdf = dir.file("out.pdf");
    TiffPage page = pattern_page(200, 100, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW);
    // An empty optional stands for a tag left out of the file, which is not the same as a tag
    // holding 0.
    page.x_resolution = rc.x;
    page.y_resolution = rc.y;
    page.resolution_unit = rc.unit;
    page.orientation = rc.orientation;
    write_tiff(tiff, page);

    const Conversion conv = convert(pdf, tiff);
    ASSERT_EQ(conv.result, 0) << conv.errors;
    std::string report;
    EXPECT_EQ(qpdf_check(pdf, &report), 0) << report;
    const auto boxes = pdf_media_boxes(pdf);
    ASSERT_EQ(boxes.size(), 1u);
    // The margin leaves room for sizes written with two decimals: 56.6929 written as 56.69 is off
    // by 0.003.
    EXPECT_NEAR(boxes[0].width(), rc.width_points, 0.006);
    EXPECT_NEAR(boxes[0].height(), rc.height_points, 0.006);
    // Whatever the page size, the image fills it pixel for pixel.
    expect_rendered(pdf, 1, oracle_page_rgb(tiff, 0));
}

const float none = 0;  // marks a missing tag below
// Turns the marker 0 into an absent tag, so a tag that really holds 0 cannot be made through this
// function.
std::optional<float> res(float v) { return v == none ? std::nullopt : std::optional<float>(v); }

// A side is pixels * 72 / resolution: 200 * 72 / 100 = 144 points. 100 per centimetre is 254 per
// inch, giving 56.6929. Without a unit the height stays at 300 per inch and the width follows the
// ratio: x 2 to y 1 means 600 across, so 200 * 72 / 600 = 24; x 1 to y 4 means 75 across, so 192.
// The turned case is 144 x 36 points before its sides are exchanged.
INSTANTIATE_TEST_SUITE_P(
    Units, Resolution,
    ::testing::Values(
        ResolutionCase{"inch_100", res(100), res(100), RESUNIT_INCH, 1, 144, 72},
        ResolutionCase{"inch_non_square_pixels", res(100), res(50), RESUNIT_INCH, 1, 144, 144},
        ResolutionCase{"inch_72_unit_tag_absent", res(72), res(72), std::nullopt, 1, 200, 100},
        ResolutionCase{"centimetre_100_is_254_per_inch", res(100), res(100), RESUNIT_CENTIMETER, 1, 56.6929, 28.3465},
        ResolutionCase{"no_resolution_tags_is_300", std::nullopt, std::nullopt, std::nullopt, 1, 48, 24},
        // Unit "none": the resolutions only give the pixel aspect ratio.
        ResolutionCase{"unit_none_square", res(1), res(1), RESUNIT_NONE, 1, 48, 24},
        ResolutionCase{"unit_none_wide_pixels", res(2), res(1), RESUNIT_NONE, 1, 24, 24},
        ResolutionCase{"unit_none_tall_pixels", res(1), res(4), RESUNIT_NONE, 1, 192, 24},
        ResolutionCase{"unit_none_missing_y", res(2), std::nullopt, RESUNIT_NONE, 1, 48, 24},
        ResolutionCase{"inch_non_square_turned", res(100), res(200), RESUNIT_INCH, 6, 36, 144}),
    [](const ::testing::TestParamInfo<ResolutionCase>& info) { return info.param.name; });

}  // namespace
