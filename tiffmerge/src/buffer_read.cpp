// Read routines that fill a whole-image buffer (rows of interleaved samples,
// top row first) from the input's strips or tiles.
#include <cstring>

#include "merge_private.h"

namespace tiffmerge {

// Gathers the input's pixels into one buffer in which the samples of a pixel lie side by side,
// also when the input keeps them in separate planes. Contiguous data are copied as packed bytes,
// by row or tile row; separate planes are spread out sample by sample, which needs samples of
// whole bytes, so planeSampleBytes is asked before anything is read. The caller provides buf with
// room for length full rows. The readers return 1 on success and 0 after a failure, when buf may
// be filled only in part.
uint32_t planeSampleBytes(TIFF* tif)
{
    uint16_t bitspersample = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bitspersample);
    // Samples are moved with memcpy, so each must start and end on a byte boundary: 16 bits give 2
    // bytes, while 12 bits are refused with 0, which callers must treat as failure.
    if (bitspersample == 0 || bitspersample % 8 != 0) {
        TIFFError(TIFFFileName(tif), "Error, can't copy separate planes with %u bits per sample",
                  static_cast<unsigned>(bitspersample));
        return 0;
    }
    return bitspersample / 8u;
}

int readContigStripsIntoBuffer(TIFF* in, uint8_t* buf, uint32_t length, uint32_t, uint16_t)
{
    // A scanline of contiguous data already holds all samples of its pixels in order, so its size
    // is also the distance between rows in buf.
    const tmsize_t scanline = TIFFScanlineSize(in);
    uint8_t* row = buf;
    // Rows are asked for in rising order because libtiff decodes a compressed strip forwards;
    // going back would mean starting the strip again.
    for (uint32_t r = 0; r < length; ++r, row += scanline) {
        if (TIFFReadScanline(in, row, r, 0) < 0) {
            TIFFError(TIFFFileName(in), "Error, can't read scanline %lu", static_cast<unsigned long>(r));
            return 0;
        }
    }
    return 1;
}

int readSeparateStripsIntoBuffer(TIFF* in, uint8_t* buf, uint32_t length, uint32_t, uint16_t samples)
{
    const uint32_t bps = planeSampleBytes(in);
    // For separate planes libtiff counts one sample per pixel here, so a row of the buffer is
    // samples times as long.
    const tmsize_t planeRow = TIFFScanlineSize(in);
    if (bps == 0)
        return 0;
    // A size of zero or less is passed on as 0, since casting a negative one would ask for an
    // enormous buffer.
    auto* rowbuf = allocateBuffer(in, planeRow > 0 ? static_cast<uint64_t>(planeRow) : 0, "a row");
    if (rowbuf == nullptr)
        return 0;
    const size_t imageRow = static_cast<size_t>(planeRow) * samples;
    const size_t pixels = static_cast<size_t>(planeRow) / bps;
    int result = 1;
    for (uint32_t r = 0; r < length && result == 1; ++r) {
        uint8_t* row = buf + r * imageRow;
        // Each plane's row lands in rowbuf and is then spread out. With 3 samples of 2 bytes,
        // sample 1 of pixel 2 moves from byte 4 of rowbuf to byte (2 * 3 + 1) * 2 = 14 of the
        // image row.
        for (uint16_t s = 0; s < samples; ++s) {
            if (TIFFReadScanline(in, rowbuf, r, s) < 0) {
                TIFFError(TIFFFileName(in), "Error, can't read scanline %lu", static_cast<unsigned long>(r));
                result = 0;
                // This leaves only the sample loop; the row loop ends through result, so rowbuf is
                // still freed.
                break;
            }
            // Sample s of pixel p goes to its place among the pixel's samples.
            for (size_t p = 0; p < pixels; ++p)
                std::memcpy(row + (p * samples + s) * bps, rowbuf + p * bps, bps);
        }
    }
    _TIFFfree(rowbuf);
    return result;
}

