// Pages the engine cannot convert: the conversion returns 1 with its
// message, leaves no PDF at the target and keeps an earlier file there
// untouched; nothing is left behind beside it either.
#include <sys/resource.h>

#include <csignal>

#include <functional>

#include "e2e_helpers.h"
#include "tiff_patch.h"

namespace {

using namespace e2e;

// One row of the table below: make builds a broken input at the path it is given, and the Refusal
// test then runs the conversion and the check on that path. Listing several messages means that
// either wording passes, for inputs that may be caught at different points.
struct RefusalCase {
    std::string name;
    std::function<void(const std::string& tiff)> make;  // writes the input
    // The texts are matched as substrings, so a case can pin down as much of the message as
    // matters to it, such as the page number or the dimensions.
    std::vector<std::string> message;  // one of these must be among the errors
};

// GoogleTest finds this by argument-dependent lookup; without it, a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// Moves strip 0 so that it runs past the end of the file: the file looks
// truncated in the middle of the image data.
void cut_strip_short(const std::string& tiff)
{
    // The file keeps its length and its directory; the offset alone moves. With a 1000-byte file
    // and a 400-byte strip, the offset becomes 1000 - 200 = 800, so 200 of the 400 declared bytes
    // can be read. This needs a page with a single strip, where the offset is one value.
    const size_t size = read_file(tiff).size();
    const uint32_t count = read_first_ifd_value(tiff, TIFFTAG_STRIPBYTECOUNTS);
    patch_first_ifd_value(tiff, TIFFTAG_STRIPOFFSETS, static_cast<uint32_t>(size - count / 2));
}

// One strip, so that the strip offset is a single value to patch.
TiffPage jpeg_page()
{
    TiffPage p = pattern_page(32, 32, 8, 3, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG);
    p.jpeg_rgb_input = true;
    return p;
}

// Building the table writes no files: the lambdas run later, inside each test, with a path in that
// test's own directory. Most cases write a valid TIFF first and then patch its directory or bytes,
// because the defect is one the writer could not be asked for directly.
std::vector<RefusalCase> refusal_cases()
{
    std::vector<RefusalCase> c;
    c.push_back({"three_bits", [](const std::string& t) { write_tiff(t, pattern_page(20, 10, 3, 1, PHOTOMETRIC_MINISBLACK)); },
                 {"with 3 bits per sample"}});
    // Samples of more than 8 bits that PDF has no exact form for.
    c.push_back({"thirty_two_bits", [](const std::string& t) {
                     TiffPage p = pattern_page(20, 10, 8, 1, PHOTOMETRIC_MINISBLACK);
                     // The page is built with 8-bit samples and then changed, so the pixel buffer
                     // has to be replaced to match: 20 x 10 samples of 4 bytes are 800 bytes.
                     p.bits = 32;
                     p.pixels.assign(size_t(20) * 10 * 4, 0x40);
                     write_tiff(t, p);
                 },
                 {"with 32 bits per sample"}});
    c.push_back({"sixteen_bit_palette", [](const std::string& t) { write_tiff(t, palette_page(20, 10, 16)); },
                 {"page 1 with 16 bits per sample"}});
    // The 8 in the expected message is the numeric value of PHOTOMETRIC_CIELAB, not a bit depth.
    c.push_back({"sixteen_bit_lab", [](const std::string& t) { write_tiff(t, pattern_page(20, 10, 16, 3, PHOTOMETRIC_CIELAB)); },
                 {"with photometric interpretation 8 and 16 bits per sample"}});
    c.push_back({"sixteen_bit_separate_planes", [](const std::string& t) {
                     TiffPage p = pattern_page(16, 10, 16, 3, PHOTOMETRIC_RGB);
                     p.planar = PLANARCONFIG_SEPARATE;
                     write_tiff(t, p);
                 },
                 {"with separated planar configuration and 16 bits per sample"}});
    c.push_back({"signed_samples", [](const std::string& t) {
                     TiffPage p = pattern_page(20, 10, 16, 1, PHOTOMETRIC_MINISBLACK);
                     p.sample_format = SAMPLEFORMAT_INT;
                     write_tiff(t, p);
                 },
                 {"with signed integer samples"}});
    c.push_back({"five_samples", [](const std::string& t) {
                     TiffPage p = pattern_page(20, 10, 8, 5, PHOTOMETRIC_SEPARATED);
                     // Separated pages default to CMYK; the multi-ink set declares that the five
                     // samples are not CMYK inks.
                     p.inkset = INKSET_MULTIINK;
                     write_tiff(t, p);
                 },
                 {"with 5 samples per pixel"}});
    c.push_back({"logluv", [](const std::string& t) { write_tiff(t, pattern_page(20, 10, 8, 3, PHOTOMETRIC_LOGLUV)); },
                 {"with photometric interpretation LogL/LogLuv"}});
    c.push_back({"floating_point_samples", [](const std::string& t) {
                     TiffPage p = pattern_page(20, 10, 8, 1, PHOTOMETRIC_MINISBLACK);
                     p.sample_format = SAMPLEFORMAT_IEEEFP;
                     write_tiff(t, p);
                 },
                 {"with floating-point samples"}});
    // The single sample of each pixel is marked as an index, but no colour map is written for it
    // to point into. The CMYK case after it does the same with the separated photometric
    // interpretation.
    c.push_back({"rgb_indexed_without_colour_map", [](const std::string& t) {
                     TiffPage p = pattern_page(20, 10, 8, 1, PHOTOMETRIC_RGB);
                     p.indexed = 1;
                     write_tiff(t, p);
                 },
                 {"has no color map"}});
    c.push_back({"cmyk_indexed_without_colour_map", [](const std::string& t) {
                     TiffPage p = pattern_page(20, 10, 8, 1, PHOTOMETRIC_SEPARATED);
                     p.indexed = 1;
                     write_tiff(t, p);
                 },
                 {"has no color map"}});
    c.push_back({"rgb_two_samples", [](const std::string& t) { write_tiff(t, pattern_page(20, 10, 8, 2, PHOTOMETRIC_RGB)); },
                 {"with 2 samples per pixel"}});
    c.push_back({"gray_two_samples_without_alpha", [](const std::string& t) {
                     write_tiff(t, pattern_page(20, 10, 4, 2, PHOTOMETRIC_MINISBLACK));
                 },
                 {"with 2 samples per pixel"}});
    // libtiff itself refuses a directory of zero width when it is read.
    c.push_back({"zero_width", [](const std::string& t) {
                     // The page is written with a real width first, so that it has image data and
                     // a complete directory, and the width is zeroed afterwards.
                     write_tiff(t, pattern_page(20, 10, 8, 1, PHOTOMETRIC_MINISBLACK));
                     patch_first_ifd_value(t, TIFFTAG_IMAGEWIDTH, 0);
                 },
                 {"with zero width", "scanline size is zero"}});
    c.push_back({"not_a_tiff", [](const std::string& t) {
                     const std::string text = "This is a text file, not an image.\n";
                     write_file(t, std::vector<uint8_t>(text.begin(), text.end()));
                 },
                 {"Can't open input file"}});
    c.push_back({"empty_file", [](const std::string& t) { write_file(t, {}); }, {"Can't open input file"}});
    // Nothing is written, so the directory listing taken before the conversion has no input in it,
    // and the test also shows that a failed open does not create one.
    c.push_back({"missing_file", [](const std::string&) {}, {"Can't open input file"}});
    c.push_back({"truncated_before_directory", [](const std::string& t) {
                     // libtiff normally writes the directory after the image data, so dropping the
                     // second half of the file loses the directory and opening fails. The next
                     // case keeps the directory intact, so there the failure comes when the strip
                     // is read.
                     write_tiff(t, pattern_page(64, 64, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW));
                     std::vector<uint8_t> bytes = read_file(t);
                     bytes.resize(bytes.size() / 2);
                     write_file(t, bytes);
                 },
                 {"Can't open input file"}});
    c.push_back({"truncated_lzw_strip", [](const std::string& t) {
                     write_tiff(t, pattern_page(64, 64, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW));
                     cut_strip_short(t);
                 },
                 {", page 1: the image data of strip 0 is damaged"}});
    // A Group 4 page in one strip is copied raw; a short read must still fail.
    c.push_back({"truncated_g4_strip_copied_raw", [](const std::string& t) {
                     write_tiff(t, bilevel_page(200, 120, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4));
                     cut_strip_short(t);
                 },
                 {"strip 0"}});
    c.push_back({"truncated_deflate_strip_copied_raw", [](const std::string& t) {
                     write_tiff(t, pattern_page(64, 64, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE));
                     cut_strip_short(t);
                 },
                 {"strip 0"}});
    c.push_back({"jpeg_strip_without_markers", [](const std::string& t) {
                     write_tiff(t, jpeg_page());
                     const uint32_t offset = read_first_ifd_value(t, TIFFTAG_STRIPOFFSETS);
                     const std::vector<uint8_t> strip = read_raw_strip(t, 0, 0);
                     // The first two bytes, the start-of-image marker, stay; the rest of the strip
                     // becomes 0x41, so no 0xFF byte is left to introduce another marker. Filling
                     // size - 2 bytes from offset + 2 ends exactly at the end of the strip and
                     // leaves the directory alone.
                     patch_bytes(t, offset + 2, std::string(strip.size() - 2, '\x41'));
                 },
                 {"Can't process JPEG data in input file"}});
    c.push_back({"jpeg_segment_longer_than_strip", [](const std::string& t) {
                     write_tiff(t, jpeg_page());
                     const uint32_t offset = read_first_ifd_value(t, TIFFTAG_STRIPOFFSETS);
                     // The first segment after the start-of-image marker
                     // claims 65000 bytes.
                     patch_bytes(t, offset + 4, "\xFD\xE8");
                 },
                 {"Can't process JPEG data in input file"}});
    c.push_back({"jpeg_marker_without_ff", [](const std::string& t) {
                     write_tiff(t, jpeg_page());
                     const uint32_t offset = read_first_ifd_value(t, TIFFTAG_STRIPOFFSETS);
                     // Offset + 2 is the 0xFF that begins the first marker after start-of-image.
                     patch_bytes(t, offset + 2, "\x12");
                 },
                 {"Can't process JPEG data in input file"}});
    // Sizes computed from the file that do not fit are refused, not wrapped.
    c.push_back({"page_too_large_rgb", [](const std::string& t) {
                     // 65000 x 65000 pixels of 3 bytes are 12,675,000,000 bytes, which does not
                     // fit in 32 bits. Rows per strip is raised together with the length so that
                     // the page still counts as one strip.
                     write_tiff(t, pattern_page(16, 16, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW));
                     patch_first_ifd_value(t, TIFFTAG_IMAGEWIDTH, 65000);
                     patch_first_ifd_value(t, TIFFTAG_IMAGELENGTH, 65000);
                     patch_first_ifd_value(t, TIFFTAG_ROWSPERSTRIP, 65000);
                 },
                 {"too large"}});
    c.push_back({"page_too_large_for_the_rgba_reader", [](const std::string& t) {
                     // The pixel count, 1,600,000,000, still fits in 32 bits; at the RGBA reader's
                     // 4 bytes per pixel the raster takes 6,400,000,000 bytes, which does not.
                     TiffPage p = pattern_page(16, 16, 8, 3, PHOTOMETRIC_YCBCR, COMPRESSION_LZW);
                     p.ycbcr_subsampling = std::array<uint16_t, 2>{1, 1};
                     write_tiff(t, p);
                     patch_first_ifd_value(t, TIFFTAG_IMAGEWIDTH, 40000);
                     patch_first_ifd_value(t, TIFFTAG_IMAGELENGTH, 40000);
                     patch_first_ifd_value(t, TIFFTAG_ROWSPERSTRIP, 40000);
                 },
                 {"too large"}});
    // Reference values libtiff's YCbCr conversion cannot use (an empty
    // luma range): refused by the check as by the conversion.
    c.push_back({"ycbcr_with_an_empty_reference_range", [](const std::string& t) {
                     TiffPage p = pattern_page(16, 16, 8, 3, PHOTOMETRIC_YCBCR, COMPRESSION_LZW);
                     p.ycbcr_subsampling = std::array<uint16_t, 2>{1, 1};
                     write_tiff(t, p);
                     // The field is added by reopening the finished file; TIFFRewriteDirectory
                     // stores the enlarged directory anew, which patching a value in place could
                     // not do. The six numbers are black and white pairs for Y, Cb and Cr, and the
                     // luma pair 0, 0 leaves a range of zero to divide by.
                     TIFF* tif = TIFFOpen(t.c_str(), "r+");
                     float reference[6] = {0, 0, 128, 255, 128, 255};
                     TIFFSetField(tif, TIFFTAG_REFERENCEBLACKWHITE, reference);
                     TIFFRewriteDirectory(tif);
                     TIFFClose(tif);
                 },
                 {"YCbCr coefficients or reference black and white are not usable"}});
    // Subsampled YCbCr in separate planes, which libtiff's RGBA reader
    // cannot convert (a fuzz finding the check once passed).
    c.push_back({"ycbcr_subsampled_in_separate_planes", [](const std::string& t) {
                     TiffPage p = pattern_page(30, 20, 8, 3, PHOTOMETRIC_YCBCR, COMPRESSION_LZW);
                     p.ycbcr_subsampling = std::array<uint16_t, 2>{2, 2};
                     p.planar = PLANARCONFIG_SEPARATE;
                     write_tiff(t, p);
                 },
                 {"libtiff's YCbCr conversion cannot read it"}});
    // Stored data that cannot hold the image the directory declares.
    c.push_back({"deflate_strip_too_short_for_its_image", [](const std::string& t) {
                     // One gray byte per pixel makes 40000 x 40000 come to 1,600,000,000 bytes,
                     // which fits in 32 bits, unlike the too-large cases above. The refusal
                     // therefore has to come from comparing the claim with the strip, which holds
                     // 64 x 64 = 4096 bytes once inflated.
                     write_tiff(t, pattern_page(64, 64, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE));
                     patch_first_ifd_value(t, TIFFTAG_IMAGEWIDTH, 40000);
                     patch_first_ifd_value(t, TIFFTAG_IMAGELENGTH, 40000);
                     patch_first_ifd_value(t, TIFFTAG_ROWSPERSTRIP, 40000);
                 },
                 {", page 1: the stored image data is too short for 40000 x 40000 pixels"}});
    c.push_back({"g4_strip_too_short_for_its_rows", [](const std::string& t) {
                     // The width stays at 200, so the 120 coded rows remain valid and the row
                     // count alone is false. Even the shortest Group 4 row takes one bit, so 65000
                     // rows need at least 8125 bytes.
                     write_tiff(t, bilevel_page(200, 120, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4));
                     patch_first_ifd_value(t, TIFFTAG_IMAGELENGTH, 65000);
                     patch_first_ifd_value(t, TIFFTAG_ROWSPERSTRIP, 65000);
                 },
                 {", page 1: the stored image data is too short for 200 x 65000 pixels"}});
    c.push_back({"uncompressed_strip_shorter_than_its_image", [](const std::string& t) {
                     // The strip holds 64 x 64 = 4096 bytes, while 64 x 640 pixels need 40960.
                     write_tiff(t, pattern_page(64, 64, 8, 1, PHOTOMETRIC_MINISBLACK));
                     patch_first_ifd_value(t, TIFFTAG_IMAGELENGTH, 640);
                     patch_first_ifd_value(t, TIFFTAG_ROWSPERSTRIP, 640);
                 },
                 {", page 1: the stored image data is too short for 64 x 640 pixels"}});
    // The tiles stored do not cover the image the directory claims.
    c.push_back({"tiled_image_larger_than_its_tiles", [](const std::string& t) {
                     // A 32 x 32 page in 16 x 16 tiles stores 4 tiles; at width 64 the directory
                     // implies 4 across and 2 down, so 8.
                     TiffPage p = pattern_page(32, 32, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE);
                     p.tile_width = p.tile_length = 16;
                     write_tiff(t, p);
                     patch_first_ifd_value(t, TIFFTAG_IMAGEWIDTH, 64);
                 },
                 {"inconsistent tile layout"}});
    // Tile offsets libtiff cannot take as they are (here: fewer than the
    // tiles) leave tiles without a place in the file; nothing of such a page
    // may be written.
    for (uint16_t compression : {uint16_t(COMPRESSION_ADOBE_DEFLATE), uint16_t(COMPRESSION_CCITTFAX4)}) {
        const bool g4 = compression == COMPRESSION_CCITTFAX4;
        // The lambda copies g4 and compression because it runs long after the loop has ended.
        c.push_back({g4 ? "g4_tiles_without_offsets" : "deflate_tiles_without_offsets", [=](const std::string& t) {
                         TiffPage p = g4 ? bilevel_page(64, 64, PHOTOMETRIC_MINISWHITE, compression)
                                         : pattern_page(64, 64, 8, 1, PHOTOMETRIC_MINISBLACK, compression);
                         p.tile_width = p.tile_length = 16;
                         write_tiff(t, p);
                         // The page has 4 x 4 = 16 tiles. With 8 offsets, tiles 0 to 7 have a
                         // place and tile 8 is the first without one, which is the number the
                         // message must name.
                         patch_first_ifd_count(t, TIFFTAG_TILEOFFSETS, 8);
                     },
                     {"inconsistent tile layout: tile 8 cannot be read"}});
    }
    // The failure comes on the second page, after the first was written.
    c.push_back({"second_page_three_bits", [](const std::string& t) {
                     write_tiff(t, {pattern_page(20, 10, 8, 3, PHOTOMETRIC_RGB), pattern_page(20, 10, 3, 1, PHOTOMETRIC_MINISBLACK)});
                 },
                 {"with 3 bits per sample"}});
    return c;
}

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, FailsWithItsMessageAndLeavesNoPdf)
{
    const RefusalCase& rc = GetParam();
    TempDir dir;
    const std::string tiff = dir.file("in.tif"), pdf = dir.file("out.pdf");
    // The listing is taken after the input is made, so the input belongs to the expected contents
    // and any other entry found later came from the conversion or the check.
    rc.make(tiff);
    const auto before = directory_entries(dir.path());

    const Conversion fresh = convert(pdf, tiff);
    EXPECT_EQ(fresh.result, 1);
    EXPECT_FALSE(file_exists(pdf)) << "a PDF was left at the target";
    EXPECT_EQ(directory_entries(dir.path()), before) << "the conversion left files behind";
    bool found = false;
    for (const auto& m : rc.message)
        found = found || contains(fresh.errors, m);
    EXPECT_TRUE(found) << "expected \"" << rc.message.front() << "\" among the errors:\n" << fresh.errors;

    // The check refuses the file as the conversion does, writing nothing.
    {
        // The capture lives in its own block, so it has ended before the next conversion runs.
        TiffMessageCapture capture;
        EXPECT_EQ(vrx_check_tiff(tiff.c_str(), nullptr), 1);
        EXPECT_EQ(directory_entries(dir.path()), before) << "the check left files behind";
        bool named = false;
        for (const auto& m : rc.message)
            named = named || capture.has_error(m);
        EXPECT_TRUE(named) << "the check's errors:\n" << capture.all_errors();
    }

    // An earlier file at the target stays as it was.
    const std::vector<uint8_t> earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r', '\n'};
    write_file(pdf, earlier);
    const Conversion again = convert(pdf, tiff);
    EXPECT_EQ(again.result, 1);
    EXPECT_EQ(read_file(pdf), earlier) << "the earlier file at the target was changed";
}

