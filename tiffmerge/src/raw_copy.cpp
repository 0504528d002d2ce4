// Copy of a directory's stored strips or tiles without decoding them, for
// directories whose output keeps the input's compression and layout, and
// the codec a directory that has to be decoded is written with instead.
#include "merge_private.h"

namespace tiffmerge {

bool canCopyStoredData(TIFF* in, uint16_t inCompression, uint16_t bitspersample)
{
    // Every codec this libtiff can decode keeps its stored data: the copied
    // tags describe them fully. Old-style JPEG is the exception; its tags
    // point at places in the input file.
    if (inCompression == COMPRESSION_OJPEG || !TIFFIsCODECConfigured(inCompression))
        return false;
    // The output is written in the machine's byte order; samples wider than
    // a byte from a file of the other order must be decoded and swapped.
    if (bitspersample > 8 && inCompression != COMPRESSION_JPEG && TIFFIsByteSwapped(in))
        return false;
    return true;
}

uint16_t losslessCompressionFor(uint16_t inCompression)
{
    switch (inCompression) {
    case COMPRESSION_NONE:
    case COMPRESSION_LZW:
    case COMPRESSION_PACKBITS:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_ZSTD:
    case COMPRESSION_LZMA:
        return TIFFIsCODECConfigured(inCompression) ? inCompression : COMPRESSION_ADOBE_DEFLATE;
    default:
        // Lossy codecs (JPEG, WebP, LERC with an error bound) would lose
        // more on a second pass; the others cannot be written by libtiff.
        return COMPRESSION_ADOBE_DEFLATE;
    }
}

int cpStoredData(TIFF* in, TIFF* out, bool tiled)
{
    const uint32_t count = tiled ? TIFFNumberOfTiles(in) : TIFFNumberOfStrips(in);
    const uint32_t expected = tiled ? TIFFNumberOfTiles(out) : TIFFNumberOfStrips(out);
    const char* what = tiled ? "tile" : "strip";
    if (count != expected) {
        TIFFError(TIFFFileName(in), "Error, %lu stored %ss where the image needs %lu",
                  static_cast<unsigned long>(count), what, static_cast<unsigned long>(expected));
        return 0;
    }
    // One buffer, grown to the largest stored piece.
    uint8_t* buffer = nullptr;
    tmsize_t capacity = 0;
    int result = 1;
    for (uint32_t i = 0; i < count && result == 1; ++i) {
        const uint64_t size = TIFFGetStrileByteCount(in, i);
        const tmsize_t n = static_cast<tmsize_t>(size);
        if (size == 0 || n <= 0 || static_cast<uint64_t>(n) != size) {
            TIFFError(TIFFFileName(in), "Error, can't read %s %lu", what, static_cast<unsigned long>(i));
            result = 0;
            break;
        }
        if (n > capacity) {
            _TIFFfree(buffer);
            buffer = allocateBuffer(in, size, tiled ? "a stored tile" : "a stored strip");
            capacity = buffer != nullptr ? n : 0;
            if (buffer == nullptr) {
                result = 0;
                break;
            }
        }
        const tmsize_t got = tiled ? TIFFReadRawTile(in, i, buffer, n) : TIFFReadRawStrip(in, i, buffer, n);
        if (got != n) {
            TIFFError(TIFFFileName(in), "Error, can't read %s %lu", what, static_cast<unsigned long>(i));
            result = 0;
            break;
        }
        const tmsize_t put = tiled ? TIFFWriteRawTile(out, i, buffer, n) : TIFFWriteRawStrip(out, i, buffer, n);
        if (put != n) {
            TIFFError(TIFFFileName(out), "Error, can't write %s %lu", what, static_cast<unsigned long>(i));
            result = 0;
        }
    }
    _TIFFfree(buffer);
    return result;
}

}  // namespace tiffmerge
