#include "page_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

namespace {

// Recognisers read best at a few hundred pixels per inch; finer pictures
// are read at this resolution.
constexpr double finest_resolution = 600.0;
// The largest picture read as it is: an A3 page (297 x 420 mm) at 600 ppi,
// the largest ordinary scan (about 70 million pixels). A larger page is
// read from a picture reduced by a whole factor, each pixel the average of
// a square of stored pixels, built row by row as the page is decoded: the
// recognition of any page then takes no more memory than that of such a
// scan, and its time is that of no more pixels.
constexpr double largest_picture = (297.0 / 25.4 * 600.0) * (420.0 / 25.4 * 600.0);
// Tesseract keeps its coordinates in 16 bits.
constexpr uint32_t longest_side = 32767;
// A page that even this reduction leaves too large (more than 4 billion
// pixels, a side of more than 260000) is not recognised: decoding it would
// take minutes.
constexpr uint32_t largest_reduction = 8;
// Stored pixels decoded between two looks at the cancel flag.
constexpr uint32_t pixels_between_polls = 1u << 20;
// The most pixels decoded into colour at once (16 MB), and how many times
// a strip or a row of tiles taller than that may be decoded for the bands
// of rows it reaches into.
constexpr uint64_t largest_band = 1u << 22;
constexpr uint32_t most_decodings = 32;

bool beyond_limits(uint64_t width, uint64_t height)
{
    return double(width) * double(height) > largest_picture || width > longest_side || height > longest_side;
}

// The whole factor a stored picture of `width` x `height` at `finest` pixels
// per inch (the finer direction) is reduced by: 1 within the limits, 0 when
// no allowed factor brings it within them.
uint32_t reduction(uint32_t width, uint32_t height, double finest)
{
    auto reduced = [](uint32_t side, uint32_t factor) { return (uint64_t(side) + factor - 1) / factor; };
    uint32_t factor = 1;
    while (beyond_limits(reduced(width, factor), reduced(height, factor)))
        if (++factor > largest_reduction)
            return 0;
    // Reduced anyway: no finer than the recogniser needs.
    if (factor > 1)
        while (factor < largest_reduction && finest / (factor + 1) >= finest_resolution)
            ++factor;
    return factor;
}

// The stored picture in gray, a row at a time, as it is decoded: kept as it
// is, or reduced by `factor`, each pixel the rounded average of the stored
// pixels of its square (fewer at the right and bottom edges).
class stored_rows {
public:
    stored_rows(uint32_t width, uint32_t height, uint32_t factor)
        : width_(width),
          height_(height),
          factor_(factor),
          out_width_((width + factor - 1) / factor),
          out_height_((height + factor - 1) / factor)
    {
        pixels_.resize(size_t(out_width_) * out_height_);
        if (factor_ > 1) {
            row_.resize(width_);
            sums_.assign(out_width_, 0);
        }
    }

    // Where stored row `y` is to be written, `width` gray pixels.
    uint8_t* row(uint32_t y) { return factor_ == 1 ? &pixels_[size_t(y) * width_] : row_.data(); }

    // Takes in row `y`, written where row(y) said.
    void done(uint32_t y)
    {
        if (factor_ == 1)
            return;
        const uint8_t* in = row_.data();
        for (uint32_t out = 0, x = 0; out < out_width_; ++out) {
            const uint32_t end = std::min(width_, x + factor_);
            uint32_t sum = 0;
            for (; x < end; ++x)
                sum += in[x];
            sums_[out] += sum;
        }
        if ((y + 1) % factor_ != 0 && y + 1 != height_)
            return;
        const uint32_t rows = y % factor_ + 1;
        uint8_t* out_row = &pixels_[size_t(y / factor_) * out_width_];
        for (uint32_t out = 0; out < out_width_; ++out) {
            const uint32_t count = (std::min(width_, (out + 1) * factor_) - out * factor_) * rows;
            out_row[out] = static_cast<uint8_t>((sums_[out] + count / 2) / count);
            sums_[out] = 0;
        }
    }

