#include "page_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Recognisers read best at a few hundred pixels per inch; finer pictures
// are read at this resolution, which also bounds the memory a huge page
// takes while it is recognised.
constexpr double finest_resolution = 600.0;
constexpr double largest_picture = 120e6;  // pixels

// One bit per pixel, black and white, stored in strips: the usual scan and
// fax. Such a page is read row by row, each bit becoming 0 or 255, instead
// of through libtiff's colour conversion (a 32-bit pixel each), and its
// picture stays black and white for the recogniser.
bool bilevel_strips(TIFF* tif)
{
    uint16_t bits = 1, samples = 1, photometric = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 1)
        return false;
    return bits == 1 && samples == 1 && !TIFFIsTiled(tif) &&
           (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK);
}

bool read_bilevel(TIFF* tif, uint32_t width, uint32_t height, std::vector<uint8_t>& stored, std::string& error)
{
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    const uint8_t set = photometric == PHOTOMETRIC_MINISWHITE ? 0 : 255;
    // The eight pixels of every byte value, first pixel in the high bit.
    uint8_t expanded[256][8];
    for (unsigned byte = 0; byte < 256; ++byte)
        for (unsigned k = 0; k < 8; ++k)
            expanded[byte][k] = (byte & (0x80u >> k)) != 0 ? set : static_cast<uint8_t>(255 - set);
    const tmsize_t row_size = TIFFScanlineSize(tif);
    if (row_size < static_cast<tmsize_t>((uint64_t(width) + 7) / 8)) {
        error = "the page's image data cannot be decoded";
        return false;
    }
    std::vector<uint8_t> row(static_cast<size_t>(row_size));
    stored.resize(size_t(width) * height);
    const uint32_t whole = width / 8;
    for (uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(tif, row.data(), y, 0) != 1) {
            error = "the page's image data cannot be decoded";
            return false;
        }
        uint8_t* out = &stored[size_t(y) * width];
        for (uint32_t b = 0; b < whole; ++b)
            std::memcpy(out + size_t(b) * 8, expanded[row[b]], 8);
        if (width % 8 != 0)
            std::memcpy(out + size_t(whole) * 8, expanded[row[whole]], width % 8);
    }
    return true;
}

struct rgba_release {
    void operator()(TIFFRGBAImage* image) const { TIFFRGBAImageEnd(image); delete image; }
};

}  // namespace

void vrx_display_picture(std::vector<uint8_t>&& stored, uint32_t width, uint32_t height, uint16_t orientation,
                         double x_dpi, double y_dpi, vrx_gray_page& page)
{
    const bool turned = orientation > 4;
    // Displayed size and resolution in each direction.
    const uint32_t dw = turned ? height : width, dh = turned ? width : height;
    const double dx = turned ? y_dpi : x_dpi, dy = turned ? x_dpi : y_dpi;
    double target = std::min(std::max(dx, dy), finest_resolution);
    const double pixels = double(dw) * target / dx * double(dh) * target / dy;
    if (pixels > largest_picture)
        target *= std::sqrt(largest_picture / pixels);
    page.width = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(double(dw) * target / dx)));
    page.height = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(double(dh) * target / dy)));
    page.resolution = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(target)));
    if (orientation == 1 && page.width == width && page.height == height) {
        page.pixels = std::move(stored);
        return;
    }
    page.pixels.assign(size_t(page.width) * page.height, 255);

    // Each displayed pixel takes the stored pixel under its centre.
    std::vector<uint32_t> across(page.width), down(page.height);
    for (uint32_t x = 0; x < page.width; ++x)
        across[x] = std::min(dw - 1, static_cast<uint32_t>((double(x) + 0.5) * dw / page.width));
    for (uint32_t y = 0; y < page.height; ++y)
        down[y] = std::min(dh - 1, static_cast<uint32_t>((double(y) + 0.5) * dh / page.height));
    for (uint32_t y = 0; y < page.height; ++y) {
        uint8_t* row = &page.pixels[size_t(y) * page.width];
        const uint32_t yd = down[y];
        for (uint32_t x = 0; x < page.width; ++x) {
            const uint32_t xd = across[x];
            // The stored pixel (column c, row r) shown at (xd, yd).
            uint32_t c = xd, r = yd;
            switch (orientation) {
            case 2: c = width - 1 - xd; break;
            case 3: c = width - 1 - xd; r = height - 1 - yd; break;
            case 4: r = height - 1 - yd; break;
            case 5: c = yd; r = xd; break;
            case 6: c = yd; r = height - 1 - xd; break;
            case 7: c = width - 1 - yd; r = height - 1 - xd; break;
            case 8: c = width - 1 - yd; r = xd; break;
            default: break;
            }
            row[x] = stored[size_t(r) * width + c];
        }
    }
}

