// Whole-image copies through one buffer, used whenever one side is tiled:
// a read routine fills the buffer, a write routine cuts it up again.
#include "merge_private.h"

namespace tiffmerge {

int cpImage(TIFF* in, TIFF* out, ReadRoutine read, WriteRoutine write, uint32_t length,
            uint32_t width, uint16_t samples)
{
    const uint64_t scanline = static_cast<uint64_t>(TIFFRasterScanlineSize(in));
    const uint64_t bytes = scanline * length;
    // One buffer below 2 GiB holds the whole image, top row first.
    if (scanline == 0 || length == 0 || bytes >= (uint64_t{1} << 31)) {
        TIFFError(TIFFFileName(in), "Error, no space for image buffer");
        return 0;
    }
    uint8_t* buf = allocateBuffer(in, bytes, "the image");
    if (buf == nullptr)
        return 0;
    int result = read(in, buf, length, width, samples);
    if (result != 0)
        result = write(out, buf, length, width, samples);
    _TIFFfree(buf);
    return result;
}

int cpContigStrips2ContigTiles(TIFF* in, TIFF* out, uint32_t length, uint32_t width, uint16_t samples)
{
    return cpImage(in, out, readContigStripsIntoBuffer, writeBufferToContigTiles, length, width, samples);
}

int cpContigTiles2ContigStrips(TIFF* in, TIFF* out, uint32_t length, uint32_t width, uint16_t samples)
{
    return cpImage(in, out, readContigTilesIntoBuffer, writeBufferToContigStrips, length, width, samples);
}

int cpContigTiles2ContigTiles(TIFF* in, TIFF* out, uint32_t length, uint32_t width, uint16_t samples)
{
    return cpImage(in, out, readContigTilesIntoBuffer, writeBufferToContigTiles, length, width, samples);
}

int cpSeparateStrips2SeparateTiles(TIFF* in, TIFF* out, uint32_t length, uint32_t width, uint16_t samples)
{
    return cpImage(in, out, readSeparateStripsIntoBuffer, writeBufferToSeparateTiles, length, width,
                   samples);
}

int cpSeparateTiles2SeparateStrips(TIFF* in, TIFF* out, uint32_t length, uint32_t width, uint16_t samples)
{
    return cpImage(in, out, readSeparateTilesIntoBuffer, writeBufferToSeparateStrips, length, width,
                   samples);
}

int cpSeparateTiles2SeparateTiles(TIFF* in, TIFF* out, uint32_t length, uint32_t width, uint16_t samples)
{
    return cpImage(in, out, readSeparateTilesIntoBuffer, writeBufferToSeparateTiles, length, width,
                   samples);
}

}  // namespace tiffmerge