    uint32_t width() const { return out_width_; }
    uint32_t height() const { return out_height_; }
    uint32_t factor() const { return factor_; }
    std::vector<uint8_t>&& take() { return std::move(pixels_); }

private:
    const uint32_t width_, height_, factor_, out_width_, out_height_;
    std::vector<uint8_t> pixels_;
    std::vector<uint8_t> row_;    // the stored row being taken in
    std::vector<uint32_t> sums_;  // of the squares of the reduced row being made
};

// The finer of the two resolutions, for the choice of a reduction.
double finer(double x_dpi, double y_dpi)
{
    const double finest = std::max(x_dpi, y_dpi);
    return std::isfinite(finest) ? finest : 0.0;
}

bool polled_cancel(const std::function<bool()>& cancelled, std::string& error)
{
    if (!cancelled || !cancelled())
        return false;
    error = "cancelled";
    return true;
}

// Decodes the page's strips a row at a time, in order, handing each row to
// `take`, and looks at the cancel flag as it goes; false with the reason
// when a row cannot be decoded (or has fewer than `least` bytes), or on a
// stop.
bool read_rows(TIFF* tif, uint32_t width, uint32_t height, uint64_t least, const std::function<bool()>& cancelled,
               std::string& error, const std::function<void(uint32_t, uint8_t*)>& take)
{
    const tmsize_t row_size = TIFFScanlineSize(tif);
    if (row_size <= 0 || static_cast<uint64_t>(row_size) < least) {
        error = "the page's image data cannot be decoded";
        return false;
    }
    std::vector<uint8_t> row(static_cast<size_t>(row_size));
    const uint32_t poll_rows = std::max<uint32_t>(1, pixels_between_polls / width);
    for (uint32_t y = 0; y < height; ++y) {
        if (y % poll_rows == 0 && polled_cancel(cancelled, error))
            return false;
        if (TIFFReadScanline(tif, row.data(), y, 0) != 1) {
            error = "the page's image data cannot be decoded";
            return false;
        }
        take(y, row.data());
    }
    return true;
}

// One bit per pixel, black and white, stored in strips: the usual scan and
// fax. Such a page is read row by row, each bit becoming 0 or 255, instead
// of through libtiff's colour conversion (a 32-bit pixel each), and its
// picture stays black and white for the recogniser unless it is reduced.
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

bool read_bilevel(TIFF* tif, uint32_t width, uint32_t height, stored_rows& stored,
                  const std::function<bool()>& cancelled, std::string& error)
{
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    const uint8_t set = photometric == PHOTOMETRIC_MINISWHITE ? 0 : 255;
    // The eight pixels of every byte value, first pixel in the high bit.
    uint8_t expanded[256][8];
    for (unsigned byte = 0; byte < 256; ++byte)
        for (unsigned k = 0; k < 8; ++k)
            expanded[byte][k] = (byte & (0x80u >> k)) != 0 ? set : static_cast<uint8_t>(255 - set);
    const uint32_t whole = width / 8;
    return read_rows(tif, width, height, (uint64_t(width) + 7) / 8, cancelled, error, [&](uint32_t y, uint8_t* row) {
        uint8_t* out = stored.row(y);
        for (uint32_t b = 0; b < whole; ++b)
            std::memcpy(out + size_t(b) * 8, expanded[row[b]], 8);
        if (width % 8 != 0)
            std::memcpy(out + size_t(whole) * 8, expanded[row[whole]], width % 8);
        stored.done(y);
    });
}

struct rgba_release {
    void operator()(TIFFRGBAImage* image) const { TIFFRGBAImageEnd(image); delete image; }
};

// A row of libtiff's colour pixels in gray. Colours come premultiplied by
// their alpha: on white, the missing coverage is white.
void gray_row(const uint32_t* in, uint32_t width, uint8_t* out)
{
    for (uint32_t x = 0; x < width; ++x) {
        const uint32_t p = in[x];
        const uint32_t gray = (299 * TIFFGetR(p) + 587 * TIFFGetG(p) + 114 * TIFFGetB(p) + 500) / 1000;
        out[x] = static_cast<uint8_t>(std::min<uint32_t>(255, gray + 255 - TIFFGetA(p)));
    }
}

// The rows libtiff decodes together: a strip, or a row of tiles.
uint32_t decoded_together(TIFF* tif, uint32_t height)
{
    uint32_t rows = height;
    if (TIFFIsTiled(tif))
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &rows);
    else
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
    return std::max<uint32_t>(1, std::min(rows, height));
}

// Pixels whose colour is worked out from pixels of other rows too (YCbCr
// stored subsampled in blocks of rows).
bool rows_depend_on_each_other(const TIFFRGBAImage& image, TIFF* tif)
{
    uint16_t across = 1, down = 1;
    return image.photometric == PHOTOMETRIC_YCBCR &&
           TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &across, &down) == 1 && (across != 1 || down != 1);
}

