// 8-bit rasters (gray, RGB, RGBA or CMYK, row by row from the top) and their
// comparison, with a report that names the first differing pixel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vrxtest {

struct Raster {
    uint32_t width = 0;
    uint32_t height = 0;
    int channels = 3;
    std::vector<uint8_t> pixels;

    const uint8_t* at(uint32_t x, uint32_t y) const
    {
        return pixels.data() + (static_cast<size_t>(y) * width + x) * channels;
    }
    uint8_t* at(uint32_t x, uint32_t y) { return pixels.data() + (static_cast<size_t>(y) * width + x) * channels; }
};

Raster make_raster(uint32_t width, uint32_t height, int channels);

// The raster as the TIFF orientation tag (1 .. 8) says the page looks, given
// the raster in stored order (row 0 = first stored row). Orientations 5 to 8
// exchange width and height; 0 and values above 8 leave it unchanged.
Raster apply_orientation(const Raster& stored, uint16_t orientation);

// Drops the alpha channel of an RGBA raster (no compositing).
Raster drop_alpha(const Raster& rgba);

// Gray to RGB by repeating the value.
Raster gray_to_rgb(const Raster& gray);

struct RasterDiff {
    bool same = false;
    int max_difference = 0;   // largest absolute sample difference
    size_t differing = 0;     // samples differing by more than the tolerance
    std::string report;       // empty when same
};

// Compares two rasters of equal size and channel count; samples may differ by
// at most tolerance. The report gives the sizes, the first pixel beyond the
// tolerance with both values, the count and the largest difference.
RasterDiff compare_rasters(const Raster& actual, const Raster& expected, int tolerance = 0);

// Mean absolute sample difference (for lossy comparisons that also need an
// overall closeness bound).
double mean_abs_difference(const Raster& a, const Raster& b);

}  // namespace vrxtest
