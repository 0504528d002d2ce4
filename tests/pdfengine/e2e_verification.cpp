// Stored data that would go into the PDF unchanged is decoded first: a page
// whose Group 4, JPEG or Deflate data is damaged is refused with the
// decoder's reason, naming the page, instead of a PDF whose page shows only
// as far as the damage. The check refuses the same pages.
#include <functional>

#include "e2e_helpers.h"
#include "tiff_patch.h"

namespace {

using namespace e2e;

struct DamageCase {
    std::string name;
    std::function<void(const std::string& tiff)> make;
    std::string message;  // a fragment of the refusal
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

// Offset of stored strip or tile `index` of the first directory.
uint64_t stored_offset(const std::string& path, bool tiled, uint32_t index)
{
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr)
        throw std::runtime_error("cannot open " + path);
    uint64_t* offsets = nullptr;
    TIFFGetField(tif, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets);
    const uint64_t offset = offsets[index];
    TIFFClose(tif);
    return offset;
}

// Overwrites the bytes at the middle of stored strip or tile `index`.
void damage_middle(const std::string& path, bool tiled, uint32_t index, const std::string& bytes)
{
    const size_t size = (tiled ? read_raw_tile(path, 0, index) : read_raw_strip(path, 0, index)).size();
    patch_bytes(path, stored_offset(path, tiled, index) + size / 2, bytes);
}

// The first start-of-scan segment's end in a JPEG stream: where its
// entropy-coded data begins.
size_t scan_data_start(const std::vector<uint8_t>& jpeg)
{
    for (size_t k = 0; k + 3 < jpeg.size(); ++k)
        if (jpeg[k] == 0xFF && jpeg[k + 1] == 0xDA)
            return k + 2 + (size_t(jpeg[k + 2]) << 8 | jpeg[k + 3]);
    throw std::runtime_error("no scan");
}

// Puts a second frame header into the entropy-coded data of strip or tile
// `index`: libjpeg stops with an error there.
void second_frame_in_scan(const std::string& path, bool tiled, uint32_t index)
{
    const std::vector<uint8_t> data = tiled ? read_raw_tile(path, 0, index) : read_raw_strip(path, 0, index);
    const size_t at = scan_data_start(data) + 4;
    patch_bytes(path, stored_offset(path, tiled, index) + at, std::string("\xFF\xC0\x00\x0B\x08", 5));
}

TiffPage tiled(TiffPage p, uint32_t side = 32)
{
    p.tile_width = p.tile_length = side;
    return p;
}

TiffPage jpeg(uint32_t w, uint32_t h)
{
    TiffPage p = pattern_page(w, h, 8, 3, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG);
    p.jpeg_rgb_input = true;
    return p;
}

std::vector<DamageCase> damage_cases()
{
    std::vector<DamageCase> c;
    // Bytes that are no Group 4 code words at these places.
    const std::string zeros(6, '\0'), bad_codes("\x5A\xC3\x0F\x96\x3C\xA5", 6);
    c.push_back({"g4_strip_with_bad_code_words", [=](const std::string& t) {
                     write_tiff(t, bilevel_page(200, 120, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4));
                     damage_middle(t, false, 0, zeros);
                 },
                 ", page 1: the image data of strip 0 is damaged: Fax4Decode"});
    c.push_back({"g4_tile_with_bad_code_words", [=](const std::string& t) {
                     write_tiff(t, tiled(bilevel_page(64, 64, PHOTOMETRIC_MINISBLACK, COMPRESSION_CCITTFAX4, true)));
                     damage_middle(t, true, 2, bad_codes);
                 },
                 ", page 1: the image data of tile 2 is damaged: Fax4Decode"});
    c.push_back({"deflate_strip_with_bad_codes", [](const std::string& t) {
                     write_tiff(t, pattern_page(64, 64, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE));
                     damage_middle(t, false, 0, std::string(8, '\xFF'));
                 },
                 ", page 1: the image data of strip 0 is damaged: Deflate data"});
    c.push_back({"deflate_tile_with_bad_codes", [](const std::string& t) {
                     write_tiff(t, tiled(pattern_page(64, 64, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE)));
                     damage_middle(t, true, 1, std::string(8, '\xFF'));
                 },
                 ", page 1: the image data of tile 1 is damaged: Deflate data"});
    // A sound Deflate stream of 64 rows for a page that declares 128.
    c.push_back({"deflate_strip_ending_early", [](const std::string& t) {
                     write_tiff(t, pattern_page(64, 64, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE));
                     patch_first_ifd_value(t, TIFFTAG_IMAGELENGTH, 128);
                     patch_first_ifd_value(t, TIFFTAG_ROWSPERSTRIP, 128);
                 },
                 ", page 1: the image data of strip 0 is damaged: Deflate data gives 4096 of 8192 bytes"});
    // A strip of more decoded bytes than is decoded at once is decoded row
    // by row, by the conversion (which re-encodes it) and by the check.
    c.push_back({"large_deflate_strip_reencoded_with_bad_codes", [](const std::string& t) {
                     TiffPage p = alpha_page(2100, 2100, 3, EXTRASAMPLE_UNASSALPHA);
                     p.compression = COMPRESSION_ADOBE_DEFLATE;
                     write_tiff(t, p);
                     damage_middle(t, false, 0, std::string(8, '\xFF'));
                 },
                 ", page 1: the image data of strip 0 is damaged: ZIPDecode"});
    c.push_back({"jpeg_strip_with_a_marker_in_its_scan", [](const std::string& t) {
                     TiffPage p = jpeg(48, 48);
                     p.rows_per_strip = 16;
                     write_tiff(t, p);
                     second_frame_in_scan(t, false, 1);
                 },
                 ", page 1: the image data of strip 1 is damaged: JPEGLib"});
    c.push_back({"jpeg_tile_with_a_marker_in_its_scan", [](const std::string& t) {
                     write_tiff(t, tiled(jpeg(64, 64)));
                     second_frame_in_scan(t, true, 3);
                 },
                 ", page 1: the image data of tile 3 is damaged: JPEGLib"});
    return c;
}

class DamagedData : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedData, IsRefusedWithTheDecodersReasonByConversionAndCheck)
{
    const DamageCase& dc = GetParam();
    TempDir dir;
    const std::string tiff = dir.file("in.tif"), pdf = dir.file("out.pdf");
    dc.make(tiff);

