// Directories that keep their compression and layout are copied as stored:
// strips, tiles and JPEG tables byte for byte, with the same pixels.
#include "merge_settings.h"
#include "merge_helpers.h"
#include "merge_private.h"
#include "patterns.h"
#include "tiff_messages.h"
#include "tiff_oracle.h"

namespace mergetest {
namespace {

using vrxtest::TiffPage;

// Sends a table of pages with different codecs, strip sizes, tiles and planes through one-input
// merges and compares raw pieces, tags and pixels with the input. The separate tests after it
// cover the limits of copying: JPEG with decoding forced, 16-bit samples in the other byte order,
// codecs that libtiff may lack, and JPEG strips without shared tables. Forced decoding is switched
// by a call made before the merge it should affect.
struct StoredCase {
    const char* name;
    TiffPage page;
};

TiffPage g3(uint32_t options)
{
    TiffPage p = bilevel_page(300, 120, 3, COMPRESSION_CCITTFAX3);
    // 0 selects one-dimensional coding and GROUP3OPT_2DENCODING two-dimensional; the merge must
    // carry the value along, since a reader needs it to decode the copied strips.
    p.g3_options = options;
    p.rows_per_strip = 50;
    return p;
}

TiffPage lzw_predictor()
{
    TiffPage p = rgb_page(64, 48, 4, COMPRESSION_LZW);
    p.predictor = 2;
    // 48 rows at 20 per strip give strips of 20, 20 and 8 rows.
    p.rows_per_strip = 20;
    return p;
}

// A tile size of 0 means strips, here four of 16 rows; 32 gives 3 by 2 tiles for the 96 by 64
// page.
TiffPage ycbcr_jpeg(uint32_t tile)
{
    TiffPage p = rgb_page(96, 64, 5, COMPRESSION_JPEG);
    p.photometric = PHOTOMETRIC_YCBCR;
    p.jpeg_rgb_input = true;
    p.rows_per_strip = 16;
    p.tile_width = p.tile_length = tile;
    return p;
}

TiffPage tiles_of(TiffPage p, uint32_t tile)
{
    p.tile_width = p.tile_length = tile;
    // Clears the strip height a builder may have set, such as the 20 from lzw_predictor, so the
    // page describes tiles alone.
    p.rows_per_strip = 0;
    return p;
}

// Entries that need a field changed build their page in a lambda called on the spot. The tiled
// ones differ in fit: 64 by 48 fills 4 by 3 tiles of 16 exactly, while 200 by 100 needs 4 by 2
// tiles of 64 with padding.
const StoredCase stored_cases[] = {
    {"uncompressed_strips", [] { TiffPage p = rgb_page(40, 30, 1); p.rows_per_strip = 7; return p; }()},
    {"group4_single_strip", bilevel_page(2480 / 4, 3508 / 4, 2, COMPRESSION_CCITTFAX4)},
    {"ccitt_rle", [] { TiffPage p = bilevel_page(160, 90, 12, COMPRESSION_CCITTRLE); p.rows_per_strip = 30; return p; }()},
    {"group3_1d", g3(0)},
    {"group3_2d", g3(GROUP3OPT_2DENCODING)},
    {"lzw_with_predictor", lzw_predictor()},
    {"packbits", gray_page(50, 50, 6, COMPRESSION_PACKBITS)},
    {"deflate", gray_page(50, 50, 7, COMPRESSION_DEFLATE)},
    {"adobe_deflate", gray_page(50, 50, 8, COMPRESSION_ADOBE_DEFLATE)},
    {"jpeg_ycbcr_strips_with_tables", ycbcr_jpeg(0)},
    {"jpeg_gray", [] { TiffPage p = gray_page(64, 40, 9, COMPRESSION_JPEG); p.rows_per_strip = 8; return p; }()},
    {"jpeg_ycbcr_tiles", ycbcr_jpeg(32)},
    {"lzw_tiles", tiles_of(lzw_predictor(), 16)},
    {"group4_tiles", tiles_of(bilevel_page(200, 100, 10, COMPRESSION_CCITTFAX4), 64)},
    {"separate_planes_deflate_strips",
     [] {
         TiffPage p = rgb_page(30, 30, 11, COMPRESSION_ADOBE_DEFLATE);
         p.planar = PLANARCONFIG_SEPARATE;
         // Each plane has its own strips: 30 rows at 10 give three per plane, nine in total.
         // libtiff's strip count includes the planes, so the comparison loop reaches them too.
         p.rows_per_strip = 10;
         return p;
     }()},
};

class StoredCopy : public MergeTest, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(StoredCopy, StoredBytesTablesAndPixelsAreUnchanged)
{
    const TiffPage& page = GetParam().page;
    const bool tiled = page.tile_width != 0;
    const std::string in = fixture("in.tif", {page});
    const std::string out = file("out.tif");
    ASSERT_EQ(merge_files(out, {in}), (std::vector<int>{0}));

