// Decoded copies between two stripped images that hold one row or one strip
// in memory at a time.
#include "merge_private.h"

namespace tiffmerge {

namespace {

// Copies one plane, or all samples of contiguous data. buf is sized from the input's scanline
// while TIFFWriteScanline takes the output's scanline size from it, so both images need rows of
// the same size. Rows go in ascending order because compressed strips are decoded and encoded
// sequentially.
int copyRows(TIFF* in, TIFF* out, uint32_t length, uint16_t sample, uint8_t* buf)
{
    for (uint32_t row = 0; row < length; ++row) {
        if (TIFFReadScanline(in, buf, row, sample) < 0) {
            refuse(MERGE_PROBLEM_DAMAGED, in, "can't read scanline %lu", static_cast<unsigned long>(row));
            return 0;
        }
        if (TIFFWriteScanline(out, buf, row, sample) < 0) {
            refuseWrite(out, "can't write scanline %lu", static_cast<unsigned long>(row));
            return 0;
        }
    }
    return 1;
}

}  // namespace

// libtiff splits the scanlines into strips by each image's own tags, so the two may differ in rows
// per strip.
int cpContig2ContigByRow(TIFF* in, TIFF* out, uint32_t length, uint32_t width, uint16_t samples)
{
    // Rows of subsampled data are no whole pixels: strip by strip instead.
    RowUnits units;
    if (!rowUnitsOf(in, false, units))
        return 0;
    if (units.blockHeight > 1 || units.blockWidth > 1)
        return cpContigStrips2ContigStrips(in, out, length, width, samples);
    const uint64_t rowSize = static_cast<uint64_t>(TIFFScanlineSize64(in));
    if (!storedDataCanFill(in, 0, rowSize))
        return 0;
    uint8_t* buf = allocateBuffer(in, rowSize, "a row");
    if (buf == nullptr)
        return 0;
    const int result = copyRows(in, out, length, 0, buf);
    _TIFFfree(buf);
    return result;
}

int cpSeparate2SeparateByRow(TIFF* in, TIFF* out, uint32_t length, uint32_t, uint16_t samples)
{
    RowUnits units;
    const uint64_t rowSize = static_cast<uint64_t>(TIFFScanlineSize64(in));
    // For separate planes rowUnitsOf refuses subsampled YCbCr, so what passes has plain pixel rows
    // and units needs no further look.
    if (!rowUnitsOf(in, true, units) || !storedDataCanFill(in, 0, rowSize))
        return 0;
    uint8_t* buf = allocateBuffer(in, rowSize, "a row");
    if (buf == nullptr)
        return 0;
    int result = 1;
    // Planes are finished one after the other, since each has strips of its own; the same
    // one-sample row buffer serves them all.
    for (uint16_t s = 0; s < samples && result == 1; ++s)
        result = copyRows(in, out, length, s, buf);
    _TIFFfree(buf);
    return result;
}

// Strip s of the input becomes strip s of the output, so both must have the same rows per strip
// and the same strip sizes.
int cpDecodedStrips(TIFF* in, TIFF* out, uint32_t length, uint32_t width, uint16_t samples)
{
    RowUnits units;
    if (!rowUnitsOf(in, false, units))
        return 0;
    // A large strip goes row by row, so that memory stays at one row
    // whatever size the strip claims; subsampled rows must go whole.
    const bool whole = units.blockHeight == 1 && units.blockWidth == 1;
    if (whole && static_cast<uint64_t>(TIFFStripSize64(in)) > largeStrip)
        return cpContig2ContigByRow(in, out, length, width, samples);
    const tmsize_t stripSize = TIFFStripSize(in);
    if (!storedDataCanFill(in, 0, static_cast<uint64_t>(stripSize)))
        return 0;
    uint8_t* buf = allocateBuffer(in, stripSize > 0 ? static_cast<uint64_t>(stripSize) : 0, "a strip");
    if (buf == nullptr)
        return 0;
    uint32_t rowsperstrip = 0;
    TIFFGetFieldDefaulted(in, TIFFTAG_ROWSPERSTRIP, &rowsperstrip);
    int result = 1;
    const uint32_t strips = TIFFNumberOfStrips(in);
    for (uint32_t s = 0; s < strips; ++s) {
        // Worked out in 64 bits, as the row plus a very large rows-per-strip value can pass 32
        // bits. With 100 rows and 32 per strip, strip 3 starts at row 96; 128 is past the end, so
        // count covers the last 4 rows only.
        const uint64_t row = static_cast<uint64_t>(s) * rowsperstrip;
        const tmsize_t count = row + rowsperstrip > length
                                   ? TIFFVStripSize(in, static_cast<uint32_t>(length - row))
                                   : stripSize;
        // The check before the allocation covered strip 0 alone; stored sizes differ from strip to
        // strip.
        if (!storedDataCanFill(in, s, static_cast<uint64_t>(count))) {
            result = 0;
            break;
        }
        if (TIFFReadEncodedStrip(in, s, buf, count) < 0) {
            refuse(MERGE_PROBLEM_DAMAGED, in, "can't read strip %lu", static_cast<unsigned long>(s));
            result = 0;
            break;
        }
        if (TIFFWriteEncodedStrip(out, s, buf, count) < 0) {
            refuseWrite(out, "can't write strip %lu", static_cast<unsigned long>(s));
            result = 0;
            break;
        }
    }
    // Failures in the loop break out instead of returning, so that the buffer is freed here on
    // each path.
    _TIFFfree(buf);
    return result;
}

}  // namespace tiffmerge
