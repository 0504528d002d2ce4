// Inputs of kinds that once were refused: subsampled YCbCr in tiles (not
// JPEG), which the RGBA reader converts as one image, and palette pages
// without a colour map, which are gray at any bit depth with a warning; the
// check agrees with the conversion on them.
#include "e2e_helpers.h"
#include "tiff_patch.h"

namespace {

using namespace e2e;

// A 4:2:0 YCbCr page of the given size in 16 x 16 tiles, every tile with
// its own bytes: luma in a block's first four bytes, chroma near the middle.
void write_ycbcr_tiles(const std::string& path, uint32_t width, uint32_t length, uint16_t compression)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, length);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    TIFFSetField(t, TIFFTAG_YCBCRSUBSAMPLING, 2, 2);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
    const tmsize_t size = TIFFTileSize(t);
    std::vector<uint8_t> data(static_cast<size_t>(size));
    bool written = true;
    for (uint32_t i = 0; i < TIFFNumberOfTiles(t); ++i) {
        for (size_t k = 0; k < data.size(); ++k)
            data[k] = static_cast<uint8_t>(k % 6 < 4 ? 40 + (k * 3 + i * 29) % 170 : 100 + (k + i * 7) % 56);
        written = written && TIFFWriteEncodedTile(t, i, data.data(), size) == size;
    }
    TIFFClose(t);
    ASSERT_TRUE(written);
}

struct YCbCrCase {
    const char* name;
    uint32_t width, length;
    uint16_t compression;
    uint16_t orientation;
};

void PrintTo(const YCbCrCase& c, std::ostream* os) { *os << c.name; }

const YCbCrCase ycbcr_cases[] = {
    {"uncompressed", 32, 32, COMPRESSION_NONE, 0},
    {"uncompressed_partial_edge_tiles", 40, 26, COMPRESSION_NONE, 0},
    {"lzw", 48, 32, COMPRESSION_LZW, 0},
    {"deflate_turned", 40, 26, COMPRESSION_ADOBE_DEFLATE, 6},
};

class SubsampledYCbCrTiles : public ::testing::TestWithParam<YCbCrCase> {};

TEST_P(SubsampledYCbCrTiles, ConvertAsOneImageLikeTheRgbaReader)
{
    const YCbCrCase& c = GetParam();
    TempDir dir;
    const std::string tiff = dir.file("in.tif"), pdf = dir.file("out.pdf");
    write_ycbcr_tiles(tiff, c.width, c.length, c.compression);
    if (c.orientation != 0) {
        TIFF* t = TIFFOpen(tiff.c_str(), "r+");
        ASSERT_NE(t, nullptr);
        TIFFSetField(t, TIFFTAG_ORIENTATION, c.orientation);
        TIFFRewriteDirectory(t);
        TIFFClose(t);
    }
    {
        TiffMessageCapture capture;
        EXPECT_EQ(vrx_check_tiff(tiff.c_str(), nullptr), 0) << capture.all_errors();
    }
    const Conversion conv = convert(pdf, tiff);
    ASSERT_EQ(conv.result, 0) << conv.errors;
    expect_pdf_structure(pdf, tiff);
    EXPECT_EQ(mupdf_messages(pdf), "");
    // One image, losslessly the RGBA reader's pixels.
    EXPECT_EQ(pdf_images(pdf).size(), 1u);
    expect_rendered(pdf, 1, oracle_page_rgb(tiff, 0));
}

INSTANTIATE_TEST_SUITE_P(Pages, SubsampledYCbCrTiles, ::testing::ValuesIn(ycbcr_cases),
                         [](const auto& info) { return std::string(info.param.name); });

class PaletteWithoutMap : public ::testing::TestWithParam<uint16_t> {};

TEST_P(PaletteWithoutMap, IsGrayWithAWarningNamingThePage)
{
    const uint16_t bits = GetParam();
    TempDir dir;
    const std::string gray = dir.file("gray.tif"), tiff = dir.file("in.tif");
    const std::string gray_pdf = dir.file("gray.pdf"), pdf = dir.file("out.pdf");
    // The same samples marked gray, and marked palette without a map.
    write_tiff(gray, pattern_page(24, 10, bits, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW));
    write_file(tiff, read_file(gray));
    patch_first_ifd_value(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);

    {
        TiffMessageCapture capture;
        EXPECT_EQ(vrx_check_tiff(tiff.c_str(), nullptr), 0) << capture.all_errors();
    }
    const Conversion conv = convert(pdf, tiff);
    ASSERT_EQ(conv.result, 0) << conv.errors;
    bool warned = false;
    for (const TiffMessage& w : conv.warnings)
        warned = warned || contains(w.text, "Palettized image " + tiff + ", page 1 has no color map, assuming gray");
    EXPECT_TRUE(warned);
    expect_pdf_structure(pdf, tiff);
    ASSERT_EQ(convert(gray_pdf, gray).result, 0);
    const Raster expected = oracle_page_rgb(gray, 0);
    expect_rendered(gray_pdf, 1, expected);
    expect_rendered(pdf, 1, expected);
}

INSTANTIATE_TEST_SUITE_P(BitDepths, PaletteWithoutMap, ::testing::Values(1, 2, 4, 8),
                         [](const auto& info) { return "bits_" + std::to_string(info.param); });

// A palette page with its map stays a palette page.
TEST(PaletteWithMap, KeepsItsColours)
{
    TempDir dir;
    const std::string tiff = dir.file("in.tif"), pdf = dir.file("out.pdf");
    write_tiff(tiff, palette_page(24, 10, 4));
    const Conversion conv = convert(pdf, tiff);
    ASSERT_EQ(conv.result, 0) << conv.errors;
    for (const TiffMessage& w : conv.warnings)
        EXPECT_FALSE(contains(w.text, "no color map")) << w.text;
    expect_rendered(pdf, 1, oracle_page_rgb(tiff, 0));
}

}  // namespace
