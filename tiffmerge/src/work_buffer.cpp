// Work buffers of the copy routines, and the checks that come with them.
#include "merge_private.h"

namespace tiffmerge {

uint8_t* allocateBuffer(TIFF* tif, uint64_t size, const char* purpose)
{
    if (size == 0) {
        TIFFError(TIFFFileName(tif), "Error, no data to allocate a buffer for %s", purpose);
        return nullptr;
    }
    void* buffer = static_cast<uint64_t>(static_cast<tmsize_t>(size)) == size
                       ? _TIFFmalloc(static_cast<tmsize_t>(size))
                       : nullptr;
    if (buffer == nullptr)
        TIFFError(TIFFFileName(tif), "Error, can't allocate %llu bytes for %s",
                  static_cast<unsigned long long>(size), purpose);
    return static_cast<uint8_t*>(buffer);
}

bool tileDimensions(TIFF* tif, uint32_t& width, uint32_t& length)
{
    width = length = 0;
    if (!TIFFIsTiled(tif) || !TIFFGetField(tif, TIFFTAG_TILEWIDTH, &width) ||
        !TIFFGetField(tif, TIFFTAG_TILELENGTH, &length) || width == 0 || length == 0) {
        TIFFError(TIFFFileName(tif), "Error, the image has no tile size");
        return false;
    }
    return true;
}

bool rowsPerStrip(TIFF* tif, uint32_t& rows)
{
    rows = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
    if (TIFFIsTiled(tif) || rows == 0) {
        TIFFError(TIFFFileName(tif), "Error, the image has no strips");
        return false;
    }
    return true;
}

}  // namespace tiffmerge
