// The unit rows the decoded copies move: rows of pixels, or for subsampled
// YCbCr data rows of sampling blocks, each covering several image rows.
#include "merge_private.h"

namespace tiffmerge {

uint64_t RowUnits::rowBytes(uint32_t pixels) const
{
    const uint64_t blocks = (static_cast<uint64_t>(pixels) + blockWidth - 1) / blockWidth;
    return (blocks * blockSamples * bits + 7) / 8;
}

uint32_t RowUnits::rows(uint32_t imageRows) const
{
    return static_cast<uint32_t>((static_cast<uint64_t>(imageRows) + blockHeight - 1) / blockHeight);
}

bool rowUnitsOf(TIFF* in, bool plane, RowUnits& units)
{
    uint16_t bits = 1, samples = 1, photometric = 0, compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(in, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(in, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(in, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(in, TIFFTAG_PHOTOMETRIC, &photometric);
    units = RowUnits{};
    units.bits = bits;
    units.blockSamples = plane ? 1u : samples;
    if (bits == 0 || samples == 0) {
        refuse(MERGE_PROBLEM_UNSUPPORTED, in, "can't copy an image with %u bits and %u samples",
                  static_cast<unsigned>(bits), static_cast<unsigned>(samples));
        return false;
    }
    // libtiff's JPEG decoder hands out YCbCr data as whole RGB pixels.
    if (photometric != PHOTOMETRIC_YCBCR || compression == COMPRESSION_JPEG)
        return true;
    uint16_t h = 1, v = 1;
    TIFFGetFieldDefaulted(in, TIFFTAG_YCBCRSUBSAMPLING, &h, &v);
    if (h == 1 && v == 1)
        return true;
    if (plane || samples != 3 || (h != 2 && h != 4) || (v != 1 && v != 2 && v != 4)) {
        refuse(MERGE_PROBLEM_UNSUPPORTED, in,
                  "can't change the layout of YCbCr data subsampled %u x %u in %u samples%s",
                  static_cast<unsigned>(h), static_cast<unsigned>(v), static_cast<unsigned>(samples),
                  plane ? " stored in separate planes" : "");
        return false;
    }
    // One block: h x v luma samples, then one Cb and one Cr.
    units.blockWidth = h;
    units.blockHeight = v;
    units.blockSamples = static_cast<uint32_t>(h) * v + 2;
    return true;
}

}  // namespace tiffmerge
