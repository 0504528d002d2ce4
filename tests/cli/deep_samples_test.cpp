// Pages of more than 8 bits per sample through voralix-convert: written
// losslessly with 16 bits per component (samples high byte first, narrower
// depths scaled exactly to the 16-bit range) in a PDF 1.5 file, whatever
// the byte order, layout and codec of the file; rendered as their high
// bytes; samples that are not unsigned integers refused, naming file and
// page.
#include <cmath>
#include <cstdlib>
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

// Builds TIFF pages from known samples, runs voralix-convert on them and compares the PDF with
// values computed here from the same samples. A DeepCase describes one page; its Samples go
// through fill_alpha if it has alpha, then into the file through pack_samples. The expectations
// come from those same Samples: big_endian_region gives the bytes an image stream must hold and
// drawn_look the pixels a renderer must show, both scaling through to_sixteen. So the samples must
// be final before the page is packed. A second, smaller suite converts a good file together with a
// refused one and checks the message and the absent output.
struct DeepCase {
    const char* why;
    uint16_t bits;
    uint16_t samples;
    uint16_t photometric;
    bool big_endian;
    uint32_t tile;  // tile width and length; 0: strips of 5 rows
    uint16_t compression;
    uint16_t predictor;
    uint16_t extra;  // the last sample's ExtraSamples value; 0xFFFF: none
};
CLITEST_PRINTS_AS_WHY(DeepCase)

constexpr uint16_t kNoExtra = 0xFFFF;

// Neither side is a multiple of 16 or of 5, so edge tiles and the last strip are partial. With
// 16-pixel tiles the page is 3 across and 2 down, the last column 5 pixels wide and the last row 7
// high; with strips of 5 rows the last one has 3.
constexpr uint32_t kWidth = 37, kHeight = 23;

// The value PDF holds for a sample of `bits` bits: round(v * 65535 / (2^bits - 1)).
uint16_t to_sixteen(uint32_t v, uint16_t bits)
{
    // For 12 bits top is 4095, so 1 becomes 16.004, rounded to 16, and 4095 becomes 65535. For 16
    // bits top is 65535 and the value is unchanged.
    const double top = double((1u << bits) - 1);
    return static_cast<uint16_t>(std::lround(v * 65535.0 / top));
}

// The length is cut to the file's size, so a file shorter than n gives a shorter string and the
// comparison fails instead of reading past the end.
std::string file_start(const std::string& path, size_t n)
{
    const std::vector<uint8_t> bytes = vrxtest::read_file(path);
    return std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(n, bytes.size())));
}

// The 16-bit samples [first, first + count) of each pixel, high byte first,
// of the region (x0, y0, w, h).
std::vector<uint8_t> big_endian_region(const Samples& s, uint16_t bits, uint16_t first, uint16_t count, uint32_t x0,
                                       uint32_t y0, uint32_t w, uint32_t h)
{
    // Bytes come row by row, then pixel by pixel, with the chosen components of a pixel side by
    // side. A scaled value of 0x1234 adds 0x12 and then 0x34. This must match the layout of the
    // decoded image stream, since the two are compared as whole vectors.
    std::vector<uint8_t> out;
    for (uint32_t y = y0; y < y0 + h; ++y)
        for (uint32_t x = x0; x < x0 + w; ++x)
            for (uint16_t c = first; c < first + count; ++c) {
                const uint16_t v = to_sixteen(s.at(x, y, c), bits);
                out.push_back(static_cast<uint8_t>(v >> 8));
                out.push_back(static_cast<uint8_t>(v & 0xFF));
            }
    return out;
}

