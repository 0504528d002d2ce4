// The decode / re-encode routines: every layout pair through add_tiff with
// the decode path forced, and the routines' own edge cases called directly.
#include <cstring>

#include "merge_settings.h"
#include "merge_helpers.h"
#include "merge_private.h"
#include "patterns.h"
#include "tiff_messages.h"
#include "tiff_oracle.h"

namespace mergetest {
namespace {

using vrxtest::TiffPage;

// Takes the page by value and returns the changed copy, as the two helpers below do, so calls can
// be nested and shared pages such as stripped_first stay as they are.
TiffPage tiled(TiffPage p, uint32_t tile)
{
    p.tile_width = p.tile_length = tile;
    return p;
}

TiffPage strips(TiffPage p, uint32_t rows)
{
    p.rows_per_strip = rows;
    return p;
}

// Changes how the page is stored, not the order of its pixels vector: the samples there stay
// interleaved, and the tests below find plane s of a pixel at index * 3 + s.
TiffPage separate(TiffPage p)
{
    p.planar = PLANARCONFIG_SEPARATE;
    return p;
}

TiffPage rgb16(uint32_t width, uint32_t height, uint32_t seed)
{
    TiffPage p = rgb_page(width, height, seed);
    p.bits = 16;
    // The pixels have to be made anew with the depth, since 16-bit samples take two bytes each
    // where rgb_page's take one.
    p.pixels = vrxtest::pack_samples(vrxtest::make_pattern(width, height, 3, 16, seed), 16);
    return p;
}

// One row of the layout table: the input's two pages, what the caller asks for, and the layout the
// second page must have in the output.
struct LayoutCase {
    const char* name;
    TiffPage first;  // a directory of the other layout merged before the page
    TiffPage page;   // the page under test, merged second
    int request_tiled;      // the caller's request: -1 keep, 0 strips, 1 tiles
    uint32_t request_size;  // requested tile size or rows per strip; 0 the default
    bool out_tiled;
    uint32_t out_tile;  // tile size, or rows per strip for stripped output (0: not checked)
};

// These two must stay above layout_cases: objects of one source file are initialised in the order
// of their definition, and the table copies them.
const TiffPage stripped_first = gray_page(16, 16, 99);
const TiffPage tiled_first = tiled(gray_page(16, 16, 99), 16);

// The first page is tiled where the second must end up in strips, and stripped where it must end
// up in tiles. A layout wrongly carried over from the first directory would therefore show. Where
// tiles are requested with size 0, the expected size is the default of 256.
const LayoutCase layout_cases[] = {
    // Contiguous samples.
    {"contig_strips_to_strips_equal_rows", tiled_first, strips(rgb_page(30, 40, 1), 16), -1, 0, false, 16},
    {"contig_strips_to_strips_by_row", tiled_first, strips(rgb_page(30, 10, 2), 64), 0, 4, false, 4},
    {"contig_strips_to_tiles", stripped_first, strips(rgb_page(100, 100, 3), 16), 1, 0, true, 256},
    {"contig_tiles_to_strips", tiled_first, tiled(rgb_page(100, 100, 4), 64), 0, 0, false, 0},
    {"contig_tiles_to_tiles_edge_tiles", stripped_first, tiled(rgb_page(100, 100, 5), 64), -1, 0, true, 64},
    {"contig_tiles_to_smaller_tiles", stripped_first, tiled(rgb_page(100, 100, 6), 64), 1, 32, true, 32},
    {"contig_bilevel_tiles_to_tiles", stripped_first, tiled(bilevel_page(100, 70, 7, COMPRESSION_CCITTFAX4), 32),
     -1, 0, true, 32},
    {"contig_16_bit_tiles_to_strips", tiled_first, tiled(rgb16(40, 33, 8), 16), 0, 0, false, 0},
    // Separate planes.
    {"separate_strips_to_strips", tiled_first, separate(strips(rgb_page(30, 40, 9, COMPRESSION_LZW), 16)), -1,
     0, false, 16},
    {"separate_strips_to_strips_by_row", tiled_first, separate(strips(rgb_page(30, 40, 9, COMPRESSION_LZW), 16)),
     0, 5, false, 5},
    {"separate_strips_to_tiles", stripped_first, separate(strips(rgb_page(100, 100, 10), 16)), 1, 0, true, 256},
    {"separate_tiles_to_strips", tiled_first, separate(tiled(rgb_page(100, 100, 11), 64)), 0, 0, false, 0},
    {"separate_tiles_to_tiles", stripped_first,
     separate(tiled(rgb_page(100, 100, 12, COMPRESSION_PACKBITS), 64)), -1, 0, true, 64},
    {"separate_16_bit_strips_to_tiles", stripped_first, separate(strips(rgb16(40, 33, 13), 8)), 1, 0, true, 256},
    {"separate_16_bit_tiles_to_strips", tiled_first, separate(tiled(rgb16(40, 33, 14), 16)), 0, 0, false, 0},
};

// Sets the case's layout request for the whole run.
void request_layout(const LayoutCase& c)
{
    // With -1 no size is set below, so the page's own layout and sizes decide. A size is passed on
    // just for the kind of layout that is requested.
    vrxtest::change_merge_settings([&](merge_settings& s) { s.tiled = c.request_tiled; });
    if (c.request_tiled == 1)
        vrxtest::change_merge_settings([&](merge_settings& s) { s.tilewidth = s.tilelength = c.request_size; });
    if (c.request_tiled == 0)
        vrxtest::change_merge_settings([&](merge_settings& s) { s.rowsperstrip = c.request_size; });
}

class DecodeRoutines : public MergeTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(DecodeRoutines, CopyKeepsEveryPixel)
{
    const LayoutCase& c = GetParam();
    // The page under test is directory 1 of the input and, after the merge, of the output.
    const std::string in = fixture("in.tif", {c.first, c.page});
    const std::string out = file("out.tif");
    // Without this a page whose layout stays the same would be copied as stored and would not
    // reach the decoding routines.
    vrxtest::decode_every_directory(true);
    request_layout(c);
    vrxtest::TiffMessageCapture messages;
    ASSERT_EQ(merge_files(out, {in}), (std::vector<int>{0})) << messages.all_errors();
    ASSERT_EQ(directory_count(out), 2u);

