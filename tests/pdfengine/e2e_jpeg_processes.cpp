// Stored JPEG data goes into the PDF only where readers can decode it:
// Huffman baseline, extended or progressive frames of 8-bit samples. Other
// JPEG processes are decoded by libtiff and written losslessly, or refused
// when libtiff cannot decode them either; strips are joined with their
// tables exactly as stored.
#include <cstdio>

#include <jpeglib.h>
#include <tiffio.h>

#include "e2e_helpers.h"
#include "tiff_patch.h"

namespace e2e {
namespace {

// Offsets of the stored strips or tiles of the first directory.
std::vector<uint64_t> stored_offsets(const std::string& path, bool tiled)
{
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr)
        throw std::runtime_error("cannot open " + path);
    uint64_t* offsets = nullptr;
    const uint32_t count = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    TIFFGetField(tif, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets);
    std::vector<uint64_t> out(offsets, offsets + count);
    TIFFClose(tif);
    return out;
}

// Rewrites the frame header of every stored strip or tile: its marker code
// and its sample precision.
void patch_frames(const std::string& path, bool tiled, int code, int precision)
{
    const std::vector<uint64_t> offsets = stored_offsets(path, tiled);
    for (uint32_t k = 0; k < offsets.size(); ++k) {
        const std::vector<uint8_t> data = tiled ? read_raw_tile(path, 0, k) : read_raw_strip(path, 0, k);
        size_t at = 0;
        while (at + 12 < data.size() && !(data[at] == 0xFF && data[at + 1] == 0xC0))
            ++at;
        ASSERT_LT(at + 12, data.size()) << "no baseline frame in stored data " << k;
        if (code >= 0)
            patch_bytes(path, offsets[k] + at + 1, std::string(1, static_cast<char>(code)));
        if (precision >= 0)
            patch_bytes(path, offsets[k] + at + 4, std::string(1, static_cast<char>(precision)));
    }
}

TiffPage jpeg_page(bool tiled)
{
    TiffPage p = pattern_page(48, 40, 8, 3, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG);
    p.jpeg_rgb_input = true;
    // At 72 pixels per inch every tile edge falls on a whole point.
    p.x_resolution = p.y_resolution = 72;
    p.resolution_unit = RESUNIT_INCH;
    if (tiled)
        p.tile_width = p.tile_length = 16;
    else
        p.rows_per_strip = 16;
    return p;
}

struct ProcessCase {
    const char* name;
    bool tiled;
    int code;       // new frame marker, -1: kept
    int precision;  // new sample precision, -1: kept
};

class UnshownProcess : public ::testing::TestWithParam<ProcessCase> {};

// libjpeg decodes neither lossless frames nor 12-bit samples here: the page
// is refused, naming it, and no PDF is left.
TEST_P(UnshownProcess, IsRefusedWhenLibtiffCannotDecodeIt)
{
    const ProcessCase& pc = GetParam();
    TempDir dir;
    const std::string tiff = dir.file("in.tif"), pdf = dir.file("out.pdf");
    write_tiff(tiff, jpeg_page(pc.tiled));
    ASSERT_NO_FATAL_FAILURE(patch_frames(tiff, pc.tiled, pc.code, pc.precision));
    const Conversion c = convert(pdf, tiff);
    EXPECT_EQ(c.result, 1);
    EXPECT_TRUE(contains(c.errors, "No support for " + tiff + ", page 1: its JPEG process cannot be shown in PDF"))
        << c.errors;
    EXPECT_FALSE(file_exists(pdf));
}

INSTANTIATE_TEST_SUITE_P(Frames, UnshownProcess,
                         ::testing::Values(ProcessCase{"lossless_strips", false, 0xC3, -1},
                                           ProcessCase{"lossless_tiles", true, 0xC3, -1},
                                           ProcessCase{"twelve_bit_strips", false, -1, 12},
                                           ProcessCase{"twelve_bit_tiles", true, -1, 12}),
                         [](const ::testing::TestParamInfo<ProcessCase>& info) { return info.param.name; });

// A gray JPEG stream with arithmetic coding (SOF9), made with libjpeg.
std::vector<uint8_t> arithmetic_jpeg(const Samples& s)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = s.width;
    cinfo.image_height = s.height;
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    cinfo.arith_code = TRUE;
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(s.width);
    while (cinfo.next_scanline < cinfo.image_height) {
        for (uint32_t x = 0; x < s.width; ++x)
            row[x] = static_cast<uint8_t>(s.at(x, cinfo.next_scanline, 0));
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

// libjpeg decodes arithmetic coding, PDF readers need not: the page is
// decoded and written losslessly, so it shows exactly libtiff's pixels.
TEST(UnshownProcess, IsDecodedAndWrittenLosslesslyWhenLibtiffCanDecodeIt)
{
    TempDir dir;
    const std::string tiff = dir.file("in.tif"), pdf = dir.file("out.pdf");
    const Samples s = make_pattern(40, 24, 1, 8, 3);
    const std::vector<uint8_t> stream = arithmetic_jpeg(s);
    ASSERT_GT(stream.size(), 4u);
    TIFF* tif = TIFFOpen(tiff.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, s.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, s.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, s.height);
    ASSERT_EQ(TIFFWriteRawStrip(tif, 0, const_cast<uint8_t*>(stream.data()), static_cast<tmsize_t>(stream.size())),
              static_cast<tmsize_t>(stream.size()));
    TIFFClose(tif);
    std::string why;
    ASSERT_TRUE(rgba_decodable(tiff, 0, &why)) << why;

    const Conversion c = convert(pdf, tiff);
    ASSERT_EQ(c.result, 0) << c.errors;
    expect_pdf_structure(pdf, tiff);
    const auto images = pdf_images(pdf);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].encoding, "image") << "arithmetic-coded data passed through";
    expect_rendered(pdf, 1, oracle_page_rgb(tiff, 0));
    EXPECT_EQ(mupdf_messages(pdf), "");
}

