// Pages of more than 8 bits per sample through voralix-convert: written
// losslessly with 16 bits per component (samples high byte first, narrower
// depths scaled exactly to the 16-bit range) in a PDF 1.5 file, whatever
// the byte order, layout and codec of the file; rendered as their high
// bytes; samples that are not unsigned integers refused, naming file and
// page.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>
#include <tiffio.h>

#include "case_name.h"
#include "patterns.h"
#include "pdf_check.h"
#include "program.h"
#include "raster.h"
#include "tiff_fixture.h"

namespace clitest {
namespace {

using vrxtest::Samples;
using vrxtest::TiffPage;

struct DeepCase {
    const char* why;
    uint16_t bits;
    uint16_t samples;
    uint16_t photometric;
    bool big_endian;
    uint32_t tile;  // tile width and length; 0: strips of 5 rows
    uint16_t compression;
    uint16_t predictor;
};
CLITEST_PRINTS_AS_WHY(DeepCase)

constexpr uint32_t kWidth = 37, kHeight = 23;

// The value PDF holds for a sample of `bits` bits: round(v * 65535 / (2^bits - 1)).
uint16_t to_sixteen(uint32_t v, uint16_t bits)
{
    const double top = double((1u << bits) - 1);
    return static_cast<uint16_t>(std::lround(v * 65535.0 / top));
}

std::string file_start(const std::string& path, size_t n)
{
    const std::vector<uint8_t> bytes = vrxtest::read_file(path);
    return std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(n, bytes.size())));
}

// The 16-bit samples, high byte first, of the region (x0, y0, w, h).
std::vector<uint8_t> big_endian_region(const Samples& s, uint16_t bits, uint32_t x0, uint32_t y0, uint32_t w,
                                       uint32_t h)
{
    std::vector<uint8_t> out;
    for (uint32_t y = y0; y < y0 + h; ++y)
        for (uint32_t x = x0; x < x0 + w; ++x)
            for (uint16_t c = 0; c < s.channels; ++c) {
                const uint16_t v = to_sixteen(s.at(x, y, c), bits);
                out.push_back(static_cast<uint8_t>(v >> 8));
                out.push_back(static_cast<uint8_t>(v & 0xFF));
            }
    return out;
}

// The page as mupdf should draw it: each sample's high byte (gray repeated
// into RGB; min-is-white inverted).
vrxtest::Raster high_bytes(const Samples& s, uint16_t bits, bool inverted)
{
    vrxtest::Raster r = vrxtest::make_raster(s.width, s.height, s.channels == 1 ? 3 : s.channels);
    for (uint32_t y = 0; y < s.height; ++y)
        for (uint32_t x = 0; x < s.width; ++x)
            for (int c = 0; c < r.channels; ++c) {
                const uint8_t high = static_cast<uint8_t>(to_sixteen(s.at(x, y, s.channels == 1 ? 0 : c), bits) >> 8);
                r.at(x, y)[c] = inverted ? static_cast<uint8_t>(255 - high) : high;
            }
    return r;
}

class DeepSamples : public ::testing::TestWithParam<DeepCase> {
protected:
    vrxtest::TempDir dir_;
};