// The page as mupdf should draw it: each sample's high byte (gray repeated
// into RGB; min-is-white inverted), and with alpha, the colour on white.
vrxtest::Raster drawn_look(const Samples& s, uint16_t bits, bool inverted, uint16_t extra)
{
    // The alpha component, if there is one, is the last, so its index equals the number of
    // colours. Gray pages get a three-channel raster because they are rendered as RGB; CMYK pages
    // keep their four channels.
    const bool alpha = extra != kNoExtra;
    const uint16_t colours = static_cast<uint16_t>(s.channels - (alpha ? 1 : 0));
    vrxtest::Raster r = vrxtest::make_raster(s.width, s.height, colours == 1 ? 3 : colours);
    for (uint32_t y = 0; y < s.height; ++y)
        for (uint32_t x = 0; x < s.width; ++x)
            for (int c = 0; c < r.channels; ++c) {
                // For gray, component 0 is read for all three channels. Reading component c there
                // would run into alpha or past the pixel's samples.
                const uint16_t stored = to_sixteen(s.at(x, y, colours == 1 ? 0 : c), bits);
                if (!alpha) {
                    // Inverting after taking the high byte gives the same result as inverting the
                    // 16-bit value first: 65535 - 0x1234 is 0xEDCB, and 255 - 0x12 is 0xED.
                    r.at(x, y)[c] = static_cast<uint8_t>(inverted ? 255 - (stored >> 8) : stored >> 8);
                    continue;
                }
                // Colour and alpha are blended as fractions of 1 and rounded to a byte only at the
                // end. With colour 0.25 and alpha 0.5, plain alpha gives 0.25 * 0.5 + 0.5 = 0.625,
                // while a colour already multiplied gives 0.25 + 0.5 = 0.75.
                const double a = to_sixteen(s.at(x, y, colours), bits) / 65535.0;
                double v = stored / 65535.0;
                // Min-is-white colours stored multiplied by alpha are
                // whiteness multiplied by it.
                if (inverted)
                    v = extra == EXTRASAMPLE_ASSOCALPHA ? a - v : 1 - v;
                // The share of white showing through is 1 - a. An associated colour already
                // carries its factor a, so multiplying again here would darken it.
                v = extra == EXTRASAMPLE_ASSOCALPHA ? v + 1 - a : v * a + 1 - a;
                r.at(x, y)[c] = static_cast<uint8_t>(std::lround(std::min(v, 1.0) * 255));
            }
    return r;
}

// Alpha of every kind along the page: transparent, opaque and between;
// colours stored multiplied by it for associated alpha.
void fill_alpha(Samples& s, uint16_t bits, uint16_t extra)
{
    // Columns 0 and 1 of every five become fully transparent and fully opaque; the other three
    // keep the pattern's own value as alpha. The samples are changed in place, so this has to run
    // before they are packed or compared.
    const uint32_t top = (1u << bits) - 1;
    const uint16_t a = static_cast<uint16_t>(s.channels - 1);
    for (uint32_t y = 0; y < s.height; ++y)
        for (uint32_t x = 0; x < s.width; ++x) {
            uint32_t alpha = s.at(x, y, a);
            if (x % 5 == 0)
                alpha = 0;
            else if (x % 5 == 1)
                alpha = top;
            s.at(x, y, a) = static_cast<uint16_t>(alpha);
            // Adding top / 2 before dividing rounds to the nearest value. At 12 bits, colour 1000
            // with alpha 2048 gives (2048000 + 2047) / 4095 = 500. Alpha 0 makes the colour 0 and
            // alpha top leaves it as it was, so no colour ends up above its alpha. The loop stops
            // before the alpha component, which must not be multiplied by itself.
            if (extra == EXTRASAMPLE_ASSOCALPHA)
                for (uint16_t c = 0; c < a; ++c)
                    s.at(x, y, c) = static_cast<uint16_t>((uint64_t(s.at(x, y, c)) * alpha + top / 2) / top);
        }
}

class DeepSamples : public ::testing::TestWithParam<DeepCase> {
protected:
    // googletest builds a new fixture object for each case, so cases do not share this directory
    // object although they use the same file names.
    vrxtest::TempDir dir_;
};

