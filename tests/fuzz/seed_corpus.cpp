// Writes the fuzzers' seed corpus into a folder: small TIFF files across the
// codecs, layouts and colour models the merge and the engine handle
// (OUT/tiff), and the JPEG strips of the JPEG files in the walker's input
// layout (OUT/jpeg_strips). Every file is a few kilobytes at most, so the
// fuzzers mutate quickly from many starting points.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <tiffio.h>

#include "g4_codes_input.h"
#include "jpeg_strips_input.h"
#include "patterns.h"
#include "tiff_fixture.h"

namespace {

using vrxtest::TiffPage;

// Builds a page whose pixels fit the given size, depth and sample count. A later edit through with
// does not rebuild them, so an edit that changes width, height, bits or samples must also replace
// pixels.
TiffPage pattern(uint32_t width, uint32_t height, uint16_t bits, uint16_t samples, uint16_t photometric,
                 uint16_t compression = COMPRESSION_NONE)
{
    TiffPage p;
    p.width = width;
    p.height = height;
    p.bits = bits;
    p.samples = samples;
    p.photometric = photometric;
    p.compression = compression;
    p.pixels = vrxtest::pack_samples(vrxtest::make_pattern(width, height, samples, bits), bits);
    return p;
}

TiffPage bilevel(uint32_t width, uint32_t height, uint16_t photometric, uint16_t compression)
{
    TiffPage p = pattern(width, height, 1, 1, photometric, compression);
    // Text-like content replaces the pixels that pattern made; size and depth stay the same, so
    // the other fields still fit.
    p.pixels = vrxtest::pack_samples(vrxtest::make_text_bilevel(width, height), 1);
    return p;
}

// A palette page is complete only with all three colour maps, and TIFF wants 2^bits entries in
// each: 16 for 4 bits, 256 for 8.
TiffPage palette(uint16_t bits, uint16_t compression)
{
    TiffPage p = pattern(30, 20, bits, 1, PHOTOMETRIC_PALETTE, compression);
    p.colormap_red = vrxtest::make_colormap_channel(bits, 0);
    p.colormap_green = vrxtest::make_colormap_channel(bits, 1);
    p.colormap_blue = vrxtest::make_colormap_channel(bits, 2);
    return p;
}

// The samples are made as 8-bit RGB although the page is tagged YCbCr, which is why jpeg_rgb_input
// is set too. bits is not assigned here, so the pixels rely on the default of TiffPage being 8.
TiffPage jpeg_rgb(uint32_t width, uint32_t height)
{
    TiffPage p;
    p.width = width;
    p.height = height;
    p.samples = 3;
    p.photometric = PHOTOMETRIC_YCBCR;
    p.compression = COMPRESSION_JPEG;
    p.jpeg_rgb_input = true;
    p.pixels = vrxtest::pack_samples(vrxtest::make_pattern(width, height, 3, 8), 8);
    return p;
}

// Takes the page by value and returns the edited copy, so that a seed can be written as a single
// expression.
template <typename Edit>
TiffPage with(TiffPage p, Edit edit)
{
    edit(p);
    return p;
}

// The name becomes the file stem in every output folder, so two seeds with one name would
// overwrite each other. The pages are built only when the function is called, one seed at a time.
struct Seed {
    std::string name;
    std::function<std::vector<TiffPage>()> pages;
};

// The lambdas capture nothing, so they stay valid after this function returns.
std::vector<Seed> seeds()
{
    using P = std::vector<TiffPage>;
    std::vector<Seed> s;
    // 30 rows in strips of 8 give four strips, the last with 6 rows.
    s.push_back({"gray8_strips", [] { return P{with(pattern(40, 30, 8, 1, PHOTOMETRIC_MINISBLACK), [](TiffPage& p) { p.rows_per_strip = 8; })}; }});
    // Predictor 2 stores differences between neighbouring samples; libtiff applies it only with
    // codecs that support predictors, such as LZW and Deflate.
    s.push_back({"gray8_lzw_predictor", [] { return P{with(pattern(37, 21, 8, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_LZW), [](TiffPage& p) { p.predictor = 2; })}; }});
    s.push_back({"gray16_deflate", [] { return P{pattern(20, 14, 16, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE)}; }});
    // 33 samples of 4 bits take 16.5 bytes, so each row ends in half a byte of padding.
    s.push_back({"gray4_packbits", [] { return P{pattern(33, 17, 4, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS)}; }});
    s.push_back({"gray2_none", [] { return P{pattern(29, 11, 2, 1, PHOTOMETRIC_MINISWHITE)}; }});
    s.push_back({"float32_predictor", [] {
                     // pattern is called with 8 bits only to fill in the common fields; its pixels
                     // are replaced below once bits is 32. Predictor 3 is the floating-point one
                     // and needs the IEEE sample format.
                     TiffPage p = pattern(16, 8, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE);
                     p.bits = 32;
                     p.sample_format = SAMPLEFORMAT_IEEEFP;
                     p.predictor = 3;
                     // One float per pixel, 16 x 8 = 128 values or 512 bytes, running from 0 to 1
                     // in steps of 1/16 and starting over after 17 values.
                     std::vector<float> values(size_t{p.width} * p.height);
                     for (size_t i = 0; i < values.size(); ++i)
                         values[i] = static_cast<float>(i % 17) / 16.0f;
                     p.pixels.assign(reinterpret_cast<const uint8_t*>(values.data()),
                                     reinterpret_cast<const uint8_t*>(values.data() + values.size()));
                     return P{p};
                 }});
    s.push_back({"g4_miniswhite", [] { return P{bilevel(120, 60, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4)}; }});
    // 48 rows give three strips of 16. The reversed fill order also reaches the Group 4 seeds,
    // where write_g4_seeds sets lsb_first from it.
    s.push_back({"g4_strips_lsb", [] { return P{with(bilevel(96, 48, PHOTOMETRIC_MINISBLACK, COMPRESSION_CCITTFAX4), [](TiffPage& p) { p.rows_per_strip = 16; p.fill_order = FILLORDER_LSB2MSB; })}; }});
    // Fill bits pad the data so that each end-of-line code ends on a byte boundary. Being Group 3,
    // this page yields no Group 4 seed.
    s.push_back({"g3_2d", [] { return P{with(bilevel(100, 40, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX3), [](TiffPage& p) { p.g3_options = GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS; })}; }});
    s.push_back({"g3_1d", [] { return P{bilevel(64, 20, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX3)}; }});
    // 70 x 40 pixels need 3 x 3 tiles of 32 x 16, so the right column and the bottom row are
    // partly padding. TIFF tile sides must be multiples of 16.
    s.push_back({"bilevel_deflate_tiles", [] { return P{with(bilevel(70, 40, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE), [](TiffPage& p) { p.tile_width = 32; p.tile_length = 16; })}; }});
    s.push_back({"jpeg_ycbcr_strips", [] { return P{with(jpeg_rgb(48, 40), [](TiffPage& p) { p.rows_per_strip = 16; })}; }});
    // 30 rows split into 16 and 14, so the last strip ends inside a row of 8 x 8 JPEG blocks. In
    // the seed above, the last strip has 8 rows and ends on a block boundary.
    s.push_back({"jpeg_ycbcr_short_last_strip", [] { return P{with(jpeg_rgb(40, 30), [](TiffPage& p) { p.rows_per_strip = 16; })}; }});
    s.push_back({"jpeg_ycbcr_tiles", [] { return P{with(jpeg_rgb(48, 40), [](TiffPage& p) { p.tile_width = 32; p.tile_length = 16; })}; }});
    // Grey has no subsampled chroma, so strips of 8 rows, one row of blocks, are enough for JPEG.
    s.push_back({"jpeg_gray_strips", [] { return P{with(pattern(40, 24, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_JPEG), [](TiffPage& p) { p.rows_per_strip = 8; })}; }});
    s.push_back({"jpeg_rgb", [] { return P{pattern(24, 16, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_JPEG)}; }});
    s.push_back({"rgb_tiles", [] { return P{with(pattern(40, 24, 8, 3, PHOTOMETRIC_RGB), [](TiffPage& p) { p.tile_width = 16; p.tile_length = 16; })}; }});
    s.push_back({"rgb16_lzw", [] { return P{pattern(12, 10, 16, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW)}; }});
    // With separate planes each sample has strips of its own: 20 rows make 7, 7 and 6, so three
    // planes hold nine strips.
    s.push_back({"rgb_planar_strips", [] { return P{with(pattern(30, 20, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW), [](TiffPage& p) { p.planar = PLANARCONFIG_SEPARATE; p.rows_per_strip = 7; })}; }});
    s.push_back({"rgb_planar_tiles", [] { return P{with(pattern(40, 20, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE), [](TiffPage& p) { p.planar = PLANARCONFIG_SEPARATE; p.tile_width = 16; p.tile_length = 16; })}; }});
    // RGB accounts for three of the four samples; the fourth has to be declared as an extra
    // sample.
    s.push_back({"rgba_unassociated", [] { return P{with(pattern(20, 12, 8, 4, PHOTOMETRIC_RGB), [](TiffPage& p) { p.extra_samples = {EXTRASAMPLE_UNASSALPHA}; })}; }});
    s.push_back({"gray_alpha_associated", [] { return P{with(pattern(20, 12, 8, 2, PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS), [](TiffPage& p) { p.extra_samples = {EXTRASAMPLE_ASSOCALPHA}; })}; }});
    s.push_back({"cmyk", [] { return P{with(pattern(20, 12, 8, 4, PHOTOMETRIC_SEPARATED), [](TiffPage& p) { p.inkset = INKSET_CMYK; })}; }});
    s.push_back({"lab", [] { return P{pattern(16, 10, 8, 3, PHOTOMETRIC_CIELAB)}; }});
    // TIFF assumes 2 x 2 subsampling when the tag is absent, so 1 x 1 must be set for pixels that
    // carry all three samples.
    s.push_back({"ycbcr_unsubsampled", [] { return P{with(pattern(20, 12, 8, 3, PHOTOMETRIC_YCBCR), [](TiffPage& p) { p.ycbcr_subsampling = std::array<uint16_t, 2>{1, 1}; })}; }});
    s.push_back({"palette4", [] { return P{palette(4, COMPRESSION_NONE)}; }});
    s.push_back({"palette8_lzw_tiles", [] { return P{with(palette(8, COMPRESSION_LZW), [](TiffPage& p) { p.tile_width = 16; p.tile_length = 16; })}; }});
    // Gives each channel a transfer curve of its own, the axes different resolutions and the page
    // an orientation that swaps width and height, so mixed-up channels or axes change the result.
    s.push_back({"icc_transfer_orientation", [] {
                     return P{with(pattern(18, 12, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_PACKBITS), [](TiffPage& p) {
                         p.icc_profile = vrxtest::make_icc_profile("RGB ");
                         p.transfer = {vrxtest::make_transfer_table(8, 2.0), vrxtest::make_transfer_table(8, 2.2),
                                       vrxtest::make_transfer_table(8, 2.4)};
                         p.orientation = ORIENTATION_RIGHTTOP;
                         p.x_resolution = 300.0f;
                         p.y_resolution = 150.0f;
                         p.resolution_unit = RESUNIT_INCH;
                     })};
                 }});
    // Page numbers count from 0, so (2, 3) marks the last of three pages. Only the first page
    // yields a Group 4 seed and only the second a JPEG seed.
    s.push_back({"three_pages", [] {
                     return P{bilevel(64, 32, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4),
                              with(jpeg_rgb(32, 16), [](TiffPage& p) { p.rows_per_strip = 16; }),
                              with(pattern(20, 10, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW), [](TiffPage& p) { p.subfile_type = FILETYPE_PAGE; p.page_number = std::make_pair<uint16_t, uint16_t>(2, 3); })};
                 }});
    // The second directory is marked as a reduced image, here at half the width and height of the
    // page before it.
    s.push_back({"page_and_reduced_image", [] {
                     return P{pattern(32, 16, 8, 1, PHOTOMETRIC_MINISBLACK),
                              with(pattern(16, 8, 8, 1, PHOTOMETRIC_MINISBLACK), [](TiffPage& p) { p.subfile_type = FILETYPE_REDUCEDIMAGE; })};
                 }});
    return s;
}

// Subsampled YCbCr in other codecs than JPEG: packed blocks of four luma and
// two chroma samples, which the fixture writer does not lay out.
void write_subsampled_ycbcr(const std::string& path, uint16_t compression, bool tiled)
{
    // Every later step runs only while ok holds, so the file is closed in one place before an
    // error is thrown.
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (tif == nullptr)
        throw std::runtime_error("cannot create " + path);
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 32) && TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 30) &&
              TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8) && TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3) &&
              TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR) &&
              TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tif, TIFFTAG_COMPRESSION, compression) &&
              TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, 2, 2);
    // 32 x 30 pixels become four 16 x 16 tiles or three strips of 10 rows. Strip heights must stay
    // even, because each block covers two rows.
    ok = ok && (tiled ? TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16) && TIFFSetField(tif, TIFFTAG_TILELENGTH, 16)
                      : TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 10));
    // The layout tags must be set by now, since libtiff derives the piece count and size from
    // them.
    const uint32_t pieces = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    // For subsampled data the size counts packed blocks of 6 bytes: a 16 x 16 tile has 8 x 8
    // blocks, 384 bytes, and a strip 16 x 5 blocks, 480 bytes.
    const tmsize_t size = tiled ? TIFFTileSize(tif) : TIFFStripSize(tif);
    std::vector<uint8_t> data(static_cast<size_t>(size));
    for (uint32_t n = 0; ok && n < pieces; ++n) {
        // Positions 0 to 3 of each 6 bytes are luma, from 16 to 235; positions 4 and 5 are chroma,
        // from 128 to 167. In piece 0, byte 4 becomes 128 + 12 = 140. Adding n makes the pieces
        // differ.
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<uint8_t>(i % 6 < 4 ? 16 + (i * 7 + static_cast<size_t>(n) * 31) % 220 : 128 + (i * 3 + n) % 40);
        ok = (tiled ? TIFFWriteEncodedTile(tif, n, data.data(), size) : TIFFWriteEncodedStrip(tif, n, data.data(), size)) >= 0;
    }
    ok = ok && TIFFWriteDirectory(tif);
    TIFFClose(tif);
    if (!ok)
        throw std::runtime_error("cannot write " + path);
}

