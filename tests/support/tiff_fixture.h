// Writes TIFF fixtures with libtiff from a plain description of each page, and
// checks the written file's key tags afterwards so that a fixture that came
// out different from its description fails loudly.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <tiffio.h>

namespace vrxtest {

struct TiffPage {
    uint32_t width = 16;
    uint32_t height = 16;
    uint16_t bits = 8;
    uint16_t samples = 1;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;

    uint16_t compression = COMPRESSION_NONE;  // NONE, LZW, PACKBITS, DEFLATE, ADOBE_DEFLATE, CCITTFAX4/3, JPEG, ...
    uint16_t predictor = 1;                   // 1 none, 2 horizontal, 3 floating point
    int jpeg_quality = 90;
    // JPEG with photometric YCbCr: pixels are given as RGB and libtiff's
    // JPEGCOLORMODE_RGB turns them into YCbCr JPEG data (subsampled 2x2).
    bool jpeg_rgb_input = false;
    uint32_t g3_options = 0;  // Group 3 options (GROUP3OPT_*)

    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t fill_order = 0;       // 0: tag absent (libtiff writes none), 1 or 2
    uint32_t rows_per_strip = 0;   // 0: one strip for the whole image
    uint32_t tile_width = 0;       // non-zero: tiled, multiples of 16
    uint32_t tile_length = 0;

    uint16_t orientation = 0;  // 0: tag absent; 1 .. 8 written as given
    std::optional<float> x_resolution;
    std::optional<float> y_resolution;
    std::optional<uint16_t> resolution_unit;  // RESUNIT_NONE/INCH/CENTIMETER

    std::vector<uint16_t> extra_samples;  // EXTRASAMPLE_UNSPECIFIED/ASSOCALPHA/UNASSALPHA
    std::optional<uint16_t> sample_format;
    std::vector<uint8_t> icc_profile;
    // Transfer function: 1 or 3 tables of 2^bits entries each.
    std::vector<std::vector<uint16_t>> transfer;
    std::optional<std::array<float, 2>> white_point;
    std::optional<std::array<float, 6>> primaries;
    // Colour map: red, green and blue arrays of 2^bits entries each.
    std::vector<uint16_t> colormap_red, colormap_green, colormap_blue;
    std::optional<uint16_t> indexed;
    std::optional<uint16_t> inkset;
    // YCbCr subsampling for uncompressed or non-JPEG YCbCr (1, 1 = none).
    std::optional<std::array<uint16_t, 2>> ycbcr_subsampling;

    std::optional<uint32_t> subfile_type;
    // libtiff 4.5 neither writes nor reads OSubfileType (setting it throws).
    std::optional<uint16_t> osubfile_type;
    std::optional<std::pair<uint16_t, uint16_t>> page_number;  // (page, total)
    std::string date_time, image_description, software, artist, document_name, copyright;

    // The decoded pixels in TIFF's contiguous layout (pack_samples), always
    // interleaved; the writer splits them into planes for PLANARCONFIG_SEPARATE.
    // For JPEG with jpeg_rgb_input they are 8-bit RGB.
    std::vector<uint8_t> pixels;
};

// Writes pages one at a time, so that large documents need memory for one
// page only; close() checks the written file like write_tiff. Throws
// std::runtime_error on any failure.
class TiffFileWriter {
public:
    // `big`: a BigTIFF file (64-bit offsets) instead of a classic one;
    // `big_endian`: the file in big-endian byte order (samples wider than
    // a byte given in the machine's order are stored swapped).
    explicit TiffFileWriter(const std::string& path, bool big = false, bool big_endian = false);
    ~TiffFileWriter();
    TiffFileWriter(const TiffFileWriter&) = delete;
    TiffFileWriter& operator=(const TiffFileWriter&) = delete;

    void add(const TiffPage& page);
    void close();

private:
    std::string path_;
    TIFF* tif_ = nullptr;
    std::vector<TiffPage> shapes_;  // the pages written so far, without pixels
    std::string messages_;          // libtiff's messages for this handle
};

// Writes the pages as directories of one (classic, little-endian) TIFF file,
// then re-opens it and checks every directory's compression, photometric,
// bits, samples, tiling and strip or tile count. Throws std::runtime_error
// with the file name and the offending field on any failure.
void write_tiff(const std::string& path, const std::vector<TiffPage>& pages);
inline void write_tiff(const std::string& path, const TiffPage& page) { write_tiff(path, std::vector<TiffPage>{page}); }
// The same as a BigTIFF file.
void write_bigtiff(const std::string& path, const std::vector<TiffPage>& pages);
// The same as a classic big-endian file.
void write_tiff_big_endian(const std::string& path, const std::vector<TiffPage>& pages);

// A colour-map channel of 2^bits entries; with eight_bit_values the entries
// stay in 0..255 (as many files in the wild store them), else 0..65535.
std::vector<uint16_t> make_colormap_channel(uint16_t bits, int channel, bool eight_bit_values = false);

// A small but structurally valid ICC profile header (128 bytes + empty tag
// table) for the given colour space signature ("GRAY", "RGB ", "CMYK").
std::vector<uint8_t> make_icc_profile(const char signature[4]);

// A transfer table of 2^bits entries following a gamma curve.
std::vector<uint16_t> make_transfer_table(uint16_t bits, double gamma);

// A one-page Group 4 file of a white image stored in one tile of the given
// size, which must cover the image: a few hundred bytes however large the
// tile, since a white row codes in one bit whatever its width.
void write_white_g4_tile(const std::string& path, uint32_t image_width, uint32_t image_length, uint32_t tile_width,
                         uint32_t tile_length);

}  // namespace vrxtest
