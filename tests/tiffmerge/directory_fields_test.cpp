// Fields of each output directory: compression and its options, layout,
// orientation, colour description tags, inks, and the further tag table.
#include <functional>

#include "merge_settings.h"
#include "merge_helpers.h"
#include "merge_private.h"
#include "patterns.h"
#include "tiff_messages.h"
#include "tiff_oracle.h"

namespace mergetest {
namespace {

using vrxtest::TiffPage;

// One row of the table that drives DirectoryFields. The page is built by a function, so a fixture
// is made only when its test runs. The check gets the open output directory first and the input
// second, and it runs once for the stored copy and once for the decoded one, so its expectations
// have to hold for both.
struct FieldCase {
    const char* name;
    std::function<TiffPage()> page;
    std::function<void(const Directory& out, const Directory& in)> check;
    bool lossy = false;  // compare through the RGBA reader within a tolerance
};

// The page is taken by value, so the change edits a private copy that is then returned. This lets
// a table row state a page and its deviations in one expression.
TiffPage with(TiffPage p, const std::function<void(TiffPage&)>& change)
{
    change(p);
    return p;
}

// The checks report into the running test. An ASSERT in one of them leaves only that lambda, so
// the pixel comparison in the test body still runs afterwards.
const FieldCase field_cases[] = {
    {"lzw_keeps_compression_and_predictor",
     [] { return with(rgb_page(50, 30, 1, COMPRESSION_LZW), [](TiffPage& p) { p.predictor = 2; p.rows_per_strip = 7; }); },
     [](const Directory& o, const Directory&) {
         EXPECT_EQ(o.u16(TIFFTAG_COMPRESSION), COMPRESSION_LZW);
         EXPECT_EQ(o.u16(TIFFTAG_PREDICTOR), 2);
         // The strip height has to survive decoding too, not only copying: 30 rows at 7 per strip
         // make four full strips and a last one of 2 rows.
         EXPECT_EQ(o.u32(TIFFTAG_ROWSPERSTRIP), 7u);
     }},
    {"deflate_16_bit_with_predictor",
     [] {
         TiffPage p = gray_page(33, 21, 2, COMPRESSION_DEFLATE);
         // Sample depth and pixel data have to change together: 33 x 21 samples of 16 bits need
         // 1386 bytes, twice what 8-bit samples would fill.
         p.bits = 16;
         p.predictor = 2;
         p.pixels = vrxtest::pack_samples(vrxtest::make_pattern(33, 21, 1, 16, 2), 16);
         return p;
     },
     [](const Directory& o, const Directory&) {
         EXPECT_EQ(o.u16(TIFFTAG_COMPRESSION), COMPRESSION_DEFLATE);
         EXPECT_EQ(o.u16(TIFFTAG_PREDICTOR), 2);
         EXPECT_EQ(o.u16(TIFFTAG_BITSPERSAMPLE), 16);
     }},
    {"adobe_deflate", [] { return gray_page(20, 20, 3, COMPRESSION_ADOBE_DEFLATE); },
     [](const Directory& o, const Directory&) { EXPECT_EQ(o.u16(TIFFTAG_COMPRESSION), COMPRESSION_ADOBE_DEFLATE); }},
    {"packbits", [] { return gray_page(20, 20, 4, COMPRESSION_PACKBITS); },
     [](const Directory& o, const Directory&) { EXPECT_EQ(o.u16(TIFFTAG_COMPRESSION), COMPRESSION_PACKBITS); }},
    {"group4_with_fill_order_2",
     [] { return with(bilevel_page(200, 90, 5, COMPRESSION_CCITTFAX4), [](TiffPage& p) { p.fill_order = 2; }); },
     [](const Directory& o, const Directory&) {
         EXPECT_EQ(o.u16(TIFFTAG_COMPRESSION), COMPRESSION_CCITTFAX4);
         // Fill order says which end of a byte comes first. Group 4 bytes copied as stored while
         // this tag got lost would be read with their bits reversed and decode to garbage.
         EXPECT_EQ(o.u16(TIFFTAG_FILLORDER), FILLORDER_LSB2MSB);
         // Bilevel data carry no hint of which value is white, so a changed photometric would turn
         // the page into its negative.
         EXPECT_EQ(o.u16(TIFFTAG_PHOTOMETRIC), PHOTOMETRIC_MINISWHITE);
     }},
    {"group3_2d_options",
     [] {
         return with(bilevel_page(120, 60, 6, COMPRESSION_CCITTFAX3),
                     [](TiffPage& p) { p.g3_options = GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS; });
     },
     [](const Directory& o, const Directory&) {
         EXPECT_EQ(o.u16(TIFFTAG_COMPRESSION), COMPRESSION_CCITTFAX3);
         // The decoder learns from these options whether lines may be coded in two dimensions.
         // Stored Group 3 data without them would be read as one-dimensional and fail.
         EXPECT_EQ(o.u32(TIFFTAG_GROUP3OPTIONS), static_cast<uint32_t>(GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS));
     }},
    {"ycbcr_jpeg_keeps_its_photometric",
     [] {
         return with(rgb_page(48, 32, 7, COMPRESSION_JPEG), [](TiffPage& p) {
             p.photometric = PHOTOMETRIC_YCBCR;
             p.jpeg_rgb_input = true;
             // JPEG strips must hold whole rows of blocks. With chroma halved vertically such a
             // row is 16 pixels high, so the 32 rows make two strips.
             p.rows_per_strip = 16;
         });
     },
     [](const Directory& o, const Directory&) {
         // Decoded, the page becomes lossless RGB (see below).
         const bool stored = o.u16(TIFFTAG_COMPRESSION) == COMPRESSION_JPEG;
         // The check is not told which pass it runs in, so it reads the compression to find out.
         // This line rules out a third codec, and the next ties the photometric to the codec
         // found; DecodedJpegPage pins which mode gives which codec.
         EXPECT_EQ(o.u16(TIFFTAG_COMPRESSION), stored ? COMPRESSION_JPEG : COMPRESSION_ADOBE_DEFLATE);
         EXPECT_EQ(o.u16(TIFFTAG_PHOTOMETRIC), stored ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB);
     }},
    {"gray_jpeg_stays_gray",
     [] { return with(gray_page(40, 24, 8, COMPRESSION_JPEG), [](TiffPage& p) { p.rows_per_strip = 8; }); },
     [](const Directory& o, const Directory&) { EXPECT_EQ(o.u16(TIFFTAG_PHOTOMETRIC), PHOTOMETRIC_MINISBLACK); }},
    {"rows_per_strip_beyond_the_length_becomes_the_length",
     [] { return with(gray_page(20, 10, 9), [](TiffPage& p) { p.rows_per_strip = 64; }); },
     [](const Directory& o, const Directory&) { EXPECT_EQ(o.u32(TIFFTAG_ROWSPERSTRIP), 10u); }},
    {"palette_keeps_its_colour_map",
     [] {
         TiffPage p;
         p.width = 30;
         p.height = 12;
         p.bits = 4;
         p.photometric = PHOTOMETRIC_PALETTE;
         // A colour map has one entry per possible sample value and channel: 4 bits give 16
         // entries, which is the length the check compares. A different bit depth needs both
         // changed.
         p.colormap_red = vrxtest::make_colormap_channel(4, 0);
         p.colormap_green = vrxtest::make_colormap_channel(4, 1);
         p.colormap_blue = vrxtest::make_colormap_channel(4, 2);
         p.pixels = vrxtest::pack_samples(vrxtest::make_pattern(30, 12, 1, 4, 10), 4);
         return p;
     },
     [](const Directory& o, const Directory& in) {
         // TIFFGetField hands out pointers into the open TIFF handle, not copies. They are good
         // only while both directories stay open, which the test body ensures around the call of
         // the check.
         uint16_t *r = nullptr, *g = nullptr, *b = nullptr, *ir = nullptr, *ig = nullptr, *ib = nullptr;
         ASSERT_TRUE(TIFFGetField(o.tif(), TIFFTAG_COLORMAP, &r, &g, &b));
         ASSERT_TRUE(TIFFGetField(in.tif(), TIFFTAG_COLORMAP, &ir, &ig, &ib));
         EXPECT_EQ(std::vector<uint16_t>(r, r + 16), std::vector<uint16_t>(ir, ir + 16));
         EXPECT_EQ(std::vector<uint16_t>(g, g + 16), std::vector<uint16_t>(ig, ig + 16));
         EXPECT_EQ(std::vector<uint16_t>(b, b + 16), std::vector<uint16_t>(ib, ib + 16));
     }},
    {"icc_profile_white_point_primaries_and_text_tags",
     [] {
         return with(rgb_page(16, 16, 11), [](TiffPage& p) {
             p.icc_profile = vrxtest::make_icc_profile("RGB ");
             p.white_point = std::array<float, 2>{0.3127f, 0.329f};
             p.primaries = std::array<float, 6>{0.64f, 0.33f, 0.3f, 0.6f, 0.15f, 0.06f};
             // The two resolutions differ, so swapped axes would show. The unit is centimetres
             // because inches are the TIFF default and would hide a lost tag.
             p.x_resolution = 150.0f;
             p.y_resolution = 75.0f;
             p.resolution_unit = RESUNIT_CENTIMETER;
             p.image_description = "a description";
             p.software = "fixture writer";
             p.artist = "nobody";
             p.date_time = "2026:12:21 10:00:00";
             p.document_name = "doc";
         });
     },
     [](const Directory& o, const Directory& in) {
         uint32_t n = 0, in_n = 0;
         uint8_t *icc = nullptr, *in_icc = nullptr;
         ASSERT_TRUE(TIFFGetField(o.tif(), TIFFTAG_ICCPROFILE, &n, &icc));
         ASSERT_TRUE(TIFFGetField(in.tif(), TIFFTAG_ICCPROFILE, &in_n, &in_icc));
         EXPECT_EQ(std::vector<uint8_t>(icc, icc + n), std::vector<uint8_t>(in_icc, in_icc + in_n));
         float *wp = nullptr, *pr = nullptr;
         ASSERT_TRUE(TIFFGetField(o.tif(), TIFFTAG_WHITEPOINT, &wp));
         // These numbers are stored as fractions of integers, so they may come back a rounding
         // step away from the literal; an exact comparison could fail on a correct file.
         EXPECT_FLOAT_EQ(wp[0], 0.3127f);
         EXPECT_FLOAT_EQ(wp[1], 0.329f);
         ASSERT_TRUE(TIFFGetField(o.tif(), TIFFTAG_PRIMARYCHROMATICITIES, &pr));
         EXPECT_FLOAT_EQ(pr[5], 0.06f);
         // TIFFGetField leaves its arguments alone when a field is not set. Starting from 0
         // therefore makes a missing resolution fail the comparisons below, although the return
         // values are not looked at.
         float xr = 0, yr = 0;
         TIFFGetField(o.tif(), TIFFTAG_XRESOLUTION, &xr);
         TIFFGetField(o.tif(), TIFFTAG_YRESOLUTION, &yr);
         EXPECT_FLOAT_EQ(xr, 150.0f);
         EXPECT_FLOAT_EQ(yr, 75.0f);
         EXPECT_EQ(o.u16(TIFFTAG_RESOLUTIONUNIT), RESUNIT_CENTIMETER);
         for (uint32_t tag : {TIFFTAG_IMAGEDESCRIPTION, TIFFTAG_SOFTWARE, TIFFTAG_ARTIST, TIFFTAG_DATETIME,
                              TIFFTAG_DOCUMENTNAME})
             EXPECT_EQ(o.text(tag), in.text(tag)) << "tag " << tag;
     }},
    {"three_transfer_tables",
     [] {
         return with(rgb_page(16, 8, 12), [](TiffPage& p) {
             p.transfer = {vrxtest::make_transfer_table(8, 1.8), vrxtest::make_transfer_table(8, 2.2),
                           vrxtest::make_transfer_table(8, 2.6)};
         });
     },
     [](const Directory& o, const Directory&) {
         uint16_t *t0 = nullptr, *t1 = nullptr, *t2 = nullptr;
         ASSERT_TRUE(TIFFGetField(o.tif(), TIFFTAG_TRANSFERFUNCTION, &t0, &t1, &t2));
         // At 8 bits a table has 256 entries. The three gammas differ, so writing the first table
         // three times, or in another order, fails on the first or the last one.
         EXPECT_EQ(std::vector<uint16_t>(t2, t2 + 256), vrxtest::make_transfer_table(8, 2.6));
         EXPECT_EQ(std::vector<uint16_t>(t0, t0 + 256), vrxtest::make_transfer_table(8, 1.8));
     }},
    {"one_transfer_table_with_an_extra_sample",
     [] {
         TiffPage p = gray_page(16, 8, 13);
         p.samples = 2;
         // The number of tables follows the colour samples, that is, samples less extra samples: 2
         // - 1 = 1, so one table of 256 entries is stored. Without this line both samples would
         // count as colour and libtiff would expect three tables.
         p.extra_samples = {EXTRASAMPLE_UNASSALPHA};
         // The pattern is made again with two samples per pixel, since the gray page's own pixels
         // hold one: 16 x 8 x 2 gives 256 bytes.
         vrxtest::Samples s = vrxtest::make_pattern(16, 8, 2, 8, 13);
         vrxtest::fill_alpha_channel(s);
         p.pixels = vrxtest::pack_samples(s, 8);
         p.transfer = {vrxtest::make_transfer_table(8, 2.2)};
         return p;
     },
     [](const Directory& o, const Directory&) {
         uint16_t *t0 = nullptr, *t1 = nullptr, *t2 = nullptr;
         // The call is variadic and takes as many pointers as the page has tables. Three addresses
         // are passed to cover either case; here only t0 is filled, and t1 and t2 must not be
         // read.
         ASSERT_TRUE(TIFFGetField(o.tif(), TIFFTAG_TRANSFERFUNCTION, &t0, &t1, &t2));
         EXPECT_EQ(std::vector<uint16_t>(t0, t0 + 256), vrxtest::make_transfer_table(8, 2.2));
         uint16_t extra = 0;
         uint16_t* kinds = nullptr;
         ASSERT_TRUE(TIFFGetField(o.tif(), TIFFTAG_EXTRASAMPLES, &extra, &kinds));
         EXPECT_EQ(extra, 1);
         // One table is stored, not three.
         EXPECT_EQ(stored_count(TIFFFileName(o.tif()), 0, TIFFTAG_TRANSFERFUNCTION), 256u);
     }},
    {"subfile_type_sample_format_and_inkset",
     [] {
         TiffPage p = gray_page(16, 16, 14);
         p.subfile_type = FILETYPE_PAGE;
         p.sample_format = SAMPLEFORMAT_UINT;
         p.inkset = INKSET_MULTIINK;
         return p;
     },
     [](const Directory& o, const Directory&) {
         EXPECT_EQ(o.u32(TIFFTAG_SUBFILETYPE), static_cast<uint32_t>(FILETYPE_PAGE));
         // Unsigned integer is also the TIFF default, so a value alone could not tell a kept tag
         // from a dropped one. The presence of the tag is tested instead.
         EXPECT_TRUE(o.has(TIFFTAG_SAMPLEFORMAT));
         EXPECT_EQ(o.u16(TIFFTAG_INKSET), INKSET_MULTIINK);
     }},
};

class DirectoryFields : public MergeTest, public ::testing::WithParamInterface<FieldCase> {};

// Merges the same input twice, first with its data copied and then decoded and encoded again, each
// into its own file. Size and sample count are compared here, the row's special fields by its
// check, and the pixels last. The result vector has one entry per input, and 0 means it was
// merged.
TEST_P(DirectoryFields, OutputDirectoryKeepsTheInputsFieldsAndPixels)
{
    const FieldCase& c = GetParam();
    const std::string in = fixture("in.tif", {c.page()});
    for (bool decode : {false, true}) {
        SCOPED_TRACE(decode ? "decode / re-encode" : "stored data");
        const std::string out = file(decode ? "decoded.tif" : "stored.tif");
        // Set in both passes, so neither relies on what the setting was before.
        vrxtest::decode_every_directory(decode);
        ASSERT_EQ(merge_files(out, {in}), (std::vector<int>{0}));
        ASSERT_EQ(directory_count(out), 1u);
        {
            Directory o(out, 0);
            Directory i(in, 0);
            ASSERT_TRUE(o.ok() && i.ok());
            EXPECT_EQ(o.u32(TIFFTAG_IMAGEWIDTH), i.u32(TIFFTAG_IMAGEWIDTH));
            EXPECT_EQ(o.u32(TIFFTAG_IMAGELENGTH), i.u32(TIFFTAG_IMAGELENGTH));
            EXPECT_EQ(o.u16(TIFFTAG_SAMPLESPERPIXEL), i.u16(TIFFTAG_SAMPLESPERPIXEL));
            c.check(o, i);
        }
        // Decoded JPEG pages are written losslessly: libtiff's decoding of
        // the input is what the output holds.
        if (Directory(in, 0).u16(TIFFTAG_COMPRESSION) == COMPRESSION_JPEG)
            expect_same_rgba(out, 0, in, 0);
        else
            expect_same_samples(out, 0, in, 0);
    }
}

// The row name becomes part of the test name, so it must be unique and consist of letters, digits
// and underscores, or GoogleTest rejects it.
INSTANTIATE_TEST_SUITE_P(Fields, DirectoryFields, ::testing::ValuesIn(field_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A JPEG page that has to be decoded is not compressed lossily a second
// time: it is written with Deflate, as RGB or gray pixels, exactly as
// libtiff decodes the input. Copied as stored it keeps its description.
struct DecodedJpeg {
    const char* name;
    TiffPage page;
    uint16_t photometric;  // of the decoded output
};

// Unlike the field cases, these pages are built by lambdas called on the spot, so they exist
// before the first test starts and the test can read the expected tiling and photometric from
// them.
const DecodedJpeg decoded_jpegs[] = {
    {"rgb", [] { TiffPage p = rgb_page(48, 32, 20, COMPRESSION_JPEG); p.rows_per_strip = 16; return p; }(),
     PHOTOMETRIC_RGB},
    {"ycbcr_subsampled",
     [] {
         TiffPage p = rgb_page(48, 32, 21, COMPRESSION_JPEG);
         p.photometric = PHOTOMETRIC_YCBCR;
         p.jpeg_rgb_input = true;
         p.rows_per_strip = 16;
         return p;
     }(),
     PHOTOMETRIC_RGB},
    {"ycbcr_tiles",
     [] {
         TiffPage p = rgb_page(40, 40, 22, COMPRESSION_JPEG);
         p.photometric = PHOTOMETRIC_YCBCR;
         p.jpeg_rgb_input = true;
         // TIFF tile sides must be multiples of 16. The 40 x 40 page needs 3 x 3 tiles, with the
         // right and bottom ones only partly covered, so padding is exercised as well.
         p.tile_width = p.tile_length = 16;
         return p;
     }(),
     PHOTOMETRIC_RGB},
    {"gray", [] { TiffPage p = gray_page(40, 24, 23, COMPRESSION_JPEG); p.rows_per_strip = 8; return p; }(),
     PHOTOMETRIC_MINISBLACK},
};

// GoogleTest finds this by argument type when it prints a parameter; without it, failures would
// show the raw bytes of the struct.
void PrintTo(const DecodedJpeg& c, std::ostream* os) { *os << c.name; }

class DecodedJpegPage : public MergeTest, public ::testing::WithParamInterface<DecodedJpeg> {};

TEST_P(DecodedJpegPage, IsWrittenLosslesslyWithDeflate)
{
    const DecodedJpeg& c = GetParam();
    const std::string in = fixture("in.tif", {c.page});
    const std::string out = file("out.tif");
    vrxtest::decode_every_directory(true);
    vrxtest::TiffMessageCapture messages;
    ASSERT_EQ(merge_files(out, {in}), (std::vector<int>{0})) << messages.all_errors();
    {
        Directory o(out, 0);
        EXPECT_EQ(o.u16(TIFFTAG_COMPRESSION), COMPRESSION_ADOBE_DEFLATE);
        EXPECT_EQ(o.u16(TIFFTAG_PHOTOMETRIC), c.photometric);
        // Both tags describe JPEG-coded data. Left on a Deflate page of RGB or gray pixels, they
        // would describe data that is no longer there.
        EXPECT_FALSE(o.has(TIFFTAG_YCBCRSUBSAMPLING));
        EXPECT_FALSE(o.has(TIFFTAG_JPEGTABLES));
        // Decoding must not change the layout: a tile width of 0 in the case means strips, and any
        // other value means tiles.
        EXPECT_EQ(TIFFIsTiled(o.tif()), c.page.tile_width != 0);
    }
    expect_same_rgba(out, 0, in, 0, 0);

    // The same input now goes through the copying path, which shows that the Deflate output above
    // came from the setting and not from the page.
    vrxtest::decode_every_directory(false);
    const std::string stored = file("stored.tif");
    ASSERT_EQ(merge_files(stored, {in}), (std::vector<int>{0}));
    EXPECT_EQ(Directory(stored, 0).u16(TIFFTAG_COMPRESSION), COMPRESSION_JPEG);
    EXPECT_EQ(Directory(stored, 0).u16(TIFFTAG_PHOTOMETRIC), c.page.photometric);
    expect_same_rgba(stored, 0, in, 0, 0);
}

INSTANTIATE_TEST_SUITE_P(Jpeg, DecodedJpegPage, ::testing::ValuesIn(decoded_jpegs),
                         [](const auto& info) { return std::string(info.param.name); });

// ReferenceBlackWhite of an RGB page is the page's own and stays, copied
// as stored or decoded; only YCbCr data decoded into RGB drop it.
TEST_F(MergeTest, ReferenceBlackWhiteOfAnRgbPageIsKept)
{
    const std::string in = file("rgb_reference.tif");
    {
        TIFF* t = TIFFOpen(in.c_str(), "w");
        ASSERT_NE(t, nullptr);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 8);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 4);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        // Black and white level for each of the three components. The default for RGB is 0 and
        // 255, so 16 and 235 cannot come from a reader that fills in defaults.
        float reference[6] = {16, 235, 16, 235, 16, 235};
        TIFFSetField(t, TIFFTAG_REFERENCEBLACKWHITE, reference);
        // No rows per strip are set, so libtiff puts the whole page into strip 0: 8 x 4 x 3 = 96
        // bytes.
        std::vector<uint8_t> pixels(size_t{8} * 4 * 3, 100);
        ASSERT_GT(TIFFWriteEncodedStrip(t, 0, pixels.data(), static_cast<tmsize_t>(pixels.size())), 0);
        // The directory is written on closing, so the file has to be closed before the merge can
        // read it.
        TIFFClose(t);
    }
    for (bool decode : {false, true}) {
        SCOPED_TRACE(decode ? "decoded" : "stored");
        vrxtest::decode_every_directory(decode);
        const std::string out = file(decode ? "decoded.tif" : "stored.tif");
        ASSERT_EQ(merge_files(out, {in}), (std::vector<int>{0}));
        Directory o(out, 0);
        float* reference = nullptr;
        ASSERT_TRUE(TIFFGetField(o.tif(), TIFFTAG_REFERENCEBLACKWHITE, &reference));
        EXPECT_FLOAT_EQ(reference[0], 16.0f);
        EXPECT_FLOAT_EQ(reference[5], 235.0f);
    }
}

// Orientation 1 to 8 is kept: pixels are copied as stored, and rewriting the
// tag would mirror or turn the page.
TEST_F(MergeTest, OrientationOneToEightIsKept)
{
    for (uint16_t orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        // Orientations 5 to 8 swap rows and columns. A 24 x 10 page cannot be turned that way
        // without changing its dimensions.
        TiffPage p = gray_page(24, 10, orientation);
        p.orientation = orientation;
        const std::string in = fixture("in.tif", {p});
        const std::string out = file("out" + std::to_string(orientation) + ".tif");
        vrxtest::TiffMessageCapture messages;
        ASSERT_EQ(merge_files(out, {in}), (std::vector<int>{0}));
        EXPECT_EQ(Directory(out, 0).u16(TIFFTAG_ORIENTATION), orientation);
        EXPECT_FALSE(messages.has_warning("orientation"));
        expect_same_samples(out, 0, in, 0);
    }
}

TEST_F(MergeTest, OrientationOutOfRangeBecomesTopLeft)
{
    TiffPage p = gray_page(24, 10, 1);
    // libtiff refuses to set an orientation outside 1 to 8, so the file is written with a valid
    // one and then patched to 9. Starting from 3 rather than 1 means that the expected top-left
    // cannot simply be the value first written.
    p.orientation = 3;
    const std::string in = fixture("in.tif", {p});
    patch_value(in, 0, TIFFTAG_ORIENTATION, 0, 9);
    const std::string out = file("out.tif");
    ASSERT_EQ(merge_files(out, {in}), (std::vector<int>{0}));
    EXPECT_EQ(Directory(out, 0).u16(TIFFTAG_ORIENTATION), ORIENTATION_TOPLEFT);
}

// Ink names are one block; its length covers the first NumberOfInks names.
TEST_F(MergeTest, InkNameBlockCoversTheNamedInks)
{
    const std::string in = file("inks.tif");
    {
        TIFF* t = TIFFOpen(in.c_str(), "w");
        ASSERT_NE(t, nullptr);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 8);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 4);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
        TIFFSetField(t, TIFFTAG_INKSET, INKSET_MULTIINK);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 4);
        static const char names[] = "Cyan\0Magenta\0Yellow";  // 4 + 7 + 6 characters
        // The names are separated by NUL bytes, so the length has to be passed. sizeof counts the
        // closing NUL too: 5 + 8 + 7 = 20.
        ASSERT_TRUE(TIFFSetField(t, TIFFTAG_INKNAMES, static_cast<uint16_t>(sizeof names), names));
        ASSERT_TRUE(TIFFSetField(t, TIFFTAG_NUMBEROFINKS, 3));
        std::vector<uint8_t> pixels(size_t{8} * 4 * 3, 0x40);
        ASSERT_GT(TIFFWriteEncodedStrip(t, 0, pixels.data(), static_cast<tmsize_t>(pixels.size())), 0);
        TIFFClose(t);
    }
    // Checks the fixture first, so that the same count in the output proves something about the
    // merge. Code that measured the block as a plain C string would stop after "Cyan".
    ASSERT_EQ(stored_count(in, 0, TIFFTAG_INKNAMES), 20u);
    const std::string out = file("out.tif");
    ASSERT_EQ(merge_files(out, {in}), (std::vector<int>{0}));
    EXPECT_EQ(stored_count(out, 0, TIFFTAG_INKNAMES), 20u);
    EXPECT_EQ(Directory(out, 0).u16(TIFFTAG_NUMBEROFINKS), 3);
    char* names = nullptr;
    Directory o(out, 0);
    ASSERT_TRUE(TIFFGetField(o.tif(), TIFFTAG_INKNAMES, &names));
    // The returned pointer carries no length; the stored count of 20 checked above is what allows
    // reading 19 bytes. Both strings are built with explicit lengths, or they would end at the
    // first NUL and compare only "Cyan".
    EXPECT_EQ(std::string(names, 19), std::string("Cyan\0Magenta\0Yellow", 19));
}

}  // namespace
}  // namespace mergetest
