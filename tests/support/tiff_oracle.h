// What a TIFF page should look like, and what it stores, read through
// libtiff: the oracle that converted PDF pages are compared with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "patterns.h"
#include "raster.h"

namespace vrxtest {

// The page's pixels through libtiff's RGBA reader, in stored row order
// (row 0 = the first stored row), 4 channels. Throws std::runtime_error with
// libtiff's reason when the reader cannot decode the page.
Raster decode_rgba_stored(const std::string& path, unsigned directory);

// The page as it should appear: the RGBA reader's colours, alpha dropped,
// with the orientation tag applied (orientations 5 to 8 exchange width and
// height). Not for pages with alpha: a PDF composites those onto white.
Raster oracle_page_rgb(const std::string& path, unsigned directory);

// True when the RGBA reader can decode the page; otherwise why is set.
bool rgba_decodable(const std::string& path, unsigned directory, std::string* why);

// The decoded samples of the page (TIFFReadEncodedStrip/Tile), separate
// planes interleaved, unpacked; in stored order.
Samples read_decoded_samples(const std::string& path, unsigned directory);

// Stored (still compressed) bytes of one strip or tile, and the JPEG tables.
std::vector<uint8_t> read_raw_strip(const std::string& path, unsigned directory, uint32_t strip);
std::vector<uint8_t> read_raw_tile(const std::string& path, unsigned directory, uint32_t tile);
std::vector<uint8_t> read_jpeg_tables(const std::string& path, unsigned directory);

// One directory of a TIFF file, with what decides whether and where it
// becomes a PDF page and how large that page is.
struct TiffDirectoryInfo {
    unsigned directory = 0;
    bool is_page = false;
    uint32_t sort_key = 0;
    uint32_t width = 0, height = 0;
    uint16_t orientation = 1;
    float x_resolution = 0, y_resolution = 0;  // 0 when absent
    uint16_t resolution_unit = 2;
    uint16_t compression = 1, photometric = 0, bits = 1, samples = 1, planar = 1;
    bool tiled = false;
    uint32_t strips_or_tiles = 0;
};

// Every directory of the file; throws when the file cannot be opened.
std::vector<TiffDirectoryInfo> list_directories(const std::string& path);

// The page directories in PDF page order: by the page's sort key (PageNumber,
// else the running count of untagged pages), equal keys in directory order.
std::vector<TiffDirectoryInfo> pdf_page_order(const std::vector<TiffDirectoryInfo>& dirs);

struct PageSize {
    double width = 0, height = 0;  // points
};

// The media box size of a page: the image size at its resolution (300 pixels
// per inch when none; centimetre units converted; with unit "none" the
// resolutions give only the aspect ratio, the page is laid out at 300 in y),
// width and height exchanged for orientations 5 to 8.
PageSize expected_page_size(const TiffDirectoryInfo& d);

}  // namespace vrxtest