    Directory o(out, 1);
    ASSERT_TRUE(o.ok());
    EXPECT_EQ(TIFFIsTiled(o.tif()) != 0, c.out_tiled);
    if (c.out_tiled) {
        EXPECT_EQ(o.u32(TIFFTAG_TILEWIDTH), c.out_tile);
        EXPECT_EQ(o.u32(TIFFTAG_TILELENGTH), c.out_tile);
    } else if (c.out_tile != 0) {
        // Reached for stripped output with a known strip height; cases that leave the height to
        // the default have 0 here and skip the check.
        EXPECT_EQ(o.u32(TIFFTAG_ROWSPERSTRIP), c.out_tile);
    }
    // A change of layout must not touch the arrangement of the samples or the codec: separate
    // planes stay separate, and an LZW page stays LZW.
    EXPECT_EQ(o.u16(TIFFTAG_PLANARCONFIG), c.page.planar);
    EXPECT_EQ(o.u16(TIFFTAG_COMPRESSION), c.page.compression);
    // Compares decoded samples, so it holds whatever tiles or strips the two files use.
    expect_same_samples(out, 1, in, 1);
}

INSTANTIATE_TEST_SUITE_P(Layouts, DecodeRoutines, ::testing::ValuesIn(layout_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The same layouts without the switch: directories whose layout stays are
// copied as stored, the others decoded; either way every pixel stays.
TEST_P(DecodeRoutines, StoredOrDecodedCopyKeepsEveryPixel)
{
    const LayoutCase& c = GetParam();
    const std::string in = fixture("in.tif", {c.first, c.page});
    const std::string out = file("out.tif");
    request_layout(c);
    vrxtest::TiffMessageCapture messages;
    ASSERT_EQ(merge_files(out, {in}), (std::vector<int>{0})) << messages.all_errors();
    // The first directory is compared as well, since the layout request applies to it too.
    expect_same_samples(out, 0, in, 0);
    expect_same_samples(out, 1, in, 1);
}

// libtiff writes tile sizes in multiples of 16 only; a file with 40 x 40
// tiles is made by rewriting the tile size of a 48 x 48 one (uncompressed
// tiles hold more bytes than the smaller tiles need).
TEST_F(MergeTest, TileSizeOfTheOutputIsRoundedUpToSixteen)
{
    const std::string in = fixture("in.tif", {stripped_first, tiled(rgb_page(100, 100, 6), 48)});
    // 100 pixels need three tiles across at 48 and also at 40, so the file's 3 x 3 tiles still
    // match its directory. Each holds 48 * 48 * 3 = 6912 bytes, and a 40 x 40 tile needs 4800.
    patch_value(in, 1, TIFFTAG_TILEWIDTH, 0, 40);
    patch_value(in, 1, TIFFTAG_TILELENGTH, 0, 40);
    // Makes sure that the patch took effect; with 48 still in place the test would pass without
    // any rounding.
    ASSERT_EQ(Directory(in, 1).u32(TIFFTAG_TILEWIDTH), 40u);
    const std::string out = file("out.tif");
    ASSERT_EQ(merge_files(out, {in}), (std::vector<int>{0}));
    Directory o(out, 1);
    EXPECT_EQ(o.u32(TIFFTAG_TILEWIDTH), 48u);
    EXPECT_EQ(o.u32(TIFFTAG_TILELENGTH), 48u);
    // The patched input shows a different picture from the fixture's page, so the reference is how
    // libtiff now decodes it, not the original pixels.
    expect_same_samples(out, 1, in, 1);
}

// The 4-bit values of every plane of a 40 x 20 two-plane image, read pixel
// by pixel from its tiles or strips.
std::vector<int> four_bit_planes(const std::string& path, unsigned dir)
{
    Directory d(path, dir);
    std::vector<int> values;
    if (!d.ok())
        return values;
    TIFF* t = d.tif();
    // Large enough for one whole tile or strip, as each read below delivers a complete piece.
    std::vector<uint8_t> piece(static_cast<size_t>(TIFFIsTiled(t) ? TIFFTileSize(t) : TIFFStripSize(t)));
    // A strip is as wide as the image, so for strips the piece width is 40.
    uint32_t tw = 40, tl = d.u32(TIFFTAG_ROWSPERSTRIP);
    if (TIFFIsTiled(t)) {
        tw = d.u32(TIFFTAG_TILEWIDTH);
        tl = d.u32(TIFFTAG_TILELENGTH);
    }
    // Rows start on a byte boundary: 16 samples of 4 bits take 8 bytes, 40 take 20.
    const uint32_t row_bytes = (tw * 4 + 7) / 8;
    for (uint16_t s = 0; s < 2; ++s)
        for (uint32_t y = 0; y < 20; ++y)
            for (uint32_t x = 0; x < 40; ++x) {
                // The whole piece is read again for each pixel. That is slow but keeps the lookup
                // simple, and the image is small. The strip number depends on the plane too, as
                // each plane has its own strips.
                const bool ok = TIFFIsTiled(t)
                                    ? TIFFReadTile(t, piece.data(), x, y, 0, s) >= 0
                                    : TIFFReadEncodedStrip(t, TIFFComputeStrip(t, y, s), piece.data(), -1) >= 0;
                // An empty result marks a failed read; the caller checks the size of the expected
                // list, so two failed reads cannot pass as equal.
                if (!ok)
                    return {};
                // Position inside the piece. With 16 x 16 tiles, x = 21 and y = 18 give px = 5 and
                // py = 2, so the sample is in byte 2 * 8 + 5 / 2 = 18.
                const uint32_t px = TIFFIsTiled(t) ? x % tw : x, py = y % tl;
                const uint8_t byte = piece[py * row_bytes + px / 2];
                // The left one of two samples sits in the high four bits, so the odd px = 5 takes
                // the low ones.
                values.push_back(px % 2 == 0 ? byte >> 4 : byte & 15);
            }
    return values;
}

// Planes are copied one at a time, whatever their sample width.
TEST_F(MergeTest, SeparatePlaneTilesOfSubByteSamplesAreCopied)
{
    // Gray and alpha planes of 4-bit samples in 16 x 16 tiles, written by hand:
    // the fixture writer takes whole-byte samples only for separate planes.
    const std::string refused = file("four_bit_planes.tif");
    {
        TIFF* t = TIFFOpen(refused.c_str(), "w");
        ASSERT_NE(t, nullptr);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 40);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 20);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 4);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 2);
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
        TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
        std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(t)));
        // Tiles are numbered plane after plane: 3 across and 2 down for each of 2 planes make 12.
        // Adding i to the pattern makes tiles differ, so a tile written to the wrong place or
        // plane is noticed.
        for (uint32_t i = 0; i < TIFFNumberOfTiles(t); ++i) {
            for (size_t k = 0; k < tile.size(); ++k)
                tile[k] = static_cast<uint8_t>(k * 7 + i);
            ASSERT_GT(TIFFWriteEncodedTile(t, i, tile.data(), static_cast<tmsize_t>(tile.size())), 0);
        }
        TIFFClose(t);
    }
    // An ordinary page merged after the planes; it shows that the copy of the planes leaves the
    // next input unharmed.
    const std::string good = fixture("good.tif", {gray_page(16, 16, 4)});
    // Kept as stored, decoded into the same tiles, and into tiles and strips
    // of other sizes.
    const int layouts[][2] = {{-1, 0}, {-1, 0}, {1, 32}, {0, 6}};
    for (int k = 0; k < 4; ++k) {
        // The first two rounds ask for the same layout and differ in this flag alone.
        const bool decode = k > 0;
        SCOPED_TRACE("layout " + std::to_string(k));
        // Settings outlast a merge, so each round starts again from the defaults.
        vrxtest::reset_merge_settings();
        vrxtest::change_merge_settings([&](merge_settings& s) {
            s.decode = decode;
            s.tiled = layouts[k][0];
            s.tilewidth = s.tilelength = layouts[k][0] == 1 ? 32 : 0;
            // 20 rows in strips of 6 leave a last strip of 2 rows, which covers the short strip as
            // well.
            s.rowsperstrip = layouts[k][0] == 0 ? 6 : 0;
        });
        vrxtest::TiffMessageCapture messages;
        const std::string out = file("out" + std::to_string(k) + ".tif");
        EXPECT_EQ(merge_files(out, {refused, good}), (std::vector<int>{0, 0})) << messages.all_errors();
        ASSERT_EQ(directory_count(out), 2u);
        const std::vector<int> expected = four_bit_planes(refused, 0);
        // Two planes of 40 x 20 samples. This fails when the input could not be read, before the
        // comparison below could be fooled by two empty lists.
        ASSERT_EQ(expected.size(), 2u * 40 * 20);
        EXPECT_EQ(four_bit_planes(out, 0), expected);
        expect_same_samples(out, 1, good, 0);
    }
}

