/*
 * Turns unpacked samples into 8-bit rasters for comparison, either blending the colours over white
 * by the last channel as alpha or copying the values as they are.
 */
#include "expected_pages.h"

#include <algorithm>
#include <stdexcept>

namespace vrxtest {

Raster composite_on_white(const Samples& s, AlphaKind kind)
{
    if (s.channels != 2 && s.channels != 4)
        throw std::invalid_argument("composite_on_white: need 2 or 4 channels");
    const int colours = s.channels - 1;
    Raster r = make_raster(s.width, s.height, colours);
    for (size_t i = 0, n = static_cast<size_t>(s.width) * s.height; i < n; ++i) {
        const int a = s.values[i * s.channels + colours];
        for (int c = 0; c < colours; ++c) {
            const int v = s.values[i * s.channels + c];
            // With v = 100 and a = 128 the unassociated branch gives (12800 + 127) / 255 = 50,
            // plus 127, so 177; the associated one gives 227. The cap matters where a colour
            // exceeds its alpha.
            const int out = kind == AlphaKind::unassociated ? (v * a + 127) / 255 + 255 - a : std::min(255, v + 255 - a);
            r.pixels[i * colours + c] = static_cast<uint8_t>(out);
        }
    }
    return r;
}

Raster samples_to_raster(const Samples& s)
{
    Raster r = make_raster(s.width, s.height, s.channels);
    for (size_t i = 0; i < s.values.size(); ++i)
        r.pixels[i] = static_cast<uint8_t>(s.values[i]);
    return r;
}

}  // namespace vrxtest
