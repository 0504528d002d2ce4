// Merge then convert: a mixed list becomes a PDF whose pages are the inputs'
// pages in list order, with Group 4 and JPEG data carried unchanged.
#include <algorithm>

#include "merge_helpers.h"
#include "merge_private.h"
#include "patterns.h"
#include "pdf_check.h"
#include "pdfengine.h"
#include "tiff_messages.h"
#include "tiff_oracle.h"

namespace mergetest {
namespace {

using vrxtest::TiffPage;

struct SourcePage {
    std::string path;
    unsigned directory;
    bool lossless;
};

class MergeThenConvert : public MergeTest {
protected:
    // Merges the inputs, converts the result and checks every PDF page
    // against its source page, in order.
    void convert_and_check(const std::vector<std::string>& inputs, const std::vector<SourcePage>& pages)
    {
        merged = file("out.pdf_");
        pdf = file("out.pdf");
        EXPECT_EQ(merge_files(merged, inputs), std::vector<int>(inputs.size(), 0));
        vrxtest::TiffMessageCapture messages;
        ASSERT_EQ(_tiff_pdf(pdf.c_str(), merged.c_str()), 0) << messages.all_errors();
        std::string report;
        EXPECT_EQ(vrxtest::qpdf_check(pdf, &report), 0) << report;
        ASSERT_EQ(vrxtest::pdf_page_count(pdf), static_cast<int>(pages.size()));
        for (size_t k = 0; k < pages.size(); ++k) {
            SCOPED_TRACE("PDF page " + std::to_string(k + 1) + " from " + pages[k].path + " directory " +
                         std::to_string(pages[k].directory));
            const vrxtest::Raster expected = vrxtest::oracle_page_rgb(pages[k].path, pages[k].directory);
            const vrxtest::Raster shown =
                vrxtest::render_mupdf(pdf, static_cast<int>(k + 1), expected.width, expected.height);
            if (pages[k].lossless) {
                const vrxtest::RasterDiff d = vrxtest::compare_rasters(shown, expected);
                EXPECT_TRUE(d.same) << d.report;
            } else {
                EXPECT_LT(vrxtest::mean_abs_difference(shown, expected), 3.0);
            }
        }
    }
    std::string merged, pdf;
};

TiffPage palette_page(uint32_t seed)
{
    TiffPage p;
    p.width = 37;
    p.height = 23;
    p.bits = 8;
    p.photometric = PHOTOMETRIC_PALETTE;
    p.colormap_red = vrxtest::make_colormap_channel(8, 0);
    p.colormap_green = vrxtest::make_colormap_channel(8, 1);
    p.colormap_blue = vrxtest::make_colormap_channel(8, 2);
    p.pixels = vrxtest::pack_samples(vrxtest::make_pattern(37, 23, 1, 8, seed), 8);
    return p;
}

TiffPage ycbcr_jpeg(uint32_t width, uint32_t height, uint32_t seed)
{
    TiffPage p = rgb_page(width, height, seed, COMPRESSION_JPEG);
    p.photometric = PHOTOMETRIC_YCBCR;
    p.jpeg_rgb_input = true;
    return p;
}

// Tiled pages stay tiled in the merged file. At 72 pixels per inch every
// tile edge lies on a whole point; elsewhere mupdf's own rounding of image
// positions moves a tile by a pixel and the exact comparison would fail.
TiffPage at_72_dpi(TiffPage p)
{
    p.x_resolution = p.y_resolution = 72.0f;
    p.resolution_unit = RESUNIT_INCH;
    return p;
}

TEST_F(MergeThenConvert, MixedListGivesThePagesInListOrder)
{
    // Tagged and untagged inputs, a reduced-resolution directory, orientation,
    // stripped and tiled pages of several kinds.
    TiffPage g4 = bilevel_page(200, 120, 1, COMPRESSION_CCITTFAX4);
    g4.page_number = std::make_pair(uint16_t{4}, uint16_t{5});
    TiffPage lzw = rgb_page(60, 40, 2, COMPRESSION_LZW);
    lzw.predictor = 2;
    lzw.rows_per_strip = 9;
    TiffPage thumb = rgb_page(15, 10, 3);
    thumb.subfile_type = FILETYPE_REDUCEDIMAGE;
    TiffPage turned = gray_page(30, 50, 4, COMPRESSION_ADOBE_DEFLATE);
    turned.orientation = ORIENTATION_LEFTBOT;
    TiffPage tagged_first = gray_page(44, 20, 5, COMPRESSION_PACKBITS);
    tagged_first.page_number = std::make_pair(uint16_t{0}, uint16_t{2});
    TiffPage tiled = at_72_dpi(rgb_page(70, 50, 6, COMPRESSION_ADOBE_DEFLATE));
    tiled.tile_width = tiled.tile_length = 32;

    const std::string a = fixture("a.tif", {g4});
    const std::string b = fixture("b.tif", {lzw, thumb, turned});
    const std::string c = fixture("c.tif", {palette_page(7), tagged_first});
    const std::string d = fixture("d.tif", {ycbcr_jpeg(64, 48, 8), tiled});
    convert_and_check({a, b, c, d}, {{a, 0, true},
                                     {b, 0, true},
                                     {b, 2, true},
                                     {c, 0, true},
                                     {c, 1, true},
                                     {d, 0, false},
                                     {d, 1, true}});
}

TEST_F(MergeThenConvert, TiledRunKeepsListOrder)
{
    TiffPage tiled = gray_page(64, 64, 1);
    tiled.tile_width = tiled.tile_length = 32;
    const std::string a = fixture("a.tif", {tiled});
    const std::string b = fixture("b.tif", {rgb_page(40, 30, 2, COMPRESSION_LZW), gray_page(20, 20, 3)});
    convert_and_check({a, b}, {{a, 0, true}, {b, 0, true}, {b, 1, true}});
}

// Finds needle in haystack.
bool contains(const std::vector<uint8_t>& haystack, const std::vector<uint8_t>& needle)
{
    return !needle.empty() &&
           std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

TEST_F(MergeThenConvert, GroupFourAndJpegDataReachThePdfUnchanged)
{
    const std::string a = fixture("a.tif", {bilevel_page(2480 / 4, 3508 / 4, 1, COMPRESSION_CCITTFAX4)});
    const std::string b = fixture("b.tif", {ycbcr_jpeg(96, 64, 2)});
    convert_and_check({a, b}, {{a, 0, true}, {b, 0, false}});

    const std::vector<vrxtest::PdfImage> images = vrxtest::pdf_images(pdf);
    ASSERT_EQ(images.size(), 2u);
    ASSERT_EQ(images[0].encoding, "ccitt");
    EXPECT_EQ(vrxtest::pdf_stream_raw(pdf, images[0].object), vrxtest::read_raw_strip(a, 0, 0));

    // The JPEG stream in the PDF carries the input's entropy-coded data from
    // its start-of-scan marker on, not data encoded again.
    ASSERT_EQ(images[1].encoding, "jpeg");
    const std::vector<uint8_t> strip = vrxtest::read_raw_strip(b, 0, 0);
    const uint8_t sos[] = {0xFF, 0xDA};
    const auto scan = std::search(strip.begin(), strip.end(), std::begin(sos), std::end(sos));
    ASSERT_NE(scan, strip.end());
    EXPECT_TRUE(contains(vrxtest::pdf_stream_raw(pdf, images[1].object), std::vector<uint8_t>(scan, strip.end())));
}

// A mixed list in both orders: every page keeps its own layout through the
// merge, so the engine passes its stored data into the PDF as it would from
// the input itself: the Group 4 strip and every Deflate tile byte for byte,
// every JPEG tile's entropy-coded data; LZW is written again losslessly.
enum class Kind { group4, deflate_tiles, jpeg_tiles, lzw };

struct ListedPage {
    Kind kind;
    TiffPage page;
};

std::vector<ListedPage> mixed_list()
{
    TiffPage g4 = at_72_dpi(bilevel_page(400, 300, 11, COMPRESSION_CCITTFAX4));
    // Whole tiles only: the engine writes edge tiles again.
    TiffPage deflate = at_72_dpi(rgb_page(128, 96, 12, COMPRESSION_ADOBE_DEFLATE));
    deflate.tile_width = deflate.tile_length = 32;
    TiffPage jpeg = at_72_dpi(ycbcr_jpeg(96, 64, 13));
    jpeg.tile_width = jpeg.tile_length = 32;
    TiffPage lzw = at_72_dpi(gray_page(70, 50, 14, COMPRESSION_LZW));
    lzw.rows_per_strip = 16;
    return {{Kind::group4, g4}, {Kind::deflate_tiles, deflate}, {Kind::jpeg_tiles, jpeg}, {Kind::lzw, lzw}};
}

// The bytes of a JPEG tile from its start-of-scan marker on.
std::vector<uint8_t> from_start_of_scan(const std::vector<uint8_t>& tile)
{
    const uint8_t sos[] = {0xFF, 0xDA};
    const auto scan = std::search(tile.begin(), tile.end(), std::begin(sos), std::end(sos));
    return std::vector<uint8_t>(scan, tile.end());
}

class MixedListPassThrough : public MergeThenConvert, public ::testing::WithParamInterface<bool> {};

TEST_P(MixedListPassThrough, StoredStripsAndTilesReachThePdfUnchanged)
{
    std::vector<ListedPage> list = mixed_list();
    if (GetParam())
        std::reverse(list.begin(), list.end());
    std::vector<std::string> inputs;
    std::vector<SourcePage> pages;
    for (size_t k = 0; k < list.size(); ++k) {
        inputs.push_back(fixture("in" + std::to_string(k) + ".tif", {list[k].page}));
        pages.push_back({inputs.back(), 0, list[k].kind != Kind::jpeg_tiles});
    }
    convert_and_check(inputs, pages);

    const std::vector<vrxtest::PdfImage> images = vrxtest::pdf_images(pdf);
    for (size_t k = 0; k < list.size(); ++k) {
        SCOPED_TRACE("PDF page " + std::to_string(k + 1));
        std::vector<std::vector<uint8_t>> streams;
        for (const vrxtest::PdfImage& image : images)
            if (image.page == static_cast<int>(k + 1))
                streams.push_back(vrxtest::pdf_stream_raw(pdf, image.object));
        const auto holds = [&](const std::vector<uint8_t>& piece, bool whole) {
            for (const std::vector<uint8_t>& stream : streams)
                if (whole ? stream == piece : contains(stream, piece))
                    return true;
            return false;
        };
        const std::string& in = inputs[k];
        switch (list[k].kind) {
        case Kind::group4:
            EXPECT_TRUE(holds(vrxtest::read_raw_strip(in, 0, 0), true)) << "the Group 4 strip";
            break;
        case Kind::deflate_tiles:
        case Kind::jpeg_tiles: {
            const uint32_t tiles = TIFFNumberOfTiles(Directory(in, 0).tif());
            ASSERT_GT(tiles, 1u);
            for (uint32_t t = 0; t < tiles; ++t) {
                const std::vector<uint8_t> stored = vrxtest::read_raw_tile(in, 0, t);
                if (list[k].kind == Kind::deflate_tiles)
                    EXPECT_TRUE(holds(stored, true)) << "Deflate tile " << t;
                else
                    EXPECT_TRUE(holds(from_start_of_scan(stored), false)) << "JPEG tile " << t;
            }
            break;
        }
        case Kind::lzw:
            EXPECT_FALSE(streams.empty());
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, MixedListPassThrough, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "reversed" : "listed"); });

}  // namespace
}  // namespace mergetest