// ---- The routines called directly on hand-made output directories ----------

class DirectRoutine : public MergeTest {
protected:
    // Opens the input and an output with the input's sample layout and the
    // given tiles (tile > 0) or rows per strip.
    void open(const std::string& in_path, uint32_t tile, uint32_t rows = 0)
    {
        in = TIFFOpen(in_path.c_str(), "r");
        // The ASSERT macros return from open() alone, not from the test that called it; handles
        // opened up to that point are closed in TearDown.
        ASSERT_NE(in, nullptr);
        out_path = file("out.tif");
        out = TIFFOpen(out_path.c_str(), "w");
        ASSERT_NE(out, nullptr);
        // TIFFGetField writes through the pointer with the width of the tag's type, so the 32-bit
        // dimensions and the 16-bit tags below need variables of different size and cannot share
        // one loop.
        for (uint32_t tag : {TIFFTAG_IMAGEWIDTH, TIFFTAG_IMAGELENGTH}) {
            uint32_t v = 0;
            TIFFGetField(in, tag, &v);
            ASSERT_TRUE(TIFFSetField(out, tag, v));
        }
        for (uint32_t tag : {TIFFTAG_BITSPERSAMPLE, TIFFTAG_SAMPLESPERPIXEL, TIFFTAG_PHOTOMETRIC,
                             TIFFTAG_PLANARCONFIG}) {
            uint16_t v = 0;
            // The defaulted form also supplies a value for tags the input leaves out, so the
            // output gets each of the four set.
            TIFFGetFieldDefaulted(in, tag, &v);
            ASSERT_TRUE(TIFFSetField(out, tag, v));
        }
        // A tile size takes precedence; rows is not looked at then.
        if (tile > 0) {
            ASSERT_TRUE(TIFFSetField(out, TIFFTAG_TILEWIDTH, tile));
            ASSERT_TRUE(TIFFSetField(out, TIFFTAG_TILELENGTH, tile));
        } else {
            ASSERT_TRUE(TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, rows));
        }
    }
    void finish()
    {
        // Writes the directory with the offsets of the data written so far. The output can be
        // opened for reading after this, even when a routine stopped halfway.
        TIFFWriteDirectory(out);
        TIFFClose(out);
        // Cleared so that TearDown does not close the same handle a second time.
        out = nullptr;
        TIFFClose(in);
        in = nullptr;
    }
    void TearDown() override
    {
        // Still set when a test ended before finish(), or never calls it because the output is of
        // no interest.
        if (out != nullptr)
            TIFFClose(out);
        if (in != nullptr)
            TIFFClose(in);
        MergeTest::TearDown();
    }
    TIFF* in = nullptr;
    TIFF* out = nullptr;
    std::string out_path;
};