// Shared tables that end without an end-of-image marker are taken whole;
// the page renders cleanly like libtiff's decoding of it.
class TablesWithoutEndMarker : public ::testing::TestWithParam<bool> {};

TEST_P(TablesWithoutEndMarker, AreKeptWhole)
{
    TempDir dir;
    const std::string tiff = dir.file("in.tif"), pdf = dir.file("out.pdf");
    write_tiff(tiff, jpeg_page(GetParam()));
    const std::vector<uint8_t> tables = read_jpeg_tables(tiff, 0);
    ASSERT_GT(tables.size(), 4u);
    ASSERT_EQ(tables[tables.size() - 2], 0xFF);
    ASSERT_EQ(tables[tables.size() - 1], 0xD9);
    // Two bytes fewer in the JPEGTables entry's count drop its end marker.
    std::vector<uint8_t> bytes = read_file(tiff);
    const uint32_t ifd = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | uint32_t(bytes[7]) << 24;
    const uint16_t entries = static_cast<uint16_t>(bytes[ifd] | bytes[ifd + 1] << 8);
    bool patched = false;
    for (uint16_t e = 0; e < entries; ++e) {
        uint8_t* entry = &bytes[ifd + 2 + 12 * e];
        if ((entry[0] | entry[1] << 8) != TIFFTAG_JPEGTABLES)
            continue;
        const uint32_t count = entry[4] | entry[5] << 8 | entry[6] << 16 | uint32_t(entry[7]) << 24;
        const uint32_t shorter = count - 2;
        for (int b = 0; b < 4; ++b)
            entry[4 + b] = static_cast<uint8_t>(shorter >> (8 * b));
        patched = true;
    }
    ASSERT_TRUE(patched);
    write_file(tiff, bytes);
    ASSERT_EQ(read_jpeg_tables(tiff, 0).size(), tables.size() - 2);

    const Conversion c = convert(pdf, tiff);
    ASSERT_EQ(c.result, 0) << c.errors;
    EXPECT_EQ(mupdf_messages(pdf), "");
    expect_rendered(pdf, 1, oracle_page_rgb(tiff, 0), 16, 3);
}

INSTANTIATE_TEST_SUITE_P(Layouts, TablesWithoutEndMarker, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "tiles" : "strips"; });

}  // namespace
}  // namespace e2e
