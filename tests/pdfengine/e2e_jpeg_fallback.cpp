// JPEG pages whose strips cannot be joined into one stream are decoded and
// written losslessly instead of being refused.
#include <tiffio.h>

#include "e2e_helpers.h"

namespace e2e {
namespace {

// An RGB JPEG page whose strips carry tables of their own. With `change`,
// every strip has its own quality and its own optimised Huffman tables (what
// libtiff writes without shared tables); otherwise the shared field holds
// the Huffman tables and every strip repeats the same quantisation tables.
void write_tables_per_strip(const std::string& path, uint32_t width, uint32_t height, uint32_t rows_per_strip,
                            bool change)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    ASSERT_TRUE(TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width));
    ASSERT_TRUE(TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height));
    ASSERT_TRUE(TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8));
    ASSERT_TRUE(TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3));
    ASSERT_TRUE(TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB));
    ASSERT_TRUE(TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG));
    ASSERT_TRUE(TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG));
    ASSERT_TRUE(TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows_per_strip));
    ASSERT_TRUE(TIFFSetField(tif, TIFFTAG_JPEGTABLESMODE, change ? 0 : JPEGTABLESMODE_HUFF));
    const Samples s = make_pattern(width, height, 3, 8, 7);
    const std::vector<uint8_t> pixels = pack_samples(s, 8);
    const uint32_t strips = (height + rows_per_strip - 1) / rows_per_strip;
    for (uint32_t k = 0; k < strips; ++k) {
        ASSERT_TRUE(TIFFSetField(tif, TIFFTAG_JPEGQUALITY, change ? static_cast<int>(50 + 20 * (k % 3)) : 75));
        const uint32_t rows = std::min(rows_per_strip, height - k * rows_per_strip);
        const size_t row_bytes = size_t(width) * 3;
        ASSERT_NE(TIFFWriteEncodedStrip(tif, k, const_cast<uint8_t*>(pixels.data()) + k * rows_per_strip * row_bytes,
                                        static_cast<tmsize_t>(rows * row_bytes)),
                  -1);
    }
    TIFFClose(tif);
}

TEST(JpegFallback, StripsWithChangingTablesAreReencodedLosslessly)
{
    TempDir dir;
    const std::string tiff = dir.file("in.tif"), pdf = dir.file("out.pdf");
    ASSERT_NO_FATAL_FAILURE(write_tables_per_strip(tiff, 64, 48, 16, true));

    const Conversion c = convert(pdf, tiff);
    ASSERT_EQ(c.result, 0) << c.errors;
    expect_pdf_structure(pdf, tiff);
    const auto images = pdf_images(pdf);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].encoding, "image") << "not passed through as one JPEG stream";
    // Decoded by libtiff and written losslessly: the page equals libtiff's
    // own pixels exactly.
    expect_rendered(pdf, 1, oracle_page_rgb(tiff, 0));
}

TEST(JpegFallback, StripsWithRepeatedTablesStillPassThrough)
{
    // Tables repeated unchanged in every strip are dropped after the first.
    TempDir dir;
    const std::string tiff = dir.file("in.tif"), pdf = dir.file("out.pdf");
    ASSERT_NO_FATAL_FAILURE(write_tables_per_strip(tiff, 64, 48, 16, false));

    const Conversion c = convert(pdf, tiff);
    ASSERT_EQ(c.result, 0) << c.errors;
    const auto images = pdf_images(pdf);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].encoding, "jpeg");
    // The joined stream decodes like libtiff's strips (JPEG: within a few
    // levels where the strips meet).
    expect_rendered(pdf, 1, oracle_page_rgb(tiff, 0), 16);
}

}  // namespace
}  // namespace e2e