// Reads one decoded tile of the output.
std::vector<uint8_t> read_tile(const std::string& path, uint32_t x, uint32_t y, uint16_t sample)
{
    TIFF* t = TIFFOpen(path.c_str(), "r");
    std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(t)));
    // x and y are pixel coordinates of the image, not tile numbers: 64, 64 is the second tile
    // across and down for 64 x 64 tiles. The sample picks the plane and has no effect on
    // contiguous data.
    EXPECT_GE(TIFFReadTile(t, tile.data(), x, y, 0, sample), 0);
    TIFFClose(t);
    return tile;
}

TEST_F(DirectRoutine, StripsIntoSixtyFourTilesFillTheCornerTile)
{
    const TiffPage page = strips(rgb_page(100, 100, 21), 16);
    const std::string in_path = fixture("in.tif", {page});
    open(in_path, 64);
    // The routines take the length before the width, then the samples per pixel.
    ASSERT_EQ(tiffmerge::cpContigStrips2ContigTiles(in, out, 100, 100, 3), 1);
    finish();

    TIFF* t = TIFFOpen(out_path.c_str(), "r");
    ASSERT_NE(t, nullptr);
    // 100 pixels need two tiles of 64 each way, and the second one holds 100 - 64 = 36 columns or
    // rows of the image.
    EXPECT_EQ(TIFFNumberOfTiles(t), 4u);
    TIFFClose(t);
    const std::vector<uint8_t> corner = read_tile(out_path, 64, 64, 0);
    ASSERT_EQ(corner.size(), 64u * 64 * 3);
    size_t wrong = 0;
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            for (uint32_t c = 0; c < 3; ++c) {
                const uint8_t got = corner[(y * 64 + x) * 3 + c];
                // The image's 36 x 36 pixels top left; zero beyond the image.
                const uint8_t want =
                    x < 36 && y < 36 ? page.pixels[((64 + y) * 100 + 64 + x) * 3 + c] : 0;
                // Counting the differences gives one failure for the whole tile instead of
                // thousands of lines.
                wrong += got != want;
            }
    EXPECT_EQ(wrong, 0u);
}