TEST_P(DeepSamples, AreWrittenWithSixteenBitsExactly)
{
    const DeepCase& c = GetParam();
    const Samples samples = vrxtest::make_pattern(kWidth, kHeight, c.samples, c.bits, 3);
    TiffPage p;
    p.width = kWidth;
    p.height = kHeight;
    p.bits = c.bits;
    p.samples = c.samples;
    p.photometric = c.photometric;
    p.compression = c.compression;
    p.predictor = c.predictor;
    p.tile_width = p.tile_length = c.tile;
    p.rows_per_strip = c.tile == 0 ? 5 : 0;
    p.pixels = vrxtest::pack_samples(samples, c.bits);
    // Tile edges on whole points, where mupdf draws them without a seam.
    p.x_resolution = p.y_resolution = 72;
    p.resolution_unit = RESUNIT_INCH;
    const std::string tiff = dir_.file("deep.tif"), pdf = dir_.file("deep.pdf");
    if (c.big_endian)
        vrxtest::write_tiff_big_endian(tiff, {p});
    else
        vrxtest::write_tiff(tiff, p);

    const vrxtest::ProcessResult r = runConvert({"-o", pdf, tiff});
    ASSERT_TRUE(r.exited_with(0)) << r.describe();
    std::string report;
    EXPECT_EQ(vrxtest::qpdf_check(pdf, &report), 0) << report;
    EXPECT_EQ(file_start(pdf, 8), "%PDF-1.5");

    // Each image (the page's, or one per tile in tile order) holds the
    // samples of its part of the page exactly.
    const std::vector<vrxtest::PdfImage> images = vrxtest::pdf_images(pdf);
    ASSERT_FALSE(images.empty());
    const uint32_t tile_w = images.size() == 1 ? kWidth : c.tile, tile_h = images.size() == 1 ? kHeight : c.tile;
    const uint32_t across = (kWidth + tile_w - 1) / tile_w;
    ASSERT_EQ(images.size(), size_t(across) * ((kHeight + tile_h - 1) / tile_h));
    for (size_t k = 0; k < images.size(); ++k) {
        SCOPED_TRACE("image " + std::to_string(k));
        const uint32_t x0 = static_cast<uint32_t>(k % across) * tile_w, y0 = static_cast<uint32_t>(k / across) * tile_h;
        const uint32_t w = std::min(tile_w, kWidth - x0), h = std::min(tile_h, kHeight - y0);
        EXPECT_EQ(images[k].bpc, 16);
        EXPECT_EQ(images[k].components, c.samples);
        ASSERT_EQ(images[k].width, w);
        ASSERT_EQ(images[k].height, h);
        EXPECT_TRUE(vrxtest::pdf_stream_decoded(pdf, images[k].object) ==
                    big_endian_region(samples, c.bits, x0, y0, w, h));
    }

    const bool cmyk = c.photometric == PHOTOMETRIC_SEPARATED;
    const vrxtest::Raster expected = high_bytes(samples, c.bits, c.photometric == PHOTOMETRIC_MINISWHITE);
    const vrxtest::Raster drawn = vrxtest::render_mupdf(pdf, 1, kWidth, kHeight,
                                                        cmyk ? vrxtest::RenderColor::cmyk : vrxtest::RenderColor::rgb);
    const vrxtest::RasterDiff diff = vrxtest::compare_rasters(drawn, expected);
    EXPECT_TRUE(diff.same) << diff.report;
    // poppler, which smooths what it draws, draws the page as the same
    // page of 8-bit samples, the high bytes.
    if (!cmyk) {
        Samples high = samples;
        for (uint16_t& v : high.values)
            v = static_cast<uint16_t>(to_sixteen(v, c.bits) >> 8);
        TiffPage eight = p;
        eight.bits = 8;
        eight.compression = COMPRESSION_NONE;
        eight.predictor = 1;
        eight.pixels = vrxtest::pack_samples(high, 8);
        const std::string tiff8 = dir_.file("eight.tif"), pdf8 = dir_.file("eight.pdf");
        vrxtest::write_tiff(tiff8, eight);
        ASSERT_TRUE(runConvert({"-o", pdf8, tiff8}).exited_with(0));
        const vrxtest::RasterDiff popplers = vrxtest::compare_rasters(
            vrxtest::render_poppler(pdf, 1, kWidth, kHeight), vrxtest::render_poppler(pdf8, 1, kWidth, kHeight), 1);
        EXPECT_TRUE(popplers.same) << popplers.report;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, DeepSamples,
    ::testing::Values(
        DeepCase{"gray 16 bits", 16, 1, PHOTOMETRIC_MINISBLACK, false, 0, COMPRESSION_NONE, 1},
        DeepCase{"gray 16 bits min-is-white big-endian LZW", 16, 1, PHOTOMETRIC_MINISWHITE, true, 0, COMPRESSION_LZW,
                 1},
        DeepCase{"RGB 48 bits big-endian tiled Deflate", 16, 3, PHOTOMETRIC_RGB, true, 16, COMPRESSION_ADOBE_DEFLATE,
                 1},
        DeepCase{"RGB 48 bits Deflate with horizontal differencing", 16, 3, PHOTOMETRIC_RGB, false, 0,
                 COMPRESSION_ADOBE_DEFLATE, 2},
        DeepCase{"RGB 48 bits big-endian Deflate with horizontal differencing", 16, 3, PHOTOMETRIC_RGB, true, 0,
                 COMPRESSION_ADOBE_DEFLATE, 2},
        DeepCase{"CMYK 64 bits", 16, 4, PHOTOMETRIC_SEPARATED, false, 0, COMPRESSION_NONE, 1},
        DeepCase{"CMYK 64 bits big-endian tiled", 16, 4, PHOTOMETRIC_SEPARATED, true, 16, COMPRESSION_NONE, 1},
        DeepCase{"gray 12 bits scaled", 12, 1, PHOTOMETRIC_MINISBLACK, false, 0, COMPRESSION_NONE, 1},
        DeepCase{"gray 12 bits big-endian tiled", 12, 1, PHOTOMETRIC_MINISBLACK, true, 16, COMPRESSION_LZW, 1},
        DeepCase{"gray 14 bits scaled", 14, 1, PHOTOMETRIC_MINISBLACK, false, 0, COMPRESSION_ADOBE_DEFLATE, 1},
        DeepCase{"RGB 12 bits scaled", 12, 3, PHOTOMETRIC_RGB, true, 0, COMPRESSION_NONE, 1},
        DeepCase{"gray 10 bits rows ending inside a byte", 10, 1, PHOTOMETRIC_MINISWHITE, false, 0, COMPRESSION_NONE,
                 1}),
    CaseName());

struct RefusedCase {
    const char* why;
    uint16_t bits;
    uint16_t format;
    const char* reason;
};
CLITEST_PRINTS_AS_WHY(RefusedCase)

class RefusedSamples : public ::testing::TestWithParam<RefusedCase> {
protected:
    vrxtest::TempDir dir_;
};

TEST_P(RefusedSamples, AreNamedWithFileAndPage)
{
    const RefusedCase& c = GetParam();
    TiffPage p;
    p.width = 12;
    p.height = 5;
    p.bits = c.bits;
    p.sample_format = c.format;
    p.pixels.assign(size_t(p.width) * p.height * c.bits / 8, 0);
    if (c.format == SAMPLEFORMAT_IEEEFP && c.bits == 32)
        for (size_t k = 0; k < size_t(p.width) * p.height; ++k) {
            const float v = float(k) / float(p.width * p.height);
            std::memcpy(p.pixels.data() + 4 * k, &v, 4);
        }
    const std::string good = dir_.file("good.tif"), bad = dir_.file("bad.tif"), pdf = dir_.file("out.pdf");
    writePages(good, {20});
    vrxtest::write_tiff(bad, {p});
    const vrxtest::ProcessResult r = runConvert({"-o", pdf, good, bad});
    EXPECT_FALSE(r.exited_with(0)) << r.describe();
    EXPECT_NE(r.err.find(bad + ", page 1"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_FALSE(vrxtest::file_exists(pdf));
}

INSTANTIATE_TEST_SUITE_P(
    Pages, RefusedSamples,
    ::testing::Values(RefusedCase{"32-bit floating point", 32, SAMPLEFORMAT_IEEEFP, "floating-point samples"},
                      RefusedCase{"16-bit floating point", 16, SAMPLEFORMAT_IEEEFP, "floating-point samples"},
                      RefusedCase{"16-bit signed", 16, SAMPLEFORMAT_INT, "signed integer samples"}),
    CaseName());

}  // namespace
}  // namespace clitest
