// Copy of a directory's stored strips or tiles without decoding them, for
// directories whose output keeps the input's compression and layout, and
// the codec a directory that has to be decoded is written with instead.
#include <cerrno>
#include <cstring>

#include <unistd.h>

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

namespace {

// Stored pieces are moved through a buffer of this size, so memory does not
// grow with the size of a strip or tile.
constexpr uint64_t chunkSize = uint64_t{1} << 20;

bool readAt(int fd, uint8_t* buf, uint64_t size, uint64_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pread(fd, buf, static_cast<size_t>(size), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        buf += n;
        size -= static_cast<uint64_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

}  // namespace

int cpStoredData(TIFF* in, TIFF* out, bool tiled)
{
    const uint32_t count = tiled ? TIFFNumberOfTiles(in) : TIFFNumberOfStrips(in);
    const uint32_t expected = tiled ? TIFFNumberOfTiles(out) : TIFFNumberOfStrips(out);
    const char* what = tiled ? "tile" : "strip";
    if (count != expected) {
        refuse(MERGE_PROBLEM_DAMAGED, in, "%lu stored %ss where the image needs %lu",
                  static_cast<unsigned long>(count), what, static_cast<unsigned long>(expected));
        return 0;
    }
    const uint64_t fileSize = inputFileSize(in);
    // Every piece is checked against the file before anything is allocated.
    uint64_t largest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t offset = TIFFGetStrileOffset(in, i);
        const uint64_t size = TIFFGetStrileByteCount(in, i);
        if (size == 0 || offset == 0) {
            refuse(MERGE_PROBLEM_DAMAGED, in, "can't read %s %lu: it has no stored data", what,
                      static_cast<unsigned long>(i));
            return 0;
        }
        if (offset > fileSize || size > fileSize - offset) {
            refuse(MERGE_PROBLEM_DAMAGED, in,
                      "can't read %s %lu: its %llu bytes at %llu run past the end of the file (%llu bytes)",
                      what, static_cast<unsigned long>(i), static_cast<unsigned long long>(size),
                      static_cast<unsigned long long>(offset), static_cast<unsigned long long>(fileSize));
            return 0;
        }
        largest = size > largest ? size : largest;
    }
    uint8_t* buffer = allocateBuffer(in, largest < chunkSize ? largest : chunkSize, "stored data");
    if (buffer == nullptr)
        return 0;
    int result = 1;
    for (uint32_t i = 0; i < count && result == 1; ++i) {
        const uint64_t offset = TIFFGetStrileOffset(in, i);
        const uint64_t size = TIFFGetStrileByteCount(in, i);
        // Pieces written in parts: libtiff appends each part to the piece.
        for (uint64_t done = 0; done < size && result == 1;) {
            const uint64_t n = size - done < chunkSize ? size - done : chunkSize;
            if (!readAt(TIFFFileno(in), buffer, n, offset + done)) {
                refuse(MERGE_PROBLEM_DAMAGED, in, "can't read %s %lu: %s", what, static_cast<unsigned long>(i),
                          std::strerror(errno != 0 ? errno : EIO));
                result = 0;
                break;
            }
            const tmsize_t put = tiled ? TIFFWriteRawTile(out, i, buffer, static_cast<tmsize_t>(n))
                                       : TIFFWriteRawStrip(out, i, buffer, static_cast<tmsize_t>(n));
            if (put != static_cast<tmsize_t>(n)) {
                refuseWrite(out, "can't write %s %lu", what, static_cast<unsigned long>(i));
                result = 0;
            }
            done += n;
        }
    }
    _TIFFfree(buffer);
    return result;
}

}  // namespace tiffmerge