bool vrx_page_picture(TIFF* tif, uint16_t orientation, double x_dpi, double y_dpi, vrx_gray_page& page,
                      std::string& error)
{
    if (orientation < 1 || orientation > 8)
        orientation = 1;
    if (bilevel_strips(tif)) {
        uint32_t width = 0, height = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        if (width == 0 || height == 0) {
            error = "the page has no pixels";
            return false;
        }
        try {
            std::vector<uint8_t> stored;
            if (!read_bilevel(tif, width, height, stored, error))
                return false;
            vrx_display_picture(std::move(stored), width, height, orientation, x_dpi, y_dpi, page);
        } catch (const std::bad_alloc&) {
            error = "there is not enough memory for the page's picture";
            return false;
        }
        // Taking the pixel under each centre keeps black and white.
        page.bilevel = true;
        return true;
    }
    char message[1024] = "";
    if (TIFFRGBAImageOK(tif, message) != 1) {
        error = message;
        return false;
    }
    std::unique_ptr<TIFFRGBAImage, rgba_release> image(new TIFFRGBAImage());
    if (TIFFRGBAImageBegin(image.get(), tif, 0, message) != 1) {
        delete image.release();
        error = message;
        return false;
    }
    // Rows as stored, first row first: the turn is applied below, the same
    // way for every kind of page.
    image->orientation = ORIENTATION_TOPLEFT;
    image->req_orientation = ORIENTATION_TOPLEFT;
    const uint32_t width = image->width, height = image->height;
    if (width == 0 || height == 0) {
        error = "the page has no pixels";
        return false;
    }
    std::vector<uint8_t> stored;
    std::vector<uint32_t> band;
    try {
        stored.resize(size_t(width) * height);
        const uint32_t rows = std::max<uint32_t>(1, std::min<uint32_t>(height, (1u << 20) / width));
        band.resize(size_t(width) * rows);
        for (uint32_t y = 0; y < height; y += rows) {
            const uint32_t n = std::min(rows, height - y);
            image->row_offset = static_cast<int>(y);
            if (TIFFRGBAImageGet(image.get(), band.data(), width, n) != 1) {
                error = "the page's image data cannot be decoded";
                return false;
            }
            // Colours come premultiplied by their alpha: on white, the
            // missing coverage is white.
            for (size_t k = 0; k < size_t(width) * n; ++k) {
                const uint32_t p = band[k];
                const uint32_t gray = (299 * TIFFGetR(p) + 587 * TIFFGetG(p) + 114 * TIFFGetB(p) + 500) / 1000;
                stored[size_t(y) * width + k] = static_cast<uint8_t>(std::min<uint32_t>(255, gray + 255 - TIFFGetA(p)));
            }
        }
        band = std::vector<uint32_t>();
        vrx_display_picture(std::move(stored), width, height, orientation, x_dpi, y_dpi, page);
    } catch (const std::bad_alloc&) {
        error = "there is not enough memory for the page's picture";
        return false;
    }
    return true;
}

std::vector<uint8_t> vrx_bilevel_rows(const vrx_gray_page& page)
{
    const size_t row_bytes = (size_t(page.width) + 7) / 8;
    std::vector<uint8_t> rows(row_bytes * page.height, 0);
    for (uint32_t y = 0; y < page.height; ++y) {
        const uint8_t* in = &page.pixels[size_t(y) * page.width];
        uint8_t* out = &rows[size_t(y) * row_bytes];
        for (uint32_t x = 0; x < page.width; ++x)
            if (in[x] >= 128)
                out[x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
    }
    return rows;
}
