// The picture a page is recognised from, for black-and-white pages, which
// are read bit by bit rather than through libtiff's colour conversion: the
// same picture as the colour conversion gives for the same page stored as
// 8-bit gray, in every polarity, bit order, storage, width, orientation and
// resolution; marked black and white; damage refused; and the one-bit form
// the recogniser is handed.

#include <memory>

#include <gtest/gtest.h>

#include "page_picture.h"
#include "patterns.h"
#include "temp_dir.h"
#include "tiff_fixture.h"
#include "tiff_messages.h"
#include "tiff_patch.h"

namespace {

using namespace vrxtest;

struct tiff_close {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};

bool read_picture(const std::string& path, uint16_t orientation, double x_dpi, double y_dpi, vrx_gray_page& page,
                  std::string& error)
{
    std::unique_ptr<TIFF, tiff_close> tif(TIFFOpen(path.c_str(), "r"));
    if (!tif) {
        error = "cannot open " + path;
        return false;
    }
    return vrx_page_picture(tif.get(), orientation, x_dpi, y_dpi, page, error);
}

struct BilevelCase {
    const char* name;
    uint16_t compression;
    uint16_t photometric;
    uint16_t fill_order;       // 0: no tag
    uint32_t width;
    uint32_t rows_per_strip;   // 0: one strip
    uint16_t orientation;
    float x_dpi, y_dpi;
};

void PrintTo(const BilevelCase& c, std::ostream* os)
{
    *os << c.name;
}

class BilevelPicture : public ::testing::TestWithParam<BilevelCase> {};

TEST_P(BilevelPicture, IsTheGrayPagesPictureInBlackAndWhite)
{
    const BilevelCase& c = GetParam();
    TempDir dir;
    const uint32_t height = 41;
    const Samples ink = make_text_bilevel(c.width, height, 3);  // 1 = ink

    // The page at one bit, as the case stores it.
    Samples stored = ink;
    if (c.photometric == PHOTOMETRIC_MINISBLACK)
        for (uint16_t& v : stored.values)
            v = static_cast<uint16_t>(1 - v);
    TiffPage bilevel;
    bilevel.width = c.width;
    bilevel.height = height;
    bilevel.bits = 1;
    bilevel.photometric = c.photometric;
    bilevel.compression = c.compression;
    bilevel.fill_order = c.fill_order;
    bilevel.rows_per_strip = c.rows_per_strip;
    bilevel.pixels = pack_samples(stored, 1);
    write_tiff(dir.file("bilevel.tif"), bilevel);

    // The same page as 8-bit gray, read through the colour conversion.
    Samples gray = ink;
    for (uint16_t& v : gray.values)
        v = v != 0 ? 0 : 255;
    TiffPage twin;
    twin.width = c.width;
    twin.height = height;
    twin.pixels = pack_samples(gray, 8);
    write_tiff(dir.file("gray.tif"), twin);

    TiffMessageCapture capture;
    vrx_gray_page picture, expected;
    std::string error;
    ASSERT_TRUE(read_picture(dir.file("bilevel.tif"), c.orientation, c.x_dpi, c.y_dpi, picture, error)) << error;
    ASSERT_TRUE(read_picture(dir.file("gray.tif"), c.orientation, c.x_dpi, c.y_dpi, expected, error)) << error;
    EXPECT_TRUE(picture.bilevel);
    EXPECT_FALSE(expected.bilevel);
    EXPECT_EQ(picture.width, expected.width);
    EXPECT_EQ(picture.height, expected.height);
    EXPECT_EQ(picture.resolution, expected.resolution);
    ASSERT_EQ(picture.pixels.size(), expected.pixels.size());
    size_t differ = 0;
    for (size_t k = 0; k < picture.pixels.size(); ++k)
        differ += picture.pixels[k] != expected.pixels[k];
    EXPECT_EQ(differ, 0u) << "pixels differ";
    EXPECT_TRUE(capture.errors().empty()) << capture.all_errors();

    // Upright at square pixels the picture is the page itself.
    if (c.orientation == 1 && c.x_dpi == c.y_dpi) {
        ASSERT_EQ(picture.pixels.size(), gray.values.size());
        for (size_t k = 0; k < gray.values.size(); ++k)
            ASSERT_EQ(picture.pixels[k], gray.values[k]) << "pixel " << k % c.width << "," << k / c.width;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, BilevelPicture,
    ::testing::Values(
        BilevelCase{"G4_min_is_white", COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 0, 200, 0, 1, 300, 300},
        BilevelCase{"G4_min_is_black", COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISBLACK, 0, 200, 0, 1, 300, 300},
        BilevelCase{"G4_low_bit_first", COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 2, 200, 0, 1, 300, 300},
        BilevelCase{"G3_strips_odd_width", COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISWHITE, 0, 203, 7, 1, 300, 300},
        BilevelCase{"uncompressed_odd_width", COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK, 0, 37, 5, 1, 300, 300},
        BilevelCase{"uncompressed_low_bit_first", COMPRESSION_NONE, PHOTOMETRIC_MINISWHITE, 2, 37, 0, 1, 300, 300},
        BilevelCase{"PackBits_turned_right", COMPRESSION_PACKBITS, PHOTOMETRIC_MINISWHITE, 0, 45, 9, 6, 300, 300},
        BilevelCase{"G4_mirrored_transposed", COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 0, 201, 0, 5, 300, 300},
        BilevelCase{"G4_fax_resolution", COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 0, 203, 0, 1, 204, 98},
        BilevelCase{"G4_fax_resolution_turned", COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 0, 203, 0, 8, 204,
                    98}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BilevelPicture, DataThatCannotBeReadIsRefused)
{
    TempDir dir;
    const std::string path = dir.file("lost.tif");
    TiffPage page;
    page.width = 64;
    page.height = 32;
    page.bits = 1;
    page.photometric = PHOTOMETRIC_MINISWHITE;
    page.compression = COMPRESSION_CCITTFAX4;
    page.pixels = pack_samples(make_text_bilevel(64, 32, 5), 1);
    write_tiff(path, page);
    // The strip's data lies beyond the end of the file.
    patch_first_ifd_value(path, TIFFTAG_STRIPOFFSETS, 1u << 30);
    TiffMessageCapture capture;
    vrx_gray_page picture;
    std::string error;
    EXPECT_FALSE(read_picture(path, 1, 300, 300, picture, error));
    EXPECT_EQ(error, "the page's image data cannot be decoded");
}

// One bit a pixel for the recogniser: 1 is white, the first pixel in the
// high bit, rows padded to whole bytes.
TEST(BilevelPicture, RowsForTheRecogniser)
{
    vrx_gray_page page;
    page.width = 10;
    page.height = 2;
    page.bilevel = true;
    // Row 0: white, black, then white to the end; row 1: black but the last.
    page.pixels = {255, 0, 255, 255, 255, 255, 255, 255, 255, 255,  //
                   0,   0, 0,   0,   0,   0,   0,   0,   0,   255};
    const std::vector<uint8_t> rows = vrx_bilevel_rows(page);
    EXPECT_EQ(rows, (std::vector<uint8_t>{0xBF, 0xC0, 0x00, 0x40}));
}


// Pages beyond the size recognition reads as it is: read from a picture
// reduced by a whole factor, every pixel the average of its square of
// stored pixels, at the reduced resolution; pages within it as they are.
struct ReducedCase {
    const char* name;
    uint32_t width, height;
    uint16_t bits;  // 1: Group 4, 8: gray
    float dpi;
    uint16_t orientation;
    uint32_t picture_width, picture_height, resolution;
    bool bilevel;
    // A pixel of the picture over the ink and its expected value.
    uint32_t probe_x, probe_y;
    uint8_t probe;
};

void PrintTo(const ReducedCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReducedPicture : public ::testing::TestWithParam<ReducedCase> {};

// White but a block of ink, stored columns 200 to 202, rows 100 to 103
// (what of it the page holds).
TiffPage page_with_ink(uint32_t width, uint32_t height, uint16_t bits, float dpi)
{
    TiffPage p;
    p.width = width;
    p.height = height;
    p.bits = bits;
    p.x_resolution = p.y_resolution = dpi;
    p.resolution_unit = RESUNIT_INCH;
    auto ink = [](uint32_t x, uint32_t y) { return x >= 200 && x < 203 && y >= 100 && y < 104; };
    if (bits == 1) {
        p.photometric = PHOTOMETRIC_MINISWHITE;
        p.compression = COMPRESSION_CCITTFAX4;
        const size_t row = (size_t(width) + 7) / 8;
        p.pixels.assign(row * height, 0);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                if (ink(x, y))
                    p.pixels[y * row + x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
    } else {
        p.compression = COMPRESSION_LZW;
        p.pixels.assign(size_t(width) * height, 255);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                if (ink(x, y))
                    p.pixels[size_t(y) * width + x] = 0;
    }
    return p;
}

TEST_P(ReducedPicture, IsTheAverageOfItsSquares)
{
    const ReducedCase& c = GetParam();
    TempDir dir;
    write_tiff(dir.file("page.tif"), page_with_ink(c.width, c.height, c.bits, c.dpi));
    vrx_gray_page picture;
    std::string error;
    ASSERT_TRUE(read_picture(dir.file("page.tif"), c.orientation, c.dpi, c.dpi, picture, error)) << error;
    EXPECT_EQ(picture.width, c.picture_width);
    EXPECT_EQ(picture.height, c.picture_height);
    EXPECT_EQ(picture.resolution, c.resolution);
    EXPECT_EQ(picture.bilevel, c.bilevel);
    ASSERT_EQ(picture.pixels.size(), size_t(picture.width) * picture.height);
    EXPECT_EQ(picture.pixels[size_t(c.probe_y) * picture.width + c.probe_x], c.probe);
    // The ink is all there is.
    size_t inked = 0;
    for (const uint8_t v : picture.pixels)
        inked += v != 255;
    const uint32_t factor = c.width / (c.orientation > 4 ? c.picture_height : c.picture_width);
    EXPECT_LE(inked, size_t(3 / factor + 2) * (4 / factor + 2));
    EXPECT_GT(inked, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, ReducedPicture,
    ::testing::Values(
        // 64 million pixels: within the limit, black and white as stored.
        ReducedCase{"within_the_limit", 8000, 8000, 1, 300, 1, 8000, 8000, 300, true, 202, 103, 0},
        // 72 million: halved; the square at columns 202-203 has half ink.
        ReducedCase{"beyond_the_limit", 9000, 8000, 1, 300, 1, 4500, 4000, 150, false, 101, 50, 128},
        ReducedCase{"beyond_the_limit_odd_size", 9001, 8001, 1, 300, 1, 4501, 4001, 150, false, 100, 51, 0},
        // Turned a quarter right: stored row 100 is displayed column
        // 7999 - 100, so picture column 3949, row 101 / 2 = 50 half inked.
        ReducedCase{"beyond_the_limit_turned", 9000, 8000, 1, 300, 6, 4000, 4500, 150, false, 3949, 101, 128},
        // Reduced anyway, no finer than 600 ppi: by 4, 12 of 16 inked.
        ReducedCase{"fine_resolution", 9000, 8000, 1, 2400, 1, 2250, 2000, 600, false, 50, 25, 64},
        // A side longer than the recogniser takes, in gray.
        ReducedCase{"long_side_in_gray", 40000, 120, 8, 300, 1, 20000, 60, 150, false, 101, 51, 128}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReducedPicture, PageBeyondAnyReductionIsRefused)
{
    TempDir dir;
    write_tiff(dir.file("page.tif"), page_with_ink(300000, 8, 1, 300));
    vrx_gray_page picture;
    std::string error;
    EXPECT_FALSE(read_picture(dir.file("page.tif"), 1, 300, 300, picture, error));
    EXPECT_EQ(error, "the page is too large to recognise its text");
}

}  // namespace
