// Work buffers of the copy routines, and the checks that come with them.
#include <sys/stat.h>

#include "merge_private.h"

namespace tiffmerge {

// Null comes back only after refuse() has recorded the reason, so callers need not report it
// again. Otherwise the caller owns the buffer, which is not cleared, and releases it with
// _TIFFfree.
uint8_t* allocateBuffer(TIFF* tif, uint64_t size, const char* purpose)
{
    if (size == 0) {
        refuse(MERGE_PROBLEM_DAMAGED, tif, "no data to allocate a buffer for %s", purpose);
        return nullptr;
    }
    if (size > maxDecodedSize) {
        refuse(MERGE_PROBLEM_UNSUPPORTED, tif, "%s of %llu bytes is larger than 4 GiB", purpose,
                  static_cast<unsigned long long>(size));
        return nullptr;
    }
    // tmsize_t is signed. Where it has 32 bits, a size of 3 GiB turns negative and does not
    // convert back to the same value, so no allocation is tried and the request ends as a memory
    // problem.
    void* buffer = static_cast<uint64_t>(static_cast<tmsize_t>(size)) == size
                       ? _TIFFmalloc(static_cast<tmsize_t>(size))
                       : nullptr;
    if (buffer == nullptr)
        refuse(MERGE_PROBLEM_MEMORY, tif, "can't allocate %llu bytes for %s",
                  static_cast<unsigned long long>(size), purpose);
    return static_cast<uint8_t*>(buffer);
}

// A failed fstat and an empty file both give 0, which storedDataCanFill then takes as no stored
// bytes at all.
uint64_t inputFileSize(TIFF* in)
{
    struct stat st {};
    return ::fstat(TIFFFileno(in), &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

bool storedDataCanFill(TIFF* in, uint32_t piece, uint64_t decodedBytes)
{
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(in, TIFFTAG_COMPRESSION, &compression);
    // The most a stored byte can become: Deflate cannot beat 1032 to 1,
    // LZW 3641 to 1 (a code of at least 9 bits stands for at most 4096
    // bytes), PackBits 64 to 1 (two bytes for a run of 128).
    uint64_t ratio = 0;
    switch (compression) {
    case COMPRESSION_NONE:
        ratio = 1;
        break;
    case COMPRESSION_PACKBITS:
        ratio = 64;
        break;
    case COMPRESSION_LZW:
        ratio = 3641;
        break;
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE:
        ratio = 1032;
        break;
    default:
        return true;  // no bound known; the 4 GiB limit still applies
    }
    const uint64_t fileSize = inputFileSize(in);
    uint64_t stored = TIFFGetStrileByteCount(in, piece);
    // The byte count comes from the directory and can claim any value. Capping it at the file size
    // also keeps a huge claim from wrapping around in the multiplication below.
    stored = stored < fileSize ? stored : fileSize;
    // With LZW, 100 stored bytes pass for up to 364100 decoded bytes and fail for 364101. Passing
    // shows only that the size is possible, not that the data will decode.
    if (stored * ratio >= decodedBytes)
        return true;
    refuse(MERGE_PROBLEM_DAMAGED, in, "the %llu stored bytes of %s %u are too few for %llu decoded bytes",
              static_cast<unsigned long long>(stored), TIFFIsTiled(in) ? "tile" : "strip",
              static_cast<unsigned>(piece), static_cast<unsigned long long>(decodedBytes));
    return false;
}

// Use the results only when this returns true: on failure one side may already be set.
bool tileDimensions(TIFF* tif, uint32_t& width, uint32_t& length)
{
    width = length = 0;
    if (!TIFFIsTiled(tif) || !TIFFGetField(tif, TIFFTAG_TILEWIDTH, &width) ||
        !TIFFGetField(tif, TIFFTAG_TILELENGTH, &length) || width == 0 || length == 0) {
        refuse(MERGE_PROBLEM_DAMAGED, tif, "the image has no tile size");
        return false;
    }
    return true;
}

namespace {

bool sideFits(uint32_t tileSide, uint32_t imageSide)
{
    // Rounds up to a multiple of 16, as TIFF tile sides are: 100 becomes 112. The 64-bit sum keeps
    // sides near the 32-bit maximum from wrapping to a small value.
    const uint64_t padded = (uint64_t{imageSide} + 15) / 16 * 16;
    return tileSide <= largestPaddedTileSide || tileSide <= padded;
}

}  // namespace

bool tilesFitImage(TIFF* tif, uint32_t imageWidth, uint32_t imageLength)
{
    uint32_t width = 0, length = 0;
    if (!tileDimensions(tif, width, length))
        return false;
    if (!sideFits(width, imageWidth) || !sideFits(length, imageLength)) {
        refuse(MERGE_PROBLEM_UNSUPPORTED, tif, "%u x %u tiles are far larger than the %u x %u image",
                  static_cast<unsigned>(width), static_cast<unsigned>(length), static_cast<unsigned>(imageWidth),
                  static_cast<unsigned>(imageLength));
        return false;
    }
    const uint64_t tileBytes = static_cast<uint64_t>(TIFFTileSize64(tif));
    // The library returns 0 when it cannot compute the size, so 0 is refused too.
    if (tileBytes == 0 || tileBytes > maxDecodedSize) {
        refuse(MERGE_PROBLEM_UNSUPPORTED, tif, "%u x %u tiles of %llu bytes are larger than 4 GiB",
                  static_cast<unsigned>(width), static_cast<unsigned>(length),
                  static_cast<unsigned long long>(tileBytes));
        return false;
    }
    return true;
}

bool rowsPerStrip(TIFF* tif, uint32_t& rows)
{
    rows = 0;
    // Without the tag the library's default is the largest 32-bit value, meaning one strip for the
    // whole image, so rows can exceed the image length.
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
    if (TIFFIsTiled(tif) || rows == 0) {
        refuse(MERGE_PROBLEM_DAMAGED, tif, "the image has no strips");
        return false;
    }
    return true;
}

}  // namespace tiffmerge
