// Write routines that cut a whole-image buffer (rows of interleaved samples,
// top row first) into the output's strips or tiles.
#include <cstring>

#include "merge_private.h"

namespace tiffmerge {

// Cuts a buffer of interleaved rows into the pieces the output's layout asks for and hands them to
// libtiff for encoding. Contiguous strips are written straight from the buffer, as their rows
// already follow one another; the other layouts are assembled in a scratch strip or tile that is
// reused for every piece. The output's strip or tile fields must be set beforehand, because the
// piece sizes are read back from it. The writers return 1 on success and 0 at the first failure,
// and pieces written before that stay written.
int writeBufferToContigStrips(TIFF* out, uint8_t* buf, uint32_t length, uint32_t, uint16_t)
{
    uint32_t rps = 0;
    if (!rowsPerStrip(out, rps))
        return 0;
    uint8_t* p = buf;
    uint32_t strip = 0;
    for (uint32_t row = 0; row < length; row += rps, ++strip) {
        // Comparing with length - row cannot overflow, as row is below length, even for a very
        // large rps. 20 rows in strips of 8 give 8, 8 and 4.
        const uint32_t rows = rps > length - row ? length - row : rps;
        // The last strip is written with the size of its own rows; a full strip's size would read
        // past the end of buf.
        const tmsize_t count = TIFFVStripSize(out, rows);
        // libtiff may swap bytes in the data it is given, so the rows at p should not be relied on
        // after this call.
        if (TIFFWriteEncodedStrip(out, strip, p, count) < 0) {
            TIFFError(TIFFFileName(out), "Error, can't write strip %lu", static_cast<unsigned long>(strip));
            return 0;
        }
        p += count;
    }
    return 1;
}

int writeBufferToSeparateStrips(TIFF* out, uint8_t* buf, uint32_t length, uint32_t width, uint16_t samples)
{
    const uint32_t bps = planeSampleBytes(out);
    uint32_t rps = 0;
    if (bps == 0 || !rowsPerStrip(out, rps))
        return 0;
    // This is the size of a full strip of one plane, so the buffer also holds the shorter last
    // strip.
    const tmsize_t stripSize = TIFFStripSize(out);
    auto* stripbuf = allocateBuffer(out, stripSize > 0 ? static_cast<uint64_t>(stripSize) : 0, "a strip");
    if (stripbuf == nullptr)
        return 0;
    const size_t pixelBytes = static_cast<size_t>(samples) * bps;
    // Computed from width because TIFFScanlineSize counts only one plane's row for separate
    // output, while buf holds all samples.
    const size_t imageRow = static_cast<size_t>(width) * pixelBytes;
    int result = 1;
    uint32_t strip = 0;  // numbers run on across the planes
    for (uint16_t s = 0; s < samples && result == 1; ++s) {
        // strip is not reset for a new plane, since libtiff numbers all strips of plane 0 before
        // those of plane 1. With 20 rows and 8 rows per strip, plane 0 takes strips 0 to 2 and
        // plane 1 starts at strip 3.
        for (uint32_t row = 0; row < length; row += rps, ++strip) {
            const uint32_t rows = rps > length - row ? length - row : rps;
            // Gather sample s of every pixel of these rows.
            uint8_t* dst = stripbuf;
            for (uint32_t r = 0; r < rows; ++r) {
                // src starts at sample s of the row's first pixel and is read in steps of a whole
                // pixel, while dst runs on without gaps from row to row.
                const uint8_t* src = buf + static_cast<size_t>(row + r) * imageRow + static_cast<size_t>(s) * bps;
                for (uint32_t x = 0; x < width; ++x, dst += bps)
                    std::memcpy(dst, src + x * pixelBytes, bps);
            }
            if (TIFFWriteEncodedStrip(out, strip, stripbuf, TIFFVStripSize(out, rows)) < 0) {
                TIFFError(TIFFFileName(out), "Error, can't write strip %lu", static_cast<unsigned long>(strip));
                result = 0;
                break;
            }
        }
    }
    _TIFFfree(stripbuf);
    return result;
}

int writeBufferToContigTiles(TIFF* out, uint8_t* buf, uint32_t length, uint32_t width, uint16_t)
{
    uint32_t tw = 0, tl = 0;
    if (!tileDimensions(out, tw, tl))
        return 0;
    const tmsize_t tileSize = TIFFTileSize(out);
    auto* tilebuf = allocateBuffer(out, tileSize > 0 ? static_cast<uint64_t>(tileSize) : 0, "a tile");
    if (tilebuf == nullptr)
        return 0;
    const size_t imageRow = static_cast<size_t>(TIFFScanlineSize(out));
    const size_t tileRow = static_cast<size_t>(TIFFTileRowSize(out));
    int result = 1;
    const uint8_t* band = buf;
    for (uint32_t row = 0; row < length && result == 1; row += tl) {
        const uint32_t rows = row + tl > length ? length - row : tl;
        size_t offset = 0;
        for (uint32_t col = 0; col < width; col += tw, offset += tileRow) {
            // A tile column that reaches past the image row gets only the bytes that exist;
            // reading a full tile row would take in the start of the next image row. The rest of
            // tilebuf still holds the tile written before, hence the clearing.
            const size_t bytes = offset + tileRow > imageRow ? imageRow - offset : tileRow;
            // Edge tiles are zero outside the image, so equal input gives
            // equal output.
            if (bytes < tileRow || rows < tl)
                std::memset(tilebuf, 0, static_cast<size_t>(tileSize));
            for (uint32_t r = 0; r < rows; ++r)
                std::memcpy(tilebuf + r * tileRow, band + r * imageRow + offset, bytes);
            if (TIFFWriteTile(out, tilebuf, col, row, 0, 0) < 0) {
                TIFFError(TIFFFileName(out), "Error, can't write tile at %lu %lu",
                          static_cast<unsigned long>(col), static_cast<unsigned long>(row));
                result = 0;
                break;
            }
        }
        band += imageRow * rows;
    }
    _TIFFfree(tilebuf);
    return result;
}

int writeBufferToSeparateTiles(TIFF* out, uint8_t* buf, uint32_t length, uint32_t width, uint16_t samples)
{
    const uint32_t bps = planeSampleBytes(out);
    uint32_t tw = 0, tl = 0;
    if (bps == 0 || !tileDimensions(out, tw, tl))
        return 0;
    const tmsize_t tileSize = TIFFTileSize(out);
    auto* tilebuf = allocateBuffer(out, tileSize > 0 ? static_cast<uint64_t>(tileSize) : 0, "a tile");
    if (tilebuf == nullptr)
        return 0;
    // Full interleaved row of buf, whereas the tile row below holds a single sample per pixel.
    const size_t imageRow = static_cast<size_t>(TIFFRasterScanlineSize(out));
    const size_t tileRow = static_cast<size_t>(TIFFTileRowSize(out));
    const size_t pixelBytes = static_cast<size_t>(samples) * bps;
    int result = 1;
    const uint8_t* band = buf;
    for (uint32_t row = 0; row < length && result == 1; row += tl) {
        const uint32_t rows = row + tl > length ? length - row : tl;
        size_t offset = 0;  // of the tile column in the image row
        for (uint32_t col = 0; col < width && result == 1; col += tw, offset += tileRow * samples) {
            // Pixels of this tile column inside the image: tw, or fewer at the right edge. With 3
            // one-byte samples, 40 pixels and tiles 16 wide, the last column has 8.
            const size_t pixels =
                offset + tileRow * samples > imageRow ? (imageRow - offset) / pixelBytes : tw;
            // One tile is written per plane at the same position, each gathered anew from the
            // buffer because they share tilebuf.
            for (uint16_t s = 0; s < samples; ++s) {
                if (pixels < tw || rows < tl)
                    std::memset(tilebuf, 0, static_cast<size_t>(tileSize));
                for (uint32_t r = 0; r < rows; ++r) {
                    // The mirror of the separate tile reader: source steps are whole pixels,
                    // destination steps single samples.
                    const uint8_t* src = band + r * imageRow + offset + static_cast<size_t>(s) * bps;
                    uint8_t* dst = tilebuf + r * tileRow;
                    for (size_t p = 0; p < pixels; ++p)
                        std::memcpy(dst + p * bps, src + p * pixelBytes, bps);
                }
                if (TIFFWriteTile(out, tilebuf, col, row, 0, s) < 0) {
                    TIFFError(TIFFFileName(out), "Error, can't write tile at %lu %lu sample %lu",
                              static_cast<unsigned long>(col), static_cast<unsigned long>(row),
                              static_cast<unsigned long>(s));
                    result = 0;
                    // Only the sample loop ends here; the column and row loops stop on result, so
                    // tilebuf is freed on failure too.
                    break;
                }
            }
        }
        // The band moves on by the rows just used, which for the last band may be fewer than tl.
        band += imageRow * rows;
    }
    _TIFFfree(tilebuf);
    return result;
}

}  // namespace tiffmerge