void write_seed(const std::filesystem::path& file, const std::vector<uint8_t>& bytes)
{
    std::ofstream stream(file, std::ios::binary);
    stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open or write leaves the stream in a failed state, and flushing brings out errors
    // still held in the buffer, so one test covers all three.
    if (!stream.flush())
        throw std::runtime_error("cannot write " + file.string());
}

// The Group 4 check's input for every Group 4 strip of a file.
void write_g4_seeds(const std::string& tiff_path, const std::filesystem::path& out, const std::string& name)
{
    TIFF* tif = TIFFOpen(tiff_path.c_str(), "r");
    if (tif == nullptr)
        throw std::runtime_error("cannot read back " + tiff_path);
    // Counts across all directories of the file, so strips of different pages never get the same
    // name.
    int strip_number = 0;
    do {
        uint16_t compression = 0, fill = FILLORDER_MSB2LSB;
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
        // In a do-while loop, continue jumps to the condition, so the next directory is still
        // read.
        if (compression != COMPRESSION_CCITTFAX4 || TIFFIsTiled(tif))
            continue;
        // The tag is usually absent; the defaulted getter then reports most significant bit first.
        TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fill);
        uint32_t width = 0, length = 0, rows_per_strip = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &length);
        // Without the tag, libtiff reports the largest 32-bit value, which the clamp to length
        // below turns into one strip for the whole page.
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
        // The array belongs to libtiff: it must not be freed, and it is valid only until the next
        // directory is read.
        uint64_t* counts = nullptr;
        TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts);
        for (uint32_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
            vrxfuzz::G4Codes codes;
            codes.width = width;
            const uint32_t strip_rows = std::min(std::max(rows_per_strip, 1u), length);
            // The last strip holds only what is left: with 40 rows in strips of 16, strip 2 gets
            // 40 - 32 = 8. The inner min keeps the unsigned subtraction from wrapping, and 255 is
            // the most the one-byte row count can hold.
            codes.rows = std::min(std::min(strip_rows, length - std::min(length, s * strip_rows)), 255u);
            codes.lsb_first = fill == FILLORDER_LSB2MSB;
            codes.data.resize(static_cast<size_t>(counts[s]));
            // The raw read neither decodes the data nor reverses its bits, so the bytes match the
            // lsb_first flag stored with them.
            if (TIFFReadRawStrip(tif, s, codes.data.data(), static_cast<tmsize_t>(codes.data.size())) < 0)
                throw std::runtime_error("cannot read a strip of " + tiff_path);
            write_seed(out / (name + "_" + std::to_string(strip_number++) + ".bin"), vrxfuzz::format_g4_codes(codes));
        }
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
}