// Checks one page in stages: the file as a whole, then the stored samples image by image, then the
// look in mupdf, and for pages without CMYK or alpha the look in poppler. The stored samples are
// compared exactly; tolerances are allowed only in the rendered comparisons.
TEST_P(DeepSamples, AreWrittenWithSixteenBitsExactly)
{
    const DeepCase& c = GetParam();
    Samples samples = vrxtest::make_pattern(kWidth, kHeight, c.samples, c.bits, 3);
    const bool alpha = c.extra != kNoExtra;
    if (alpha)
        fill_alpha(samples, c.bits, c.extra);
    const uint16_t colours = static_cast<uint16_t>(c.samples - (alpha ? 1 : 0));
    TiffPage p;
    p.width = kWidth;
    p.height = kHeight;
    p.bits = c.bits;
    p.samples = c.samples;
    p.photometric = c.photometric;
    p.compression = c.compression;
    p.predictor = c.predictor;
    if (alpha)
        p.extra_samples = {c.extra};
    p.tile_width = p.tile_length = c.tile;
    // Tiles and strips exclude each other: a tile size of 0 selects strips of 5 rows, and a tiled
    // page leaves the rows per strip at 0.
    p.rows_per_strip = c.tile == 0 ? 5 : 0;
    // Packing comes after fill_alpha, so the file holds the same samples the expectations are
    // computed from.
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
    // samples of its part of the page exactly, its soft mask the alpha.
    std::vector<vrxtest::PdfImage> images, masks;
    // Soft masks are listed as images too. Taking them out lets k count the page's own images in
    // tile order, with masks[k] as the counterpart used for the size checks.
    for (const vrxtest::PdfImage& image : vrxtest::pdf_images(pdf))
        (image.type == "smask" ? masks : images).push_back(image);
    ASSERT_FALSE(images.empty());
    ASSERT_EQ(masks.size(), alpha ? images.size() : 0u);
    // One image must cover the whole page; several must be the tiles. For 16-pixel tiles, across
    // is (37 + 15) / 16 = 3 and the rows are (23 + 15) / 16 = 2, so six images are expected.
    const uint32_t tile_w = images.size() == 1 ? kWidth : c.tile, tile_h = images.size() == 1 ? kHeight : c.tile;
    const uint32_t across = (kWidth + tile_w - 1) / tile_w;
    ASSERT_EQ(images.size(), size_t(across) * ((kHeight + tile_h - 1) / tile_h));
    for (size_t k = 0; k < images.size(); ++k) {
        SCOPED_TRACE("image " + std::to_string(k));
        // Image 5 of a tiled page is column 5 % 3 = 2 and row 5 / 3 = 1, so it starts at (32, 16).
        // Its size is cut to what is left of the page, 5 by 7, as the PDF image must not contain
        // the padding of an edge tile.
        const uint32_t x0 = static_cast<uint32_t>(k % across) * tile_w, y0 = static_cast<uint32_t>(k / across) * tile_h;
        const uint32_t w = std::min(tile_w, kWidth - x0), h = std::min(tile_h, kHeight - y0);
        EXPECT_EQ(images[k].bpc, 16);
        EXPECT_EQ(images[k].components, colours);
        // The size is asserted before the streams are compared, since a wrong size would make the
        // byte comparison meaningless.
        ASSERT_EQ(images[k].width, w);
        ASSERT_EQ(images[k].height, h);
        EXPECT_TRUE(vrxtest::pdf_stream_decoded(pdf, images[k].object) ==
                    big_endian_region(samples, c.bits, 0, colours, x0, y0, w, h));
        if (alpha) {
            EXPECT_EQ(masks[k].bpc, 16);
            EXPECT_EQ(masks[k].width, w);
            const std::string image = vrxtest::pdf_object_text(pdf, images[k].object);
            // The mask is reached through the image's own /SMask reference, which proves that the
            // right alpha belongs to the right image whatever order the masks are listed in. The 7
            // skips "/SMask ", and atoi stops at the space after the object number. The assertion
            // comes first because npos must not be used as an offset.
            const size_t at = image.find("/SMask ");
            ASSERT_NE(at, std::string::npos) << image;
            const int mask = std::atoi(image.c_str() + at + 7);
            // Starting at component colours with a count of 1 selects the alpha samples alone.
            EXPECT_TRUE(vrxtest::pdf_stream_decoded(pdf, mask) ==
                        big_endian_region(samples, c.bits, colours, 1, x0, y0, w, h));
            const std::string dictionary = vrxtest::pdf_object_text(pdf, mask);
            // In PDF, /Matte in a soft mask says that the colours were already blended with a
            // matte colour. It must be there for associated alpha and absent for plain alpha, or a
            // viewer would undo a multiplication that never took place, or fail to undo one that
            // did.
            EXPECT_EQ(dictionary.find("/Matte") != std::string::npos, c.extra == EXTRASAMPLE_ASSOCALPHA) << dictionary;
        }
    }

    const bool cmyk = c.photometric == PHOTOMETRIC_SEPARATED;
    const vrxtest::Raster expected = drawn_look(samples, c.bits, c.photometric == PHOTOMETRIC_MINISWHITE, c.extra);
    // CMYK is rendered in its own colour space, so its four inks are compared directly and no
    // conversion to RGB enters the result.
    const vrxtest::Raster drawn = vrxtest::render_mupdf(pdf, 1, kWidth, kHeight,
                                                        cmyk ? vrxtest::RenderColor::cmyk : vrxtest::RenderColor::rgb);
    // mupdf blends the high bytes of colour and alpha: a step off at most.
    const vrxtest::RasterDiff diff = vrxtest::compare_rasters(drawn, expected, alpha ? 2 : 0);
    EXPECT_TRUE(diff.same) << diff.report;
    // poppler, which smooths what it draws, draws the page as the same
    // page of 8-bit samples, the high bytes.
    if (!cmyk && !alpha) {
        Samples high = samples;
        // Each value is scaled to 16 bits before its high byte is taken, so narrower depths work
        // too: the 12-bit value 4095 becomes 65535 and then 255.
        for (uint16_t& v : high.values)
            v = static_cast<uint16_t>(to_sixteen(v, c.bits) >> 8);
        TiffPage eight = p;
        // The copy keeps the size, photometric, tiling and resolution of the deep page, so only
        // the depth and the coding differ. Compression and predictor are reset because the codec
        // is not what this comparison tests.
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

// The widths of 10, 12 and 14 bits also test row padding: 37 samples of 10 bits are 370 bits, so a
// row ends 2 bits into its 47th byte and the next starts on a new byte. Predictor 2 is TIFF's
// horizontal differencing, and is paired with both byte orders because the differences are taken
// between 16-bit samples, not bytes.
INSTANTIATE_TEST_SUITE_P(
    Pages, DeepSamples,
    ::testing::Values(
        DeepCase{"gray 16 bits", 16, 1, PHOTOMETRIC_MINISBLACK, false, 0, COMPRESSION_NONE, 1, kNoExtra},
        DeepCase{"gray 16 bits min-is-white big-endian LZW", 16, 1, PHOTOMETRIC_MINISWHITE, true, 0, COMPRESSION_LZW,
                 1, kNoExtra},
        DeepCase{"RGB 48 bits big-endian tiled Deflate", 16, 3, PHOTOMETRIC_RGB, true, 16, COMPRESSION_ADOBE_DEFLATE,
                 1, kNoExtra},
        DeepCase{"RGB 48 bits Deflate with horizontal differencing", 16, 3, PHOTOMETRIC_RGB, false, 0,
                 COMPRESSION_ADOBE_DEFLATE, 2, kNoExtra},
        DeepCase{"RGB 48 bits big-endian Deflate with horizontal differencing", 16, 3, PHOTOMETRIC_RGB, true, 0,
                 COMPRESSION_ADOBE_DEFLATE, 2, kNoExtra},
        DeepCase{"CMYK 64 bits", 16, 4, PHOTOMETRIC_SEPARATED, false, 0, COMPRESSION_NONE, 1, kNoExtra},
        DeepCase{"CMYK 64 bits big-endian tiled", 16, 4, PHOTOMETRIC_SEPARATED, true, 16, COMPRESSION_NONE, 1, kNoExtra},
        DeepCase{"gray 12 bits scaled", 12, 1, PHOTOMETRIC_MINISBLACK, false, 0, COMPRESSION_NONE, 1, kNoExtra},
        DeepCase{"gray 12 bits big-endian tiled", 12, 1, PHOTOMETRIC_MINISBLACK, true, 16, COMPRESSION_LZW, 1, kNoExtra},
        DeepCase{"gray 14 bits scaled", 14, 1, PHOTOMETRIC_MINISBLACK, false, 0, COMPRESSION_ADOBE_DEFLATE, 1, kNoExtra},
        DeepCase{"RGB 12 bits scaled", 12, 3, PHOTOMETRIC_RGB, true, 0, COMPRESSION_NONE, 1, kNoExtra},
        DeepCase{"gray 16 bits with alpha", 16, 2, PHOTOMETRIC_MINISBLACK, false, 0, COMPRESSION_NONE, 1,
                 EXTRASAMPLE_UNASSALPHA},
        DeepCase{"RGB 48 bits with alpha big-endian tiled", 16, 4, PHOTOMETRIC_RGB, true, 16, COMPRESSION_ADOBE_DEFLATE,
                 1, EXTRASAMPLE_UNASSALPHA},
        DeepCase{"RGB 48 bits with associated alpha", 16, 4, PHOTOMETRIC_RGB, false, 0, COMPRESSION_LZW, 1,
                 EXTRASAMPLE_ASSOCALPHA},
        DeepCase{"gray 16 bits min-is-white with associated alpha", 16, 2, PHOTOMETRIC_MINISWHITE, false, 0,
                 COMPRESSION_NONE, 1, EXTRASAMPLE_ASSOCALPHA},
        DeepCase{"gray 12 bits with alpha", 12, 2, PHOTOMETRIC_MINISBLACK, true, 0, COMPRESSION_NONE, 1,
                 EXTRASAMPLE_UNASSALPHA},
        DeepCase{"gray 10 bits rows ending inside a byte", 10, 1, PHOTOMETRIC_MINISWHITE, false, 0, COMPRESSION_NONE,
                 1, kNoExtra}),
    CaseName());

// One sample format that must be refused; reason is a part of the message, matched anywhere in
// standard error.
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

// The good file comes first, so the refusal happens with a usable page already given. The message
// must still count pages within the bad file, hence page 1, and the good page alone must not leave
// a PDF behind.
TEST_P(RefusedSamples, AreNamedWithFileAndPage)
{
    const RefusedCase& c = GetParam();
    TiffPage p;
    p.width = 12;
    p.height = 5;
    p.bits = c.bits;
    p.sample_format = c.format;
    // With one sample per pixel this is 12 * 5 * bits / 8 bytes: 240 for 32 bits and 120 for 16.
    // The zeros are valid in every format tested, so only the sample format can be the cause of
    // the refusal.
    p.pixels.assign(size_t(p.width) * p.height * c.bits / 8, 0);
    if (c.format == SAMPLEFORMAT_IEEEFP && c.bits == 32)
        for (size_t k = 0; k < size_t(p.width) * p.height; ++k) {
            // The values run from 0 to 59/60, an ordinary picture in floating point. They are
            // copied with memcpy because the pixel buffer holds bytes, not floats.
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