// Decodes the page through libtiff's colour conversion into `stored`.
// libtiff decodes a strip or a row of tiles from its start for every band
// of rows that reaches into it, so bands are made of whole ones where they
// fit, each then decoded once; strips too tall for that are read a row at
// a time as they are decoded, each row turned into colour by libtiff's own
// routine for the page's kind of pixels; tiles (and strips that cannot be
// read so) in bands of the rows that fit, as long as that decodes each at
// most a few dozen times.
bool read_colour(TIFFRGBAImage* image, TIFF* tif, stored_rows& stored, const std::function<bool()>& cancelled,
                 std::string& error)
{
    const uint32_t width = image->width, height = image->height;
    const uint32_t together = decoded_together(tif, height);
    const uint32_t fitting = static_cast<uint32_t>(std::max<uint64_t>(1, largest_band / width));
    auto bands = [&](uint32_t rows) {
        rows = std::min(rows, height);
        std::vector<uint32_t> band(size_t(width) * rows);
        for (uint32_t y = 0; y < height; y += rows) {
            if (polled_cancel(cancelled, error))
                return false;
            const uint32_t n = std::min(rows, height - y);
            image->row_offset = static_cast<int>(y);
            if (TIFFRGBAImageGet(image, band.data(), width, n) != 1) {
                error = "the page's image data cannot be decoded";
                return false;
            }
            for (uint32_t r = 0; r < n; ++r) {
                gray_row(&band[size_t(r) * width], width, stored.row(y + r));
                stored.done(y + r);
            }
        }
        return true;
    };
    if (together <= fitting)
        return bands(together * std::max<uint32_t>(1, pixels_between_polls / (together * width)));
    if (!TIFFIsTiled(tif) && image->isContig != 0 && image->put.contig != nullptr &&
        !rows_depend_on_each_other(*image, tif)) {
        std::vector<uint32_t> colour(width);
        return read_rows(tif, width, height, 1, cancelled, error, [&](uint32_t y, uint8_t* row) {
            image->put.contig(image, colour.data(), 0, 0, width, 1, 0, 0, row);
            gray_row(colour.data(), width, stored.row(y));
            stored.done(y);
        });
    }
    if (together / fitting <= most_decodings)
        return bands(fitting);
    error = "the page's strips or tiles are too large to recognise its text";
    return false;
}

}  // namespace

void vrx_display_picture(std::vector<uint8_t>&& stored, uint32_t width, uint32_t height, uint16_t orientation,
                         double x_dpi, double y_dpi, vrx_gray_page& page)
{
    const bool turned = orientation > 4;
    // Displayed size and resolution in each direction; a resolution that
    // is no number of pixels per inch is taken to be the other one.
    const uint32_t dw = turned ? height : width, dh = turned ? width : height;
    auto usable = [](double r) { return r > 0 && std::isfinite(r); };
    const double sx = turned ? y_dpi : x_dpi, sy = turned ? x_dpi : y_dpi;
    const double dx = usable(sx) ? sx : usable(sy) ? sy : 300.0, dy = usable(sy) ? sy : dx;
    double target = std::min(std::max(dx, dy), finest_resolution);
    double w = double(dw) * target / dx, h = double(dh) * target / dy;
    // At most the largest picture, and no side longer than the recogniser
    // takes (however far apart the two resolutions are).
    double shrink = 1.0;
    if (w * h > largest_picture)
        shrink = std::sqrt(largest_picture / (w * h));
    shrink = std::min({shrink, longest_side / w, longest_side / h});
    if (shrink < 1.0) {
        target *= shrink;
        w *= shrink;
        h *= shrink;
    }
    auto side = [](double v) {
        return static_cast<uint32_t>(std::lround(std::min(std::max(v, 1.0), double(longest_side))));
    };
    page.width = side(w);
    page.height = side(h);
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
                      std::string& error, const std::function<bool()>& cancelled)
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
        const uint32_t factor = reduction(width, height, finer(x_dpi, y_dpi));
        if (factor == 0) {
            error = "the page is too large to recognise its text";
            return false;
        }
        try {
            stored_rows stored(width, height, factor);
            if (!read_bilevel(tif, width, height, stored, cancelled, error))
                return false;
            vrx_display_picture(stored.take(), stored.width(), stored.height(), orientation, x_dpi / factor,
                                y_dpi / factor, page);
        } catch (const std::bad_alloc&) {
            error = "there is not enough memory for the page's picture";
            return false;
        }
        // Taking the pixel under each centre keeps black and white; the
        // averages of a reduction are gray.
        page.bilevel = factor == 1;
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
    const uint32_t factor = reduction(width, height, finer(x_dpi, y_dpi));
    if (factor == 0) {
        error = "the page is too large to recognise its text";
        return false;
    }
    try {
        stored_rows stored(width, height, factor);
        if (!read_colour(image.get(), tif, stored, cancelled, error))
            return false;
        vrx_display_picture(stored.take(), stored.width(), stored.height(), orientation, x_dpi / factor,
                            y_dpi / factor, page);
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
