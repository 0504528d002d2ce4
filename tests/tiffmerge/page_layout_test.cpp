// Every directory is written with its own layout (tiles or strips, their
// size), compression, predictor and fill order, whatever came before it;
// the caller's explicit requests apply to every directory alike.
#include "merge_settings.h"
#include "merge_helpers.h"
#include "merge_private.h"
#include "tiff_messages.h"
#include "tiff_oracle.h"

namespace mergetest {
namespace {

using vrxtest::TiffPage;

// Builds pages of four different layouts, merges them in several mixes and compares each output
// directory with the input directory it came from. Page builders feed fixture files, merge_files
// writes the output, and the helpers reopen both files by path and directory index. One group of
// tests looks for settings leaking from page to page, first with the default route and then with
// decoding forced. The other group changes the merge settings before the merge and checks that the
// requested value shows in each output directory while the samples stay equal.
TiffPage stripped_group4()
{
    TiffPage p = bilevel_page(200, 120, 1, COMPRESSION_CCITTFAX4);
    // The reverse of TIFF's default bit order, so a fill order lost here or carried over to a
    // neighbour shows in the tag comparison.
    p.fill_order = FILLORDER_LSB2MSB;
    // 120 rows at 50 per strip give three strips of 50, 50 and 20 rows, which covers a short last
    // strip.
    p.rows_per_strip = 50;
    return p;
}

TiffPage tiled_deflate()
{
    TiffPage p = rgb_page(70, 50, 2, COMPRESSION_ADOBE_DEFLATE);
    p.predictor = 2;
    // A 70 by 50 page needs 3 tiles across and 2 down, six in all, with the right and bottom ones
    // padded beyond the image.
    p.tile_width = p.tile_length = 32;
    return p;
}

TiffPage tiled_jpeg()
{
    TiffPage p = rgb_page(80, 48, 3, COMPRESSION_JPEG);
    p.photometric = PHOTOMETRIC_YCBCR;
    p.jpeg_rgb_input = true;
    // 80 by 48 divides evenly into 5 by 3 tiles, so unlike the deflate page this one has no padded
    // edge tiles.
    p.tile_width = p.tile_length = 16;
    return p;
}

TiffPage stripped_lzw()
{
    TiffPage p = gray_page(45, 31, 4, COMPRESSION_LZW);
    // 31 rows at 7 per strip give five strips, the last holding 3 rows.
    p.rows_per_strip = 7;
    return p;
}

// The pieces of one directory as stored.
std::vector<std::vector<uint8_t>> stored_pieces(const std::string& path, unsigned dir)
{
    Directory d(path, dir);
    std::vector<std::vector<uint8_t>> pieces;
    // Two directories that fail to open would both give an empty list and compare equal;
    // expect_same_settings, called first on the same pair, reports that failure.
    if (!d.ok())
        return pieces;
    const bool tiled = TIFFIsTiled(d.tif()) != 0;
    const uint32_t n = tiled ? TIFFNumberOfTiles(d.tif()) : TIFFNumberOfStrips(d.tif());
    for (uint32_t k = 0; k < n; ++k)
        pieces.push_back(tiled ? vrxtest::read_raw_tile(path, dir, k) : vrxtest::read_raw_strip(path, dir, k));
    return pieces;
}

void expect_same_settings(const std::string& out, unsigned out_dir, const std::string& in, unsigned in_dir)
{
    Directory o(out, out_dir);
    Directory i(in, in_dir);
    // A failed assertion returns from this helper alone; the calling loop goes on to its next
    // checks.
    ASSERT_TRUE(o.ok() && i.ok());
    EXPECT_EQ(TIFFIsTiled(o.tif()), TIFFIsTiled(i.tif()));
    // Tags are grouped by value width: libtiff stores these three as 32-bit values and the four
    // below as 16-bit ones, so each group needs the matching reader.
    for (uint32_t tag : {TIFFTAG_TILEWIDTH, TIFFTAG_TILELENGTH, TIFFTAG_ROWSPERSTRIP})
        EXPECT_EQ(o.u32(tag), i.u32(tag)) << "tag " << tag;
    for (uint32_t tag : {TIFFTAG_COMPRESSION, TIFFTAG_PREDICTOR, TIFFTAG_FILLORDER, TIFFTAG_PHOTOMETRIC})
        EXPECT_EQ(o.u16(tag), i.u16(tag)) << "tag " << tag;
}

class EveryPageAsStored : public MergeTest, public ::testing::WithParamInterface<bool> {};

// Four inputs of four layouts, merged in one order and in the reverse: each
// page keeps its settings and its stored bytes whatever page precedes it.
TEST_P(EveryPageAsStored, MixedListKeepsEachPagesLayoutAndStoredData)
{
    // The last file has two directories, so four inputs give five pages: group 4, deflate, JPEG,
    // LZW, deflate as listed, and LZW, deflate, JPEG, deflate, group 4 when reversed. The order
    // inside a file does not change.
    std::vector<std::string> inputs = {fixture("g4.tif", {stripped_group4()}),
                                       fixture("deflate.tif", {tiled_deflate()}),
                                       fixture("jpeg.tif", {tiled_jpeg()}),
                                       fixture("lzw.tif", {stripped_lzw(), tiled_deflate()})};
    if (GetParam())
        std::reverse(inputs.begin(), inputs.end());
    // Maps output index to origin, so it must be filled after the reversal. In listed order output
    // 3 is directory 0 of lzw.tif and output 4 its directory 1.
    std::vector<std::pair<std::string, unsigned>> sources;
    for (const std::string& in : inputs)
        for (unsigned d = 0; d < directory_count(in); ++d)
            sources.emplace_back(in, d);

    const std::string out = file("out.tif");
    vrxtest::TiffMessageCapture messages;
    ASSERT_EQ(merge_files(out, inputs), std::vector<int>(inputs.size(), 0)) << messages.all_errors();
    ASSERT_EQ(directory_count(out), sources.size());
    for (unsigned k = 0; k < sources.size(); ++k) {
        SCOPED_TRACE("output directory " + std::to_string(k) + " from " + sources[k].first);
        expect_same_settings(out, k, sources[k].first, sources[k].second);
        EXPECT_EQ(stored_pieces(out, k), stored_pieces(sources[k].first, sources[k].second));
        // JPEG pieces may rely on tables kept in a separate tag, so equal piece bytes alone do not
        // prove that the page decodes the same.
        if (Directory(out, k).u16(TIFFTAG_COMPRESSION) == COMPRESSION_JPEG) {
            EXPECT_EQ(vrxtest::read_jpeg_tables(out, k), vrxtest::read_jpeg_tables(sources[k].first, sources[k].second));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, EveryPageAsStored, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "reversed" : "listed"); });

// With the decode routines forced, nothing of a page's settings reaches the
// next page either.
TEST_F(MergeTest, DecodedPagesKeepTheirOwnLayoutAfterAPageOfAnotherLayout)
{
    const std::string a = fixture("a.tif", {tiled_deflate(), stripped_lzw(), stripped_group4()});
    const std::string out = file("out.tif");
    // Must precede the merge. Stored bytes are not compared here because re-encoding may change
    // them; samples are, which works because these three codecs are lossless.
    vrxtest::decode_every_directory(true);
    vrxtest::TiffMessageCapture messages;
    ASSERT_EQ(merge_files(out, {a}), (std::vector<int>{0})) << messages.all_errors();
    for (unsigned k = 0; k < 3; ++k) {
        SCOPED_TRACE("directory " + std::to_string(k));
        expect_same_settings(out, k, a, k);
        expect_same_samples(out, k, a, k);
    }
}

// The set function edits the settings before the merge and check inspects one output directory.
// Lambdas without captures convert to these plain function pointers.
struct Request {
    const char* name;
    void (*set)(merge_settings&);
    void (*check)(const Directory& out);
};

// The input pages ask for neither 8-row strips nor 48-pixel tiles, so a layout copied from those
// requests cannot pass. 48 is also a multiple of 16, as TIFF requires of tile sides.
const Request requests[] = {
    {"strips_of_eight_rows", [](merge_settings& r) { r.tiled = 0; r.rowsperstrip = 8; },
     [](const Directory& o) {
         EXPECT_FALSE(TIFFIsTiled(o.tif()));
         EXPECT_EQ(o.u32(TIFFTAG_ROWSPERSTRIP), 8u);
     }},
    {"tiles_of_forty_eight", [](merge_settings& r) { r.tiled = 1; r.tilewidth = r.tilelength = 48; },
     [](const Directory& o) {
         EXPECT_TRUE(TIFFIsTiled(o.tif()));
         EXPECT_EQ(o.u32(TIFFTAG_TILEWIDTH), 48u);
         EXPECT_EQ(o.u32(TIFFTAG_TILELENGTH), 48u);
     }},
    {"packbits", [](merge_settings& r) { r.compression = COMPRESSION_PACKBITS; },
     [](const Directory& o) { EXPECT_EQ(o.u16(TIFFTAG_COMPRESSION), COMPRESSION_PACKBITS); }},
    {"deflate_with_predictor",
     [](merge_settings& r) {
         r.compression = COMPRESSION_ADOBE_DEFLATE;
         r.predictor = PREDICTOR_HORIZONTAL;
     },
     [](const Directory& o) {
         EXPECT_EQ(o.u16(TIFFTAG_COMPRESSION), COMPRESSION_ADOBE_DEFLATE);
         EXPECT_EQ(o.u16(TIFFTAG_PREDICTOR), PREDICTOR_HORIZONTAL);
     }},
};

class RequestedSettings : public MergeTest, public ::testing::WithParamInterface<Request> {};

TEST_P(RequestedSettings, ApplyToEveryDirectoryAndKeepThePixels)
{
    TiffPage gray_tiles = gray_page(50, 40, 5, COMPRESSION_LZW);
    gray_tiles.tile_width = gray_tiles.tile_length = 16;
    TiffPage rgb_strips = rgb_page(33, 21, 6, COMPRESSION_ADOBE_DEFLATE);
    rgb_strips.rows_per_strip = 5;
    const std::string in = fixture("in.tif", {gray_tiles, rgb_strips, gray_page(20, 20, 7)});
    vrxtest::change_merge_settings(GetParam().set);
    const std::string out = file("out.tif");
    vrxtest::TiffMessageCapture messages;
    ASSERT_EQ(merge_files(out, {in}), (std::vector<int>{0})) << messages.all_errors();
    ASSERT_EQ(directory_count(out), 3u);
    for (unsigned k = 0; k < 3; ++k) {
        SCOPED_TRACE("directory " + std::to_string(k));
        // Requests such as 8-row strips apply whatever the source layout: the 40-row tiled page
        // becomes five strips, the 21-row page three.
        GetParam().check(Directory(out, k));
        expect_same_samples(out, k, in, k);
    }
}

INSTANTIATE_TEST_SUITE_P(Requests, RequestedSettings, ::testing::ValuesIn(requests),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mergetest