// The walker's input for every JPEG page of a file with strips.
void write_jpeg_seeds(const std::string& tiff_path, const std::filesystem::path& out, const std::string& name)
{
    namespace fs = std::filesystem;
    TIFF* tif = TIFFOpen(tiff_path.c_str(), "r");
    if (tif == nullptr)
        throw std::runtime_error("cannot read back " + tiff_path);
    // Counts only the JPEG pages that are written, so the number can differ from the page's place
    // in the file.
    int page_number = 0;
    do {
        uint16_t compression = 0;
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
        if (compression != COMPRESSION_JPEG || TIFFIsTiled(tif))
            continue;
        vrxfuzz::JpegPage page;
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &page.image_length);
        uint32_t tables_size = 0;
        void* tables = nullptr;
        // libtiff keeps ownership of the tables, so they are copied. A page without them keeps an
        // empty vector, which the layout stores as length 0.
        if (TIFFGetField(tif, TIFFTAG_JPEGTABLES, &tables_size, &tables) && tables != nullptr)
            page.tables.assign(static_cast<uint8_t*>(tables), static_cast<uint8_t*>(tables) + tables_size);
        uint64_t* counts = nullptr;
        TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts);
        for (uint32_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
            std::vector<uint8_t> strip(static_cast<size_t>(counts[s]));
            if (TIFFReadRawStrip(tif, s, strip.data(), static_cast<tmsize_t>(strip.size())) < 0)
                throw std::runtime_error("cannot read a strip of " + tiff_path);
            // Strips must be added in file order, since the layout records no index and the walker
            // numbers them by position.
            page.strips.push_back(std::move(strip));
        }
        write_seed(out / (name + "_" + std::to_string(page_number++) + ".bin"), vrxfuzz::format_jpeg_page(page));
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        static_cast<void>(std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]));
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path tiffs = fs::path(argv[1]) / "tiff", jpegs = fs::path(argv[1]) / "jpeg_strips";
    const fs::path g4 = fs::path(argv[1]) / "g4_codes";
    try {
        // Existing folders are accepted, so a second run overwrites files of the same name and
        // leaves others in place.
        fs::create_directories(tiffs);
        fs::create_directories(jpegs);
        fs::create_directories(g4);
        for (const Seed& seed : seeds()) {
            const std::string path = (tiffs / (seed.name + ".tif")).string();
            // The TIFF file must be complete first, because both calls below open it again to take
            // out its coded strips. A file without JPEG or Group 4 strips adds nothing to their
            // folders.
            vrxtest::write_tiff(path, seed.pages());
            write_jpeg_seeds(path, jpegs, seed.name);
            write_g4_seeds(path, g4, seed.name);
        }
        // These files hold neither JPEG nor Group 4 data, so no strip seeds are taken from them.
        write_subsampled_ycbcr((tiffs / "ycbcr420_tiles.tif").string(), COMPRESSION_NONE, true);
        write_subsampled_ycbcr((tiffs / "ycbcr420_lzw_tiles.tif").string(), COMPRESSION_LZW, true);
        write_subsampled_ycbcr((tiffs / "ycbcr420_deflate_strips.tif").string(), COMPRESSION_ADOBE_DEFLATE, false);
    } catch (const std::exception& e) {
        // Any failure stops the whole run with status 1, leaving the files already written; status
        // 2 is kept for wrong usage.
        static_cast<void>(std::fprintf(stderr, "%s\n", e.what()));
        return 1;
    }
    return 0;
}