    const Conversion conv = convert(pdf, tiff);
    EXPECT_EQ(conv.result, 1);
    EXPECT_FALSE(file_exists(pdf));
    EXPECT_TRUE(contains(conv.errors, tiff + dc.message)) << conv.errors;

    TiffMessageCapture capture;
    EXPECT_EQ(vrx_check_tiff(tiff.c_str(), nullptr), 1);
    EXPECT_TRUE(contains(capture.all_errors(), tiff + dc.message)) << capture.all_errors();
}

INSTANTIATE_TEST_SUITE_P(Stored, DamagedData, ::testing::ValuesIn(damage_cases()),
                         [](const ::testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

// Data that is decoded and re-encoded fails when its decoder reports damage,
// also where the decoder fills the strip all the same (Group 4 does); the
// check, which encodes nothing, decodes it too.
TEST(DamagedData, ReencodedDataFailsOnTheDecodersReport)
{
    struct {
        const char* name;
        TiffPage page;
        std::string damage;
    } cases[] = {
        {"deflate_strips", pattern_page(64, 64, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE),
         std::string(8, '\xFF')},
        {"g4_strips", bilevel_page(200, 120, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, true),
         std::string("\x5A\xC3\x0F\x96\x3C\xA5", 6)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string tiff = dir.file("in.tif"), pdf = dir.file("out.pdf");
        c.page.rows_per_strip = 16;  // several strips: decoded and re-encoded
        write_tiff(tiff, c.page);
        damage_middle(tiff, false, 2, c.damage);
        const std::string expected = tiff + ", page 1: the image data of strip 2 is damaged";

        const Conversion conv = convert(pdf, tiff);
        EXPECT_EQ(conv.result, 1);
        EXPECT_TRUE(contains(conv.errors, expected)) << conv.errors;
        EXPECT_FALSE(file_exists(pdf));
        TiffMessageCapture capture;
        EXPECT_EQ(vrx_check_tiff(tiff.c_str(), nullptr), 1);
        EXPECT_TRUE(contains(capture.all_errors(), expected)) << capture.all_errors();
    }
}

// Sound data of every passed-through kind still converts unchanged.
TEST(DamagedData, SoundDataPassesTheVerification)
{
    TempDir dir;
    const std::string tiff = dir.file("in.tif"), pdf = dir.file("out.pdf");
    TiffPage strips = jpeg(48, 48);
    strips.rows_per_strip = 16;
    write_tiff(tiff, {bilevel_page(200, 120, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4),
                      tiled(bilevel_page(64, 64, PHOTOMETRIC_MINISBLACK, COMPRESSION_CCITTFAX4)),
                      pattern_page(64, 64, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE),
                      tiled(pattern_page(64, 64, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE)), strips,
                      tiled(jpeg(64, 64))});
    const Conversion conv = convert(pdf, tiff);
    ASSERT_EQ(conv.result, 0) << conv.errors;
    expect_pdf_structure(pdf, tiff);
    const std::vector<std::string> encodings = {"ccitt", "ccitt", "image", "image", "jpeg", "jpeg"};
    std::vector<std::string> seen;
    int last_page = 0;
    for (const auto& im : pdf_images(pdf))
        if (im.page != last_page) {
            seen.push_back(im.encoding);
            last_page = im.page;
        }
    EXPECT_EQ(seen, encodings);
    EXPECT_EQ(mupdf_messages(pdf), "");
    EXPECT_EQ(vrx_check_tiff(tiff.c_str(), nullptr), 0);
}

// Group 4 files of the corpus whose code words are damaged.
TEST(DamagedData, DamagedCorpusFilesAreRefused)
{
    const std::string images = std::string(VORALIX_CORPUS_DIR) + "/pillow/Tests/images/";
    for (const char* name : {"crash-0da013a13571cc8eb457a39fee8db18f8a3c7127.tif",
                             "crash-74d2a78403a5a59db1fb0a2b8735ac068a75f6e3.tif"}) {
        SCOPED_TRACE(name);
        const std::string tiff = images + name;
        if (!file_exists(tiff))
            GTEST_SKIP() << "no corpus at " << images;
        TempDir dir;
        const Conversion conv = convert(dir.file("out.pdf"), tiff);
        EXPECT_EQ(conv.result, 1);
        EXPECT_TRUE(contains(conv.errors, tiff + ", page 1: the image data of strip 0 is damaged: Fax4Decode: Bad code word"))
            << conv.errors;
        EXPECT_FALSE(file_exists(dir.file("out.pdf")));
    }
}

}  // namespace
