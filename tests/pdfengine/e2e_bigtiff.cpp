// BigTIFF input (64-bit offsets, as a merged file larger than 4 GiB is
// written) converts exactly as a classic file does: stored data passes
// through byte for byte and every page looks like the TIFF.
#include "e2e_helpers.h"

namespace {

using namespace e2e;

TiffPage at_72(TiffPage p)
{
    p.x_resolution = p.y_resolution = 72;
    p.resolution_unit = RESUNIT_INCH;
    return p;
}

TEST(BigTiff, MixedPagesConvertLikeAClassicFile)
{
    TempDir dir;
    const std::string big = dir.file("big.tif"), classic = dir.file("classic.tif");
    TiffPage tiles = at_72(pattern_page(70, 48, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE));
    tiles.tile_width = tiles.tile_length = 32;
    TiffPage jpeg = at_72(pattern_page(48, 32, 8, 3, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG));
    jpeg.jpeg_rgb_input = true;
    jpeg.rows_per_strip = 16;
    TiffPage lzw = at_72(pattern_page(41, 27, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW));
    lzw.rows_per_strip = 5;
    std::vector<TiffPage> pages = {at_72(bilevel_page(203, 97, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4)), tiles,
                                   jpeg, lzw};
    for (auto& p : pages)
        p.date_time = "2025:01:02 03:04:05";
    write_bigtiff(big, pages);
    write_tiff(classic, pages);
    {
        const std::vector<uint8_t> head = read_file(big);
        ASSERT_GE(head.size(), 4u);
        ASSERT_EQ(head[2], 43) << "not a BigTIFF file";
    }

    const std::string pdf = dir.file("big.pdf");
    const Conversion conv = convert(pdf, big);
    ASSERT_EQ(conv.result, 0) << conv.errors;
    expect_pdf_structure(pdf, big);
    EXPECT_EQ(mupdf_messages(pdf), "");

    // Stored data passes through unchanged: the Group 4 strip and the
    // interior Deflate tile.
    const auto images = pdf_images(pdf);
    ASSERT_EQ(images.size(), 1u + 6u + 1u + 1u);
    EXPECT_EQ(pdf_stream_raw(pdf, images[0].object), read_raw_strip(big, 0, 0));
    EXPECT_EQ(pdf_stream_raw(pdf, images[1].object), read_raw_tile(big, 1, 0));
    for (int page = 1; page <= 4; ++page) {
        SCOPED_TRACE(page);
        expect_rendered(pdf, page, oracle_page_rgb(big, page - 1), page == 3 ? 16 : 0, page == 3 ? 2.0 : 256);
    }

    // The same pages from a classic file give the same PDF.
    const std::string classic_pdf = dir.file("classic.pdf");
    ASSERT_EQ(convert(classic_pdf, classic).result, 0);
    EXPECT_TRUE(read_file(pdf) == read_file(classic_pdf));
}

}  // namespace
