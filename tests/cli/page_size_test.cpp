// --page-size, --fit and --dpi from outside: the media box, where the image
// is drawn on it (found in mupdf's rendering of the page), the paper turned
// for wide images and turned pages, anisotropic resolutions, the text layer
// over the words where they are drawn, and the values refused.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "case_name.h"
#include "pdf_check.h"
#include "pdf_text.h"
#include "process.h"
#include "program.h"
#include "raster.h"
#include "tiff_fixture.h"

namespace clitest {
namespace {

// The right and lower edges lie just past the last dark pixel, so x2 - x1 is the width. Four zeros
// mean that no ink was found.
struct Rect {
    double x1, y1, x2, y2;  // points from the page's top-left corner
};

// A black page of `width` x `height` pixels.
vrxtest::TiffPage blackPage(uint32_t width, uint32_t height, float xdpi, float ydpi, uint16_t orientation = 0)
{
    vrxtest::TiffPage p;
    p.width = width;
    p.height = height;
    p.pixels.assign(std::size_t(width) * height, 0);
    p.date_time = "2024:01:02 03:04:05";
    // With xdpi 0 no resolution is set at all and ydpi is ignored; the --dpi cases need such a
    // page.
    if (xdpi > 0) {
        p.x_resolution = xdpi;
        p.y_resolution = ydpi;
        p.resolution_unit = RESUNIT_INCH;
    }
    p.orientation = orientation;
    return p;
}

// Where mupdf draws dark pixels on page 1, rendered at 2 pixels per point.
Rect inkOf(const std::string& pdf)
{
    const vrxtest::PdfBox box = vrxtest::pdf_media_boxes(pdf).at(0);
    // Two pixels per point give steps of half a point: A4 at 595.2756 x 841.8898 points is
    // rendered as 1191 x 1684 pixels.
    const uint32_t w = static_cast<uint32_t>(std::lround(box.width() * 2)),
                   h = static_cast<uint32_t>(std::lround(box.height() * 2));
    const vrxtest::Raster r = vrxtest::render_mupdf(pdf, 1, w, h);
    // The lower bounds start at the far edges and the upper ones at 0, so the first dark pixel
    // sets all four. Since x2 takes x + 1, it can stay 0 only when the page has no dark pixel.
    uint32_t x1 = w, y1 = h, x2 = 0, y2 = 0;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            if (r.at(x, y)[0] < 128) {
                x1 = std::min(x1, x);
                y1 = std::min(y1, y);
                x2 = std::max(x2, x + 1);
                y2 = std::max(y2, y + 1);
            }
    return x2 == 0 ? Rect{0, 0, 0, 0} : Rect{x1 / 2.0, y1 / 2.0, x2 / 2.0, y2 / 2.0};
}

class PageSize : public ::testing::Test {
protected:
    std::string file(const std::string& name) const { return dir_.file(name); }
    // Takes the options by value because the output and input names are appended to them. Each
    // call overwrites in.tif and uses the same out.pdf, so a test that calls it repeatedly sees
    // the state left by earlier calls.
    vrxtest::ProcessResult run(std::vector<std::string> args, const vrxtest::TiffPage& page)
    {
        vrxtest::write_tiff(file("in.tif"), page);
        args.insert(args.end(), {"-o", file("out.pdf"), file("in.tif")});
        return runConvert(args);
    }
    vrxtest::TempDir dir_;
};

// Both expectations are in points. The ink is what remains visible on the paper: where the image
// runs past the edges, as with fill, the rectangle ends at the page's edge.
struct FitCase {
    const char* why;
    std::vector<std::string> options;
    vrxtest::TiffPage page;
    double width, height;  // the media box
    Rect ink;              // where the image is drawn
};
CLITEST_PRINTS_AS_WHY(FitCase)

class Fits : public PageSize, public ::testing::WithParamInterface<FitCase> {};

TEST_P(Fits, PlaceTheImageOnThePage)
{
    const FitCase& c = GetParam();
    const vrxtest::ProcessResult r = run(c.options, c.page);
    ASSERT_TRUE(r.exited_with(0)) << r.describe();
    const vrxtest::PdfBox box = vrxtest::pdf_media_boxes(file("out.pdf")).at(0);
    // The box is read from the PDF as numbers, so it is held to 0.01 point. The ink below is
    // measured in half-point pixels, and 0.75 allows it one and a half of them.
    EXPECT_NEAR(box.width(), c.width, 0.01);
    EXPECT_NEAR(box.height(), c.height, 0.01);
    const Rect ink = inkOf(file("out.pdf"));
    EXPECT_NEAR(ink.x1, c.ink.x1, 0.75);
    EXPECT_NEAR(ink.y1, c.ink.y1, 0.75);
    EXPECT_NEAR(ink.x2, c.ink.x2, 0.75);
    EXPECT_NEAR(ink.y2, c.ink.y2, 0.75);
    EXPECT_EQ(vrxtest::qpdf_check(file("out.pdf")), 0);
}

// A4 is 595.2756 x 841.8898 points. The wide page is 300 x 100 pixels at
// 100 dpi: 216 x 72 points.
const double a4w = 595.2756, a4h = 841.8898;
INSTANTIATE_TEST_SUITE_P(
    Pages, Fits,
    ::testing::Values(
        FitCase{"natural size without the option", {}, blackPage(300, 100, 100, 100), 216, 72, {0, 0, 216, 72}},
        FitCase{"into: landscape A4, the width filled, centred",
                {"--page-size", "A4"},
                blackPage(300, 100, 100, 100),
                a4h,
                a4w,
                {0, (a4w - a4h / 3) / 2, a4h, (a4w + a4h / 3) / 2}},
        FitCase{"fill: the height filled, the sides cut off",
                {"--page-size", "a4", "--fit", "fill"},
                blackPage(300, 100, 100, 100),
                a4h,
                a4w,
                {0, 0, a4h, a4w}},
        FitCase{"exact: stretched",
                {"--page-size=Letter", "--fit=exact"},
                blackPage(100, 300, 100, 100),
                612,
                792,
                {0, 0, 612, 792}},
        FitCase{"shrink: a small image keeps its size, centred",
                {"--page-size", "100x100mm", "--fit", "shrink"},
                blackPage(300, 100, 100, 100),
                283.4646,
                283.4646,
                {(283.4646 - 216) / 2, (283.4646 - 72) / 2, (283.4646 + 216) / 2, (283.4646 + 72) / 2}},
        FitCase{"shrink: a large image shrinks as into",
                {"--page-size", "2x2in", "--fit", "shrink"},
                blackPage(300, 100, 100, 100),
                144,
                144,
                {0, 48, 144, 96}},
        FitCase{"a turned page: tall as shown, so portrait paper",
                {"--page-size", "A5"},
                blackPage(300, 100, 100, 100, 6),
                419.5276,
                595.2756,
                {(419.5276 - 595.2756 / 3) / 2, 0, (419.5276 + 595.2756 / 3) / 2, 595.2756}},
        FitCase{"anisotropic fax resolution keeps the page's proportions",
                {"--page-size", "200x100pt"},
                blackPage(204, 98, 204, 98),
                200,
                100,
                {50, 0, 150, 100}},
        FitCase{"--dpi for a page without resolution", {"--dpi", "150"}, blackPage(300, 150, 0, 0), 144, 72,
                {0, 0, 144, 72}},
        FitCase{"--dpi leaves a page's own resolution", {"--dpi", "150"}, blackPage(300, 150, 100, 100), 216, 108,
                {0, 0, 216, 108}},
        FitCase{"--dpi N! replaces it, also an anisotropic one",
                {"--dpi", "72!"},
                blackPage(204, 98, 204, 98),
                204,
                98,
                {0, 0, 204, 98}}),
    CaseName());

TEST_F(PageSize, TextLayerLiesOverTheWordsOnAGivenPageSize)
{
    const vrxtest::KnownTextPage text = vrxtest::draw_known_text({{"Harbour", "Orchard", "Window"}});
    vrxtest::TiffPage page;
    page.width = text.gray.width;
    page.height = text.gray.height;
    page.pixels = text.gray.pixels;
    // At 300 dpi a pixel is 0.24 points, the factor used below to turn the drawn word boxes into
    // page positions.
    page.x_resolution = page.y_resolution = 300;
    page.resolution_unit = RESUNIT_INCH;
    // A page much larger than the image: it keeps its size, centred, and
    // the words must move with it.
    const vrxtest::ProcessResult r = run({"--ocr", "--page-size", "600x600mm", "--fit", "shrink"}, page);
    ASSERT_TRUE(r.exited_with(0)) << r.describe();
    const vrxtest::PdfBox box = vrxtest::pdf_media_boxes(file("out.pdf")).at(0);
    const double natural_w = page.width * 72.0 / 300, natural_h = page.height * 72.0 / 300;
    // Points per pixel as shrink should give them: the tighter of the two side ratios, capped at 1
    // so that the image is never enlarged, times the natural 72 / 300. If the image fits the
    // paper, s is 0.24.
    const double s = std::min(1.0, std::min(box.width() / natural_w, box.height() / natural_h)) * 72.0 / 300;
    // The margins left of and above the centred image. A pixel x of the image then lies at ox + x
    // * s on the page, which is how the drawn boxes are moved below.
    const double ox = (box.width() - s * page.width) / 2, oy = (box.height() - s * page.height) / 2;
    const std::vector<vrxtest::PdfWord> words = vrxtest::pdf_words(file("out.pdf"), 1);
    // Has to stop the test on a mismatch, since the loop indexes both lists with the same k.
    ASSERT_EQ(words.size(), text.words.size());
    for (std::size_t k = 0; k < words.size(); ++k) {
        const vrxtest::DrawnWord& d = text.words[k];
        const vrxtest::PdfWord& w = words[k];
        EXPECT_EQ(w.text, d.text);
        // Half is enough because a recognised box seldom matches the drawn one edge for edge; what
        // is tested is that the text moved and scaled with the image.
        EXPECT_GE(vrxtest::covered_fraction(w.x1, w.y1, w.x2, w.y2, ox + d.x1 * s, oy + d.y1 * s, ox + d.x2 * s,
                                            oy + d.y2 * s),
                  0.5)
            << d.text;
    }
}

TEST_F(PageSize, BadValuesAreBadUsage)
{
    // Among them are an unknown paper name, a side that is missing or zero, an unknown unit, and a
    // valid --fit that is refused because no --page-size goes with it. Each row holds at least two
    // arguments, as the message below reads args[1].
    const std::vector<std::vector<std::string>> bad = {
        {"--page-size", "B5"},        {"--page-size", "210x"},         {"--page-size", "0x297mm"},
        {"--page-size", "1x1pt"},     {"--page-size", "300x300in"},    {"--page-size", "210x297cm"},
        {"--fit", "into"},            {"--page-size", "A4", "--fit", "stretch"},
        {"--dpi", "0"},               {"--dpi", "72.5"},               {"--dpi", "!"},
        {"--dpi", "70000"}};
    for (const std::vector<std::string>& args : bad) {
        const vrxtest::ProcessResult r = run(args, blackPage(10, 10, 0, 0));
        EXPECT_TRUE(r.exited_with(2)) << args[0] << " " << args[1] << ": " << r.describe();
    }
    // One check after the loop covers all rows: nothing in between removes out.pdf, so a PDF
    // written by any of them would still be there.
    EXPECT_FALSE(vrxtest::file_exists(file("out.pdf")));
}

}  // namespace
}  // namespace clitest