TEST_F(DirectRoutine, SeparateStripsIntoTilesGiveOneTilePerPlane)
{
    const TiffPage page = separate(strips(rgb_page(40, 24, 22), 8));
    const std::string in_path = fixture("in.tif", {page});
    open(in_path, 16);
    // Length 24 and width 40: swapped arguments would give the routine another image.
    ASSERT_EQ(tiffmerge::cpSeparateStrips2SeparateTiles(in, out, 24, 40, 3), 1);
    finish();

    TIFF* t = TIFFOpen(out_path.c_str(), "r");
    EXPECT_EQ(TIFFNumberOfTiles(t), 3u * 2u * 3u);  // 3 across, 2 down, 3 planes
    TIFFClose(t);
    for (uint16_t s = 0; s < 3; ++s) {
        SCOPED_TRACE("plane " + std::to_string(s));
        // The second tile across and down in each plane. It lies inside the image in width
        // (columns 16 to 31) but passes its lower edge at row 24.
        const std::vector<uint8_t> tile = read_tile(out_path, 16, 16, s);
        size_t wrong = 0;
        for (uint32_t y = 0; y < 8; ++y)  // rows 16 .. 23 lie inside the image
            for (uint32_t x = 0; x < 16; ++x)
                wrong += tile[y * 16 + x] != page.pixels[((16 + y) * 40 + 16 + x) * 3 + s];
        EXPECT_EQ(wrong, 0u);
    }
}