int readContigTilesIntoBuffer(TIFF* in, uint8_t* buf, uint32_t length, uint32_t width, uint16_t)
{
    uint32_t tw = 0, tl = 0;
    if (!tileDimensions(in, tw, tl))
        return 0;
    const tmsize_t tileSize = TIFFTileSize(in);
    auto* tilebuf = allocateBuffer(in, tileSize > 0 ? static_cast<uint64_t>(tileSize) : 0, "a tile");
    if (tilebuf == nullptr)
        return 0;
    const size_t imageRow = static_cast<size_t>(TIFFScanlineSize(in));
    const size_t tileRow = static_cast<size_t>(TIFFTileRowSize(in));
    int result = 1;
    uint8_t* band = buf;
    for (uint32_t row = 0; row < length && result == 1; row += tl) {
        // Rows of the last tiles below the image are padding and would run past the end of buf.
        // With 40 rows and tiles of 16, the bands copy 16, 16 and 8 rows.
        const uint32_t rows = row + tl > length ? length - row : tl;
        size_t offset = 0;
        // col counts pixels and offset counts bytes, so both must advance together. An image row
        // of 120 bytes and tile rows of 48 give offsets 0, 48 and 96, and the last column copies
        // 24 bytes.
        for (uint32_t col = 0; col < width; col += tw, offset += tileRow) {
            if (TIFFReadTile(in, tilebuf, col, row, 0, 0) < 0) {
                TIFFError(TIFFFileName(in), "Error, can't read tile at %lu %lu", static_cast<unsigned long>(col),
                          static_cast<unsigned long>(row));
                result = 0;
                break;
            }
            // The right-most column keeps only the bytes inside the image.
            const size_t bytes = offset + tileRow > imageRow ? imageRow - offset : tileRow;
            for (uint32_t r = 0; r < rows; ++r)
                std::memcpy(band + r * imageRow + offset, tilebuf + r * tileRow, bytes);
        }
        band += imageRow * rows;
    }
    _TIFFfree(tilebuf);
    return result;
}

int readSeparateTilesIntoBuffer(TIFF* in, uint8_t* buf, uint32_t length, uint32_t width, uint16_t samples)
{
    const uint32_t bps = planeSampleBytes(in);
    uint32_t tw = 0, tl = 0;
    if (bps == 0 || !tileDimensions(in, tw, tl))
        return 0;
    const tmsize_t tileSize = TIFFTileSize(in);
    auto* tilebuf = allocateBuffer(in, tileSize > 0 ? static_cast<uint64_t>(tileSize) : 0, "a tile");
    if (tilebuf == nullptr)
        return 0;
    // The raster size covers all samples of a row; TIFFScanlineSize would give a single plane's
    // row here and the bands would overlap.
    const size_t imageRow = static_cast<size_t>(TIFFRasterScanlineSize(in));
    const size_t tileRow = static_cast<size_t>(TIFFTileRowSize(in));
    const size_t pixelBytes = static_cast<size_t>(samples) * bps;
    int result = 1;
    uint8_t* band = buf;
    for (uint32_t row = 0; row < length && result == 1; row += tl) {
        const uint32_t rows = row + tl > length ? length - row : tl;
        size_t offset = 0;  // of the tile column in the image row
        for (uint32_t col = 0; col < width && result == 1; col += tw, offset += tileRow * samples) {
            // The tile row holds one sample per pixel, so its share of the image row is tileRow *
            // samples. For 40 pixels of 3 one-byte samples and tiles 16 wide, the last column
            // starts at byte 96 and keeps (120 - 96) / 3 = 8 pixels.
            const size_t pixels =
                offset + tileRow * samples > imageRow ? (imageRow - offset) / pixelBytes : tw;
            for (uint16_t s = 0; s < samples; ++s) {
                if (TIFFReadTile(in, tilebuf, col, row, 0, s) < 0) {
                    TIFFError(TIFFFileName(in), "Error, can't read tile at %lu %lu, sample %lu",
                              static_cast<unsigned long>(col), static_cast<unsigned long>(row),
                              static_cast<unsigned long>(s));
                    result = 0;
                    break;
                }
                for (uint32_t r = 0; r < rows; ++r) {
                    const uint8_t* src = tilebuf + r * tileRow;
                    // The plane's first sample goes s samples into the first pixel of this tile
                    // column; from there each step skips a whole pixel, leaving the other planes'
                    // bytes alone.
                    uint8_t* dst = band + r * imageRow + offset + static_cast<size_t>(s) * bps;
                    for (size_t p = 0; p < pixels; ++p)
                        std::memcpy(dst + p * pixelBytes, src + p * bps, bps);
                }
            }
        }
        band += imageRow * rows;
    }
    _TIFFfree(tilebuf);
    return result;
}

}  // namespace tiffmerge
