/*
 * Writes a page through libtiff while holding one decoded row at a time. The tags are set first,
 * then each row is whitened, offered to the drawing callback and encoded in order from the top,
 * and the directory is written last. A failure at any of the checked steps throws, and the file is
 * closed on that path too.
 */
#include "large_page.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include <tiffio.h>

namespace vrxtest {

void write_large_page(const std::string& path, uint32_t width, uint32_t height, uint16_t bits, float dpi,
                      const std::function<void(uint32_t y, std::vector<uint8_t>& row)>& draw)
{
    struct closer {
        void operator()(TIFF* t) const { TIFFClose(t); }
    };
    std::unique_ptr<TIFF, closer> tif(TIFFOpen(path.c_str(), "w"));
    if (!tif)
        throw std::runtime_error("cannot create " + path);
    const bool bilevel = bits == 1;
    TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC, bilevel ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif.get(), TIFFTAG_COMPRESSION, bilevel ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW);
    TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(tif.get(), TIFFTAG_XRESOLUTION, dpi);
    TIFFSetField(tif.get(), TIFFTAG_YRESOLUTION, dpi);
    TIFFSetField(tif.get(), TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    const uint8_t white = bilevel ? 0 : 255;
    // Bilevel rows round up to whole bytes: 2550 pixels take 319.
    std::vector<uint8_t> row(bilevel ? (size_t(width) + 7) / 8 : size_t(width));
    for (uint32_t y = 0; y < height; ++y) {
        std::fill(row.begin(), row.end(), white);
        // The callback must keep the row's length, as libtiff reads a full scanline from it.
        if (draw)
            draw(y, row);
        if (TIFFWriteScanline(tif.get(), row.data(), y, 0) != 1)
            throw std::runtime_error("cannot write row " + std::to_string(y) + " of " + path);
    }
    // Written explicitly because TIFFClose returns no status to check.
    if (TIFFWriteDirectory(tif.get()) != 1)
        throw std::runtime_error("cannot write the directory of " + path);
}

}  // namespace vrxtest