TEST_F(DirectRoutine, ImageOfZeroLengthIsRefused)
{
    const std::string in_path = fixture("in.tif", {strips(rgb_page(20, 20, 23), 4)});
    open(in_path, 16);
    vrxtest::TiffMessageCapture messages;
    // The length is passed as 0 although the file has 20 rows, so the refusal comes from the
    // argument. The message gives the width first.
    EXPECT_EQ(tiffmerge::cpContigStrips2ContigTiles(in, out, 0, 20, 3), 0);
    EXPECT_TRUE(messages.has_error("can't copy an image of 20 x 0 pixels")) << messages.all_errors();
}

TEST_F(DirectRoutine, ReadErrorInTheThirdRowStopsTheRowCopyAfterTwoRows)
{
    // One row in each strip, so strip 2 is exactly row 2 and the rows before it stay readable.
    const TiffPage page = strips(gray_page(16, 8, 24), 1);
    const std::string in_path = fixture("in.tif", {page});
    // An offset far beyond the end of the file makes reading this one strip fail.
    patch_value(in_path, 0, TIFFTAG_STRIPOFFSETS, 2, 0x7FFFFF00u);
    open(in_path, 0, 1);
    vrxtest::TiffMessageCapture messages;
    EXPECT_EQ(tiffmerge::cpContig2ContigByRow(in, out, 8, 16, 1), 0);
    EXPECT_TRUE(messages.has_error("Error, can't read scanline 2")) << messages.all_errors();
    // Closes the partly filled output in the usual way, so that the two rows written before the
    // error can be read back.
    finish();

    TIFF* t = TIFFOpen(out_path.c_str(), "r");
    ASSERT_NE(t, nullptr);
    std::vector<uint8_t> row(16);
    for (uint32_t r = 0; r < 2; ++r) {
        // The output has one row per strip as well, so strip r is row r and decodes to 16 bytes,
        // one for each gray pixel.
        ASSERT_EQ(TIFFReadEncodedStrip(t, r, row.data(), 16), 16);
        EXPECT_EQ(std::memcmp(row.data(), page.pixels.data() + size_t{r} * 16, 16), 0) << "row " << r;
    }
    TIFFClose(t);
}

// Every copy routine that fails says so through libtiff's error handler,
// naming the input or the output file: here each is handed a directory of a
// layout it cannot work with.
struct RoutineMisuse {
    const char* name;
    // The copy routines share one signature, which lets a table hold them and one test call them.
    tiffmerge::CopyRoutine routine;
    bool planes;      // separate planes, else contiguous samples
    bool in_tiled;    // 16 x 16 tiles, else strips of 4 rows
    bool out_tiled;
};

void PrintTo(const RoutineMisuse& c, std::ostream* os) { *os << c.name; }

