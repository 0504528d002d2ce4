/*
 * Creates, converts and compares 8-bit rasters held as one interleaved byte buffer. The
 * conversions allocate their result through make_raster() and leave the input as it was, so steps
 * can be chained before the final comparison. compare_rasters() gives a verdict with a readable
 * report, while mean_abs_difference() gives one number for the whole image.
 */
#include "raster.h"

#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace vrxtest {

Raster make_raster(uint32_t width, uint32_t height, int channels)
{
    Raster r;
    r.width = width;
    r.height = height;
    r.channels = channels;
    // The cast comes first so that the product is computed in size_t and not in 32 bits. Samples
    // start at 0.
    r.pixels.assign(static_cast<size_t>(width) * height * channels, 0);
    return r;
}

Raster apply_orientation(const Raster& s, uint16_t orientation)
{
    // These four orientations swap rows and columns, so the result takes its width from the stored
    // height.
    const bool turned = orientation >= 5 && orientation <= 8;
    Raster d = make_raster(turned ? s.height : s.width, turned ? s.width : s.height, s.channels);
    const uint32_t w = s.width, h = s.height;
    for (uint32_t y = 0; y < d.height; ++y) {
        for (uint32_t x = 0; x < d.width; ++x) {
            // (sx, sy) is the stored pixel shown at display position (x, y).
            uint32_t sx = x, sy = y;
            // w and h are the stored sizes. Take orientation 6 with a stored raster 3 wide and 2
            // high: the result is 2 wide and 3 high, display (0, 0) reads stored (0, 1), and
            // display (1, 2) reads stored (2, 0).
            switch (orientation) {
            case 2: sx = w - 1 - x; break;
            case 3: sx = w - 1 - x; sy = h - 1 - y; break;
            case 4: sy = h - 1 - y; break;
            case 5: sx = y; sy = x; break;
            case 6: sx = y; sy = h - 1 - x; break;
            case 7: sx = w - 1 - y; sy = h - 1 - x; break;
            case 8: sx = w - 1 - y; sy = x; break;
            default: break;
            }
            const uint8_t* src = s.at(sx, sy);
            uint8_t* dst = d.at(x, y);
            for (int c = 0; c < s.channels; ++c)
                dst[c] = src[c];
        }
    }
    return d;
}

Raster drop_alpha(const Raster& rgba)
{
    if (rgba.channels != 4)
        throw std::invalid_argument("drop_alpha: raster is not RGBA");
    Raster r = make_raster(rgba.width, rgba.height, 3);
    // Rows have no padding, so one index runs over the whole image: pixel i starts at byte 4i in
    // the source and 3i in the result.
    for (size_t i = 0, n = static_cast<size_t>(rgba.width) * rgba.height; i < n; ++i)
        for (int c = 0; c < 3; ++c)
            r.pixels[i * 3 + c] = rgba.pixels[i * 4 + c];
    return r;
}

Raster gray_to_rgb(const Raster& gray)
{
    if (gray.channels != 1)
        throw std::invalid_argument("gray_to_rgb: raster is not gray");
    Raster r = make_raster(gray.width, gray.height, 3);
    for (size_t i = 0, n = static_cast<size_t>(gray.width) * gray.height; i < n; ++i)
        r.pixels[i * 3] = r.pixels[i * 3 + 1] = r.pixels[i * 3 + 2] = gray.pixels[i];
    return r;
}

RasterDiff compare_rasters(const Raster& actual, const Raster& expected, int tolerance)
{
    RasterDiff d;
    std::ostringstream out;
    // On unequal shapes the pixels are not looked at: same stays false, and the counters stay 0,
    // so the report is what tells this case apart.
    if (actual.width != expected.width || actual.height != expected.height || actual.channels != expected.channels) {
        out << "raster size differs: actual " << actual.width << "x" << actual.height << "x" << actual.channels
            << ", expected " << expected.width << "x" << expected.height << "x" << expected.channels;
        d.report = out.str();
        return d;
    }
    bool first = true;
    for (uint32_t y = 0; y < actual.height; ++y) {
        for (uint32_t x = 0; x < actual.width; ++x) {
            const uint8_t* a = actual.at(x, y);
            const uint8_t* e = expected.at(x, y);
            bool beyond = false;
            for (int c = 0; c < actual.channels; ++c) {
                const int diff = std::abs(int(a[c]) - int(e[c]));
                // Taken before the tolerance test, so rasters that count as the same can still
                // show a largest difference above 0.
                if (diff > d.max_difference)
                    d.max_difference = diff;
                if (diff > tolerance) {
                    // This counts samples, not pixels: an RGB pixel that is off in all three
                    // channels adds 3.
                    ++d.differing;
                    beyond = true;
                }
            }
            if (beyond && first) {
                first = false;
                out << "first difference beyond " << tolerance << " at (" << x << ", " << y << "): actual (";
                for (int c = 0; c < actual.channels; ++c)
                    out << (c ? " " : "") << int(a[c]);
                out << ") expected (";
                for (int c = 0; c < actual.channels; ++c)
                    out << (c ? " " : "") << int(e[c]);
                out << ")";
            }
        }
    }
    d.same = d.differing == 0;
    if (!d.same) {
        out << "; " << d.differing << " samples beyond tolerance, largest difference " << d.max_difference << " in "
            << actual.width << "x" << actual.height << "x" << actual.channels;
        d.report = out.str();
    }
    return d;
}

double mean_abs_difference(const Raster& a, const Raster& b)
{
    // Buffers of different length, and empty ones, give a huge value, so that an ordinary
    // closeness bound fails instead of dividing by zero.
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty())
        return 1e9;
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    return sum / a.pixels.size();
}

}  // namespace vrxtest
