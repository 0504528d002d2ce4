// What the tests and the fuzz target hold the quick Group 4 check to
// libtiff's decoder with: the rows the check follows (its changing elements)
// drawn as packed pixels, and the coded data put into a TIFF file of one
// strip for libtiff to decode.
#pragma once

#include <tiffio.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vrxtest {

struct G4Drawing {
    uint32_t width = 0;
    std::vector<uint8_t> packed;  // rows of whole bytes, most significant bit first, 1 = ink
};

// A row observer of the check: `context` is a G4Drawing.
inline void draw_g4_row(void* context, const uint32_t* changes, size_t count)
{
    auto* d = static_cast<G4Drawing*>(context);
    const size_t start = d->packed.size();
    d->packed.resize(start + (d->width + 7) / 8, 0);
    bool ink = false;
    uint32_t x = 0;
    for (size_t k = 0; k <= count; ++k) {
        const uint32_t end = k < count && changes[k] < d->width ? changes[k] : d->width;
        for (; x < end; ++x)
            if (ink)
                d->packed[start + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        ink = !ink;
    }
}

// Writes `data` as the one Group 4 strip of a `width` x `rows` page at
// `path`; false when the file cannot be opened for writing.
inline bool write_g4_strip_tiff(const std::string& path, const std::vector<uint8_t>& data, uint32_t width,
                                uint32_t rows, bool lsb_first)
{
    TIFF* out = TIFFOpen(path.c_str(), "w");
    if (out == nullptr)
        return false;
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, rows);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(out, TIFFTAG_FILLORDER, lsb_first ? FILLORDER_LSB2MSB : FILLORDER_MSB2LSB);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, rows);
    TIFFWriteRawStrip(out, 0, const_cast<uint8_t*>(data.data()), static_cast<tmsize_t>(data.size()));
    TIFFClose(out);
    return true;
}

}  // namespace vrxtest
