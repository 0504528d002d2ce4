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

// A JPEG stream with arithmetic coding (SOF9), made with libjpeg, of the
// part of `s` at x0, y0 of w x h pixels: gray, or RGB coded as YCbCr with
// 2x2 subsampled chroma (libjpeg's default).
std::vector<uint8_t> arithmetic_jpeg(const Samples& s, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = w;
    cinfo.image_height = h;
    cinfo.input_components = s.channels;
    cinfo.in_color_space = s.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    cinfo.arith_code = TRUE;
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(size_t(w) * s.channels);
    while (cinfo.next_scanline < cinfo.image_height) {
        for (uint32_t x = 0; x < w; ++x)
            for (uint16_t c = 0; c < s.channels; ++c)
                row[size_t(x) * s.channels + c] = static_cast<uint8_t>(s.at(x0 + x, y0 + cinfo.next_scanline, c));
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

// A page whose strip (gray) or 32 x 32 tiles (YCbCr) are arithmetic-coded
// JPEG streams.
void write_arithmetic_page(const std::string& path, bool tiled)
{
    const uint32_t w = tiled ? 64 : 40, h = tiled ? 64 : 24;
    const Samples s = make_pattern(w, h, tiled ? 3 : 1, 8, 3);
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, s.channels);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, tiled ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 72.0);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 72.0);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (tiled) {
        TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, 2, 2);
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, 32);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, 32);
        for (uint32_t t = 0; t < 4; ++t) {
            std::vector<uint8_t> stream = arithmetic_jpeg(s, t % 2 * 32, t / 2 * 32, 32, 32);
            ASSERT_EQ(TIFFWriteRawTile(tif, t, stream.data(), static_cast<tmsize_t>(stream.size())),
                      static_cast<tmsize_t>(stream.size()));
        }
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
        std::vector<uint8_t> stream = arithmetic_jpeg(s, 0, 0, w, h);
        ASSERT_EQ(TIFFWriteRawStrip(tif, 0, stream.data(), static_cast<tmsize_t>(stream.size())),
                  static_cast<tmsize_t>(stream.size()));
    }
    TIFFClose(tif);
}

class DecodableProcess : public ::testing::TestWithParam<bool> {};

// libjpeg decodes arithmetic coding, PDF readers need not: the page is
// decoded and written losslessly, so it shows exactly libtiff's pixels.
TEST_P(DecodableProcess, IsDecodedAndWrittenLosslessly)
{
    TempDir dir;
    const std::string tiff = dir.file("in.tif"), pdf = dir.file("out.pdf");
    ASSERT_NO_FATAL_FAILURE(write_arithmetic_page(tiff, GetParam()));
    std::string why;
    ASSERT_TRUE(rgba_decodable(tiff, 0, &why)) << why;

    const Conversion c = convert(pdf, tiff);
    ASSERT_EQ(c.result, 0) << c.errors;
    expect_pdf_structure(pdf, tiff);
    for (const auto& im : pdf_images(pdf))
        EXPECT_EQ(im.encoding, "image") << "arithmetic-coded data passed through";
    expect_rendered(pdf, 1, oracle_page_rgb(tiff, 0));
    EXPECT_EQ(mupdf_messages(pdf), "");
}

INSTANTIATE_TEST_SUITE_P(Layouts, DecodableProcess, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ycbcr_tiles" : "gray_strip";
                         });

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
    patch_first_ifd_count(tiff, TIFFTAG_JPEGTABLES, static_cast<uint32_t>(tables.size() - 2));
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