// In the names, "given" marks an input of the wrong layout and "writing" an output of the wrong
// layout. The other side is right where that is possible, so the message comes from the intended
// check.
const RoutineMisuse routine_misuses[] = {
    {"contig_tiles_to_strips_given_strips", tiffmerge::cpContigTiles2ContigStrips, false, false, false},
    {"contig_tiles_to_strips_writing_tiles", tiffmerge::cpContigTiles2ContigStrips, false, true, true},
    {"contig_strips_to_tiles_writing_strips", tiffmerge::cpContigStrips2ContigTiles, false, false, false},
    {"contig_tiles_to_tiles_given_strips", tiffmerge::cpContigTiles2ContigTiles, false, false, true},
    {"contig_by_row_given_tiles", tiffmerge::cpContig2ContigByRow, false, true, false},
    {"decoded_strips_given_tiles", tiffmerge::cpDecodedStrips, false, true, false},
    {"separate_tiles_to_strips_given_strips", tiffmerge::cpSeparateTiles2SeparateStrips, true, false, false},
    {"separate_tiles_to_strips_writing_tiles", tiffmerge::cpSeparateTiles2SeparateStrips, true, true, true},
    {"separate_strips_to_tiles_writing_strips", tiffmerge::cpSeparateStrips2SeparateTiles, true, false, false},
    {"separate_tiles_to_tiles_given_strips", tiffmerge::cpSeparateTiles2SeparateTiles, true, false, true},
    {"separate_by_row_given_tiles", tiffmerge::cpSeparate2SeparateByRow, true, true, false},
};

class MisusedRoutine : public DirectRoutine, public ::testing::WithParamInterface<RoutineMisuse> {};

TEST_P(MisusedRoutine, FailsWithAMessageNamingTheFile)
{
    const RoutineMisuse& c = GetParam();
    // Starts as contiguous strips of 4 rows; the case then adds planes or tiles. The page has the
    // 40 x 24 pixels and 3 samples handed to the routine, which leaves the layout as the one thing
    // that does not fit.
    TiffPage page = strips(rgb_page(40, 24, 26), 4);
    if (c.planes)
        page = separate(page);
    if (c.in_tiled)
        page = tiled(page, 16);
    const std::string in_path = fixture("in.tif", {page});
    // The output takes over the input's planar configuration in open(), so it is the tiling that
    // can differ between the two.
    open(in_path, c.out_tiled ? 16 : 0, 4);
    vrxtest::TiffMessageCapture messages;
    EXPECT_EQ(c.routine(in, out, 24, 40, 3), 0);
    // Needed before the loop, which would pass without checking anything if no message had come.
    ASSERT_FALSE(messages.errors().empty());
    for (const vrxtest::TiffMessage& m : messages.errors())
        EXPECT_TRUE(m.module == in_path || m.module == out_path) << m.module << ": " << m.text;
}

INSTANTIATE_TEST_SUITE_P(Routines, MisusedRoutine, ::testing::ValuesIn(routine_misuses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DirectRoutine, DecodedStripsKeepTheShortLastStrip)
{
    // 40 rows in strips of 16 leave 8 for the third strip.
    const TiffPage page = strips(rgb_page(20, 40, 25, COMPRESSION_LZW), 16);
    const std::string in_path = fixture("in.tif", {page});
    open(in_path, 0, 16);
    // Without compression the stored byte count equals the pixel bytes, so it shows how many rows
    // were written: 8 * 20 * 3 = 480, where a strip padded to 16 rows would have 960.
    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    ASSERT_EQ(tiffmerge::cpDecodedStrips(in, out, 40, 20, 3), 1);
    finish();
    TIFF* t = TIFFOpen(out_path.c_str(), "r");
    ASSERT_EQ(TIFFNumberOfStrips(t), 3u);
    EXPECT_EQ(TIFFGetStrileByteCount(t, 2), 8u * 20 * 3);  // the last strip holds 8 rows
    TIFFClose(t);
    expect_same_samples(out_path, 0, in_path, 0);
}

}  // namespace
}  // namespace mergetest
