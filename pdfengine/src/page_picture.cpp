#include "page_picture.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Recognisers read best at a few hundred pixels per inch; finer pictures
// are read at this resolution, which also bounds the memory a huge page
// takes while it is recognised.
constexpr double finest_resolution = 600.0;
constexpr double largest_picture = 120e6;  // pixels

struct rgba_release {
    void operator()(TIFFRGBAImage* image) const { TIFFRGBAImageEnd(image); delete image; }
};

}  // namespace

void vrx_display_picture(const std::vector<uint8_t>& stored, uint32_t width, uint32_t height, uint16_t orientation,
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
        vrx_display_picture(stored, width, height, orientation >= 1 && orientation <= 8 ? orientation : 1, x_dpi,
                            y_dpi, page);
    } catch (const std::bad_alloc&) {
        error = "there is not enough memory for the page's picture";
        return false;
    }
    return true;
}
