// YCbCr data subsampled 2 x 2 (not JPEG) moved between tiles and strips by
// the decoded copies: they work in whole sampling blocks, never reading or
// writing past a block row, and refuse strips that would split a block.
#include "merge_settings.h"
#include "merge_helpers.h"
#include "merge_private.h"
#include "tiff_messages.h"
#include "tiff_oracle.h"

namespace mergetest {
namespace {

// A 32 x 32 page of 4:2:0 YCbCr in 16 x 16 tiles (or strips of 8 rows),
// each piece filled with its own byte pattern.
std::string write_ycbcr(const std::string& path, uint16_t compression, bool tiles)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (t == nullptr)
        return "";
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 32);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 32);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    TIFFSetField(t, TIFFTAG_YCBCRSUBSAMPLING, 2, 2);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    if (tiles) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
    } else {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 8);
    }
    const tmsize_t size = tiles ? TIFFTileSize(t) : TIFFStripSize(t);
    const uint32_t pieces = tiles ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
    std::vector<uint8_t> data(static_cast<size_t>(size));
    for (uint32_t i = 0; i < pieces; ++i) {
        // Luma in the block's four first bytes, chroma near the middle.
        for (size_t k = 0; k < data.size(); ++k)
            data[k] = static_cast<uint8_t>(k % 6 < 4 ? 40 + (k * 3 + size_t{i} * 29) % 170 : 100 + (k + size_t{i} * 7) % 56);
        const tmsize_t put = tiles ? TIFFWriteEncodedTile(t, i, data.data(), size)
                                   : TIFFWriteEncodedStrip(t, i, data.data(), size);
        if (put < 0) {
            TIFFClose(t);
            return "";
        }
    }
    TIFFClose(t);
    return path;
}

struct LayoutChange {
    const char* name;
    uint16_t compression;
    bool in_tiles;
    int tiled;      // the request: 0 strips, 1 tiles
    uint32_t size;  // requested rows per strip or tile size; 0 the default
};

void PrintTo(const LayoutChange& c, std::ostream* os) { *os << c.name; }

const LayoutChange changes[] = {
    {"uncompressed_tiles_to_strips", COMPRESSION_NONE, true, 0, 0},
    {"lzw_tiles_to_strips", COMPRESSION_LZW, true, 0, 0},
    {"deflate_tiles_to_strips", COMPRESSION_ADOBE_DEFLATE, true, 0, 0},
    {"deflate_tiles_to_strips_of_six_rows", COMPRESSION_ADOBE_DEFLATE, true, 0, 6},
    {"lzw_tiles_to_larger_tiles", COMPRESSION_LZW, true, 1, 32},
    {"uncompressed_strips_to_tiles", COMPRESSION_NONE, false, 1, 16},
    {"lzw_strips_to_strips_of_four_rows", COMPRESSION_LZW, false, 0, 4},
};

class SubsampledLayout : public MergeTest, public ::testing::WithParamInterface<LayoutChange> {};

TEST_P(SubsampledLayout, ChangesLayoutInWholeBlocks)
{
    const LayoutChange& c = GetParam();
    const std::string in = write_ycbcr(file("in.tif"), c.compression, c.in_tiles);
    ASSERT_FALSE(in.empty());
    // After a stripped page, with the decode routines forced and the layout
    // requested for every page.
    const std::string first = fixture("first.tif", {gray_page(16, 16, 1)});
    vrxtest::decode_every_directory(true);
    vrxtest::change_merge_settings([&](merge_settings& s) { s.tiled = c.tiled; });
    if (c.tiled == 1)
        vrxtest::change_merge_settings([&](merge_settings& s) { s.tilewidth = s.tilelength = c.size; });
    else
        vrxtest::change_merge_settings([&](merge_settings& s) { s.rowsperstrip = c.size; });
    const std::string out = file("out.tif");
    vrxtest::TiffMessageCapture messages;
    ASSERT_EQ(merge_files(out, {first, in}), (std::vector<int>{0, 0})) << messages.all_errors();

    Directory o(out, 1);
    ASSERT_TRUE(o.ok());
    EXPECT_EQ(TIFFIsTiled(o.tif()) != 0, c.tiled == 1);
    if (c.size != 0) {
        EXPECT_EQ(o.u32(c.tiled == 1 ? TIFFTAG_TILEWIDTH : TIFFTAG_ROWSPERSTRIP), c.size);
    } else if (c.tiled == 0) {
        EXPECT_EQ(o.u32(TIFFTAG_ROWSPERSTRIP) % 2, 0u) << "strips hold whole 2-row blocks";
    }
    EXPECT_EQ(o.u16(TIFFTAG_PHOTOMETRIC), PHOTOMETRIC_YCBCR);
    EXPECT_EQ(o.u16(TIFFTAG_COMPRESSION), c.compression);
    uint16_t h = 0, v = 0;
    TIFFGetFieldDefaulted(o.tif(), TIFFTAG_YCBCRSUBSAMPLING, &h, &v);
    EXPECT_EQ(std::make_pair(h, v), std::make_pair(uint16_t{2}, uint16_t{2}));
    expect_same_rgba(out, 1, in, 0);
}

INSTANTIATE_TEST_SUITE_P(Changes, SubsampledLayout, ::testing::ValuesIn(changes),
                         [](const auto& info) { return std::string(info.param.name); });

// Strips of an odd number of rows would cut sampling blocks in half.
TEST_F(MergeTest, SubsampledStripsSplittingABlockAreRefused)
{
    const std::string in = write_ycbcr(file("in.tif"), COMPRESSION_LZW, true);
    ASSERT_FALSE(in.empty());
    const std::string good = fixture("good.tif", {gray_page(16, 16, 2)});
    vrxtest::change_merge_settings([&](merge_settings& s) { s.tiled = 0; });
    vrxtest::change_merge_settings([&](merge_settings& s) { s.rowsperstrip = 5; });
    const std::string out = file("out.tif");
    vrxtest::TiffMessageCapture messages;
    EXPECT_EQ(merge_files(out, {in, good}), (std::vector<int>{1, 0}));
    EXPECT_TRUE(messages.has_error("5 rows per strip are not a whole number of 2-row YCbCr sampling blocks"))
        << messages.all_errors();
    ASSERT_EQ(directory_count(out), 1u);
    expect_same_samples(out, 0, good, 0);
}

}  // namespace
}  // namespace mergetest