// The case names become test names, so they must be unique and consist of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Inputs, Refusal, ::testing::ValuesIn(refusal_cases()),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST(OutputRefusals, ATargetThatCannotBeCreatedFails)
{
    TempDir dir;
    // The input is a plain gray page, so the missing folder is the reason for the failure, and the
    // error must name the target.
    const std::string tiff = dir.file("in.tif"), pdf = dir.file("no-such-folder/out.pdf");
    write_tiff(tiff, pattern_page(20, 10, 8, 1, PHOTOMETRIC_MINISBLACK));
    const Conversion conv = convert(pdf, tiff);
    EXPECT_EQ(conv.result, 1);
    EXPECT_FALSE(file_exists(pdf));
    EXPECT_TRUE(contains(conv.errors, "out.pdf")) << conv.errors;
}

// A write the file system refuses (here: beyond the process's file size
// limit, as on a full disk) fails the conversion; nothing that looks like a
// finished PDF is left, and an earlier file at the target is kept.
TEST(OutputRefusals, ARefusedWriteFailsTheConversion)
{
    TempDir dir;
    const std::string tiff = dir.file("in.tif"), pdf = dir.file("out.pdf");
    // The finished PDF has to exceed the largest limit below, 150000 bytes, or the last round
    // would succeed. The RGB page alone has 300 x 200 x 3 = 180000 bytes of samples; shrinking
    // these pages may break the test.
    write_tiff(tiff, {pattern_page(300, 200, 8, 3, PHOTOMETRIC_RGB), bilevel_page(640, 400, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, true)});
    const std::vector<uint8_t> earlier = {'k', 'e', 'e', 'p', '\n'};
    write_file(pdf, earlier);
    // The rising limits stop the output at different depths. The earlier file is written once, so
    // each round also depends on the previous one having kept it.
    for (rlim_t limit : {rlim_t(100), rlim_t(20000), rlim_t(150000)}) {
        SCOPED_TRACE(limit);
        // The limit is set in a child because lowering the hard limit cannot be undone by an
        // ordinary process; the test itself must still write files, and the next round needs a
        // higher limit.
        const ProcessResult child = run_in_child([&] {
            // By default SIGXFSZ kills the process. Ignored, it lets the write fail with an error,
            // which the conversion must then report through its result.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit r{limit, limit};
            if (setrlimit(RLIMIT_FSIZE, &r) != 0)
                return 99;
            // The result becomes the child's exit code; the 99 above keeps a failed setup from
            // passing as the expected 1.
            return _tiff_pdf(pdf.c_str(), tiff.c_str());
        });
        EXPECT_TRUE(child.exited_with(1)) << child.describe();
        EXPECT_EQ(read_file(pdf), earlier);
        EXPECT_EQ(directory_entries(dir.path()), (std::vector<std::string>{"in.tif", "out.pdf"}));
    }
}

TEST(RefusalMessages, NeverUseTheFileNameAsAFormat)
{
    TempDir dir;
    // If a name were used as a format, %s and %x would read arguments that do not exist and %n
    // would write through one. The 3-bit page is chosen because its refusal quotes the input name,
    // which must come out unchanged.
    const std::string tiff = dir.file("in%s%n%x.tif"), pdf = dir.file("out%s.pdf");
    write_tiff(tiff, pattern_page(20, 10, 3, 1, PHOTOMETRIC_MINISBLACK));
    const Conversion conv = convert(pdf, tiff);
    EXPECT_EQ(conv.result, 1);
    EXPECT_TRUE(contains(conv.errors, "in%s%n%x.tif, page 1 with 3 bits per sample")) << conv.errors;
}

}  // namespace