    Directory o(out, 0);
    Directory i(in, 0);
    ASSERT_TRUE(o.ok() && i.ok());
    const uint32_t pieces = tiled ? TIFFNumberOfTiles(i.tif()) : TIFFNumberOfStrips(i.tif());
    // Equal counts come first because the loop indexes both files with the input's count.
    ASSERT_EQ(tiled ? TIFFNumberOfTiles(o.tif()) : TIFFNumberOfStrips(o.tif()), pieces);
    for (uint32_t k = 0; k < pieces; ++k) {
        SCOPED_TRACE((tiled ? "tile " : "strip ") + std::to_string(k));
        if (tiled) {
            EXPECT_EQ(vrxtest::read_raw_tile(out, 0, k), vrxtest::read_raw_tile(in, 0, k));
        } else {
            EXPECT_EQ(vrxtest::read_raw_strip(out, 0, k), vrxtest::read_raw_strip(in, 0, k));
        }
    }
    for (uint32_t tag : {TIFFTAG_COMPRESSION, TIFFTAG_PHOTOMETRIC, TIFFTAG_PREDICTOR, TIFFTAG_FILLORDER,
                         TIFFTAG_PLANARCONFIG})
        EXPECT_EQ(o.u16(tag), i.u16(tag)) << "tag " << tag;
    if (page.compression == COMPRESSION_JPEG) {
        EXPECT_EQ(vrxtest::read_jpeg_tables(out, 0), vrxtest::read_jpeg_tables(in, 0));
        uint16_t h = 0, v = 0, ih = 0, iv = 0;
        // The defaulted read supplies 2 by 2 when the tag is absent, so a missing tag and an
        // explicit 2 by 2 compare equal.
        TIFFGetFieldDefaulted(o.tif(), TIFFTAG_YCBCRSUBSAMPLING, &h, &v);
        TIFFGetFieldDefaulted(i.tif(), TIFFTAG_YCBCRSUBSAMPLING, &ih, &iv);
        EXPECT_EQ(std::make_pair(h, v), std::make_pair(ih, iv));
        // JPEG pages are compared as converted RGBA, which takes in the tables, the subsampling
        // and the colour conversion together.
        expect_same_rgba(out, 0, in, 0);
    } else {
        // This tag belongs to libtiff's Group 3 codec and is known only in directories with that
        // compression.
        if (page.compression == COMPRESSION_CCITTFAX3) {
            EXPECT_EQ(o.u32(TIFFTAG_GROUP3OPTIONS), i.u32(TIFFTAG_GROUP3OPTIONS));
        }
        expect_same_samples(out, 0, in, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Compressions, StoredCopy, ::testing::ValuesIn(stored_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// JPEG is the case where decoding costs quality: the stored copy must not
// re-encode, which the forced decode path shows by changing the bytes.
TEST_F(MergeTest, OnlyTheDecodePathReencodesJpeg)
{
    const std::string in = fixture("in.tif", {ycbcr_jpeg(0)});
    const std::string decoded = file("decoded.tif");
    vrxtest::decode_every_directory(true);
    ASSERT_EQ(merge_files(decoded, {in}), (std::vector<int>{0}));
    // Shows that the switch has an effect; without this, the equality at the end could hold even
    // if both merges took the same route.
    EXPECT_NE(vrxtest::read_raw_strip(decoded, 0, 0), vrxtest::read_raw_strip(in, 0, 0));
    // Must come before the second merge, which would otherwise decode and re-encode as well.
    vrxtest::decode_every_directory(false);
    const std::string stored = file("stored.tif");
    ASSERT_EQ(merge_files(stored, {in}), (std::vector<int>{0}));
    EXPECT_EQ(vrxtest::read_raw_strip(stored, 0, 0), vrxtest::read_raw_strip(in, 0, 0));
}

// 16-bit samples of a big-endian file would change value if their bytes were
// copied into the machine-order output; they are decoded instead.
TEST_F(MergeTest, WideSamplesOfTheOtherByteOrderAreDecoded)
{
    const vrxtest::Samples s = vrxtest::make_pattern(33, 20, 1, 16, 12);
    const std::vector<uint8_t> pixels = vrxtest::pack_samples(s, 16);
    const std::string in = file("big_endian.tif");
    {
        // In a libtiff mode string the b asks for big-endian output; it does not mean binary.
        TIFF* t = TIFFOpen(in.c_str(), "wb");
        ASSERT_NE(t, nullptr);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 33);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 20);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        TIFFSetField(t, TIFFTAG_PREDICTOR, 2);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 20);
        std::vector<uint8_t> copy = pixels;  // the encoder may change its input
        ASSERT_GT(TIFFWriteEncodedStrip(t, 0, copy.data(), static_cast<tmsize_t>(copy.size())), 0);
        // Closing writes out the directory, so the file can be merged only after this.
        TIFFClose(t);
    }
    const std::string out = file("out.tif");
    ASSERT_EQ(merge_files(out, {in}), (std::vector<int>{0}));
    // Compared with the generated pattern and not with a second read of the input, so a byte-order
    // mistake shared by both reads could not hide.
    EXPECT_EQ(vrxtest::read_decoded_samples(out, 0).values, s.values);
    // Decoding must not lose the page's settings: the samples are encoded again with the predictor
    // of the input.
    EXPECT_EQ(Directory(out, 0).u16(TIFFTAG_PREDICTOR), 2);
}

// ZSTD and LZMA pages built by the fixture writer keep their compression
// and samples.
TEST_F(MergeTest, ZstdAndLzmaPagesKeepTheirCompression)
{
    bool any = false;
    for (uint16_t compression : {uint16_t{COMPRESSION_ZSTD}, uint16_t{COMPRESSION_LZMA}}) {
        // Both codecs are optional when libtiff is built, so one that is absent is passed over and
        // the other is still checked.
        if (!TIFFIsCODECConfigured(compression))
            continue;
        any = true;
        SCOPED_TRACE("compression " + std::to_string(compression));
        TiffPage p = gray_page(40, 30, compression);
        p.compression = compression;
        p.rows_per_strip = 10;
        // The second pass writes in.tif again, while the output name carries the compression
        // number and stays separate.
        const std::string in = fixture("in.tif", {p});
        const std::string out = file("out" + std::to_string(compression) + ".tif");
        ASSERT_EQ(merge_files(out, {in}), (std::vector<int>{0}));
        EXPECT_EQ(Directory(out, 0).u16(TIFFTAG_COMPRESSION), compression);
        expect_same_samples(out, 0, in, 0);
    }
    if (!any)
        GTEST_SKIP() << "neither ZSTD nor LZMA is configured in this libtiff";
}

}  // namespace
}  // namespace mergetest

namespace mergetest {
namespace {

// JPEG strips that carry their own tables (no JPEGTables field) are copied
// as stored too, and the output gains no shared tables.
TEST_F(MergeTest, SelfContainedJpegStripsAreCopiedAsStored)
{
    const vrxtest::Samples s = vrxtest::make_pattern(48, 32, 3, 8, 30);
    std::vector<uint8_t> pixels = vrxtest::pack_samples(s, 8);
    const std::string in = file("self_contained.tif");
    {
        TIFF* t = TIFFOpen(in.c_str(), "w");
        ASSERT_NE(t, nullptr);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 48);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 32);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
        // Mode 0 keeps the tables inside each strip. The compression must be set first, because
        // the JPEG codec is what makes this setting known to libtiff.
        TIFFSetField(t, TIFFTAG_JPEGTABLESMODE, 0);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
        // 48 by 32 pixels of 3 bytes are 4608 bytes, so half is 2304: 16 rows of 144 bytes,
        // exactly one strip.
        const tmsize_t half = static_cast<tmsize_t>(pixels.size() / 2);
        ASSERT_GT(TIFFWriteEncodedStrip(t, 0, pixels.data(), half), 0);
        ASSERT_GT(TIFFWriteEncodedStrip(t, 1, pixels.data() + half, half), 0);
        TIFFClose(t);
    }
    // Checks the premise: with a shared table field in the input, the case would repeat the
    // table-driven ones above.
    ASSERT_FALSE(Directory(in, 0).has(TIFFTAG_JPEGTABLES));
    const std::string out = file("out.tif");
    ASSERT_EQ(merge_files(out, {in}), (std::vector<int>{0}));
    EXPECT_FALSE(Directory(out, 0).has(TIFFTAG_JPEGTABLES));
    for (uint32_t k = 0; k < 2; ++k)
        EXPECT_EQ(vrxtest::read_raw_strip(out, 0, k), vrxtest::read_raw_strip(in, 0, k)) << "strip " << k;
    // Decoding both files shows that the copied strips still work without shared tables, which
    // equal bytes alone would not.
    expect_same_rgba(out, 0, in, 0);
}

}  // namespace
}  // namespace mergetest
