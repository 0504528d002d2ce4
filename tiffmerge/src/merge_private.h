// Internal interface of the multi-page TIFF merge: the caller's requests, the
// directory and tag copy, the stored-data copy, the decoded copy routines and
// their buffers, and the output file.
#pragma once

#include <cstdarg>
#include <cstdint>

#include <tiffio.h>

#include "tiffmerge.h"

namespace tiffmerge {

// ---- Merge settings ---------------------------------------------------------
// The caller's settings (set_merge_settings), read for every directory.
extern merge_settings requested;
constexpr uint16_t keepValue = 0xFFFF;
constexpr uint32_t keepOptions = 0xFFFFFFFFu;
extern const int quality;
extern const int jpegcolormode;
extern int pageNum;  // the next page's number in the merged file; 0 at each open_tiff

// ---- Tag and directory copy -------------------------------------------------
struct TagRow {
    uint16_t tag;
    uint16_t count;  // 0xFFFF: a variable number of values
    TIFFDataType type;
};
extern const TagRow tags[33];
constexpr uint16_t variableCount = 0xFFFF;

void cpTag(TIFF* in, TIFF* out, uint16_t tag, uint16_t count, TIFFDataType type);
// A directory the PDF conversion treats as a page: no subfile type, or one
// with the page bit, or 0. Reduced-resolution images and masks are not.
bool isPageDirectory(TIFF* in);
// Copies the input's current directory into the output's: 1 when done, 0 on
// failure (after a message).
int cpDir(TIFF* in, TIFF* out);

// True when the directory's stored strips or tiles can be copied unchanged
// (with the layout and coding kept): a codec this libtiff decodes, whose
// data the copied tags fully describe, and the same byte order where the
// sample width makes it matter.
bool canCopyStoredData(TIFF* in, uint16_t inCompression, uint16_t bitspersample);
// Copies every stored strip or tile of the input directory unchanged.
int cpStoredData(TIFF* in, TIFF* out, bool tiled);
// The codec a decoded directory is written with: the input's own when it is
// lossless and libtiff writes it, else Deflate.
uint16_t losslessCompressionFor(uint16_t inCompression);

// ---- Pixel copy routines ----------------------------------------------------
// All take (in, out, image length, image width, samples per pixel) and return
// 1 on success, 0 on failure (after a message through TIFFError). Each holds
// a row, a strip or a row of tiles of the image at most.
using CopyRoutine = int (*)(TIFF*, TIFF*, uint32_t, uint32_t, uint16_t);

int cpContig2ContigByRow(TIFF* in, TIFF* out, uint32_t length, uint32_t width, uint16_t samples);
int cpSeparate2SeparateByRow(TIFF* in, TIFF* out, uint32_t length, uint32_t width, uint16_t samples);
int cpDecodedStrips(TIFF* in, TIFF* out, uint32_t length, uint32_t width, uint16_t samples);

int cpContigStrips2ContigTiles(TIFF* in, TIFF* out, uint32_t length, uint32_t width, uint16_t samples);
int cpContigTiles2ContigStrips(TIFF* in, TIFF* out, uint32_t length, uint32_t width, uint16_t samples);
int cpContigTiles2ContigTiles(TIFF* in, TIFF* out, uint32_t length, uint32_t width, uint16_t samples);
int cpSeparateStrips2SeparateTiles(TIFF* in, TIFF* out, uint32_t length, uint32_t width, uint16_t samples);
int cpSeparateTiles2SeparateStrips(TIFF* in, TIFF* out, uint32_t length, uint32_t width, uint16_t samples);
int cpSeparateTiles2SeparateTiles(TIFF* in, TIFF* out, uint32_t length, uint32_t width, uint16_t samples);
// Strips of other rows per strip through strip buffers: the by-row copy of
// data whose rows are not whole pixels (subsampled YCbCr).
int cpContigStrips2ContigStrips(TIFF* in, TIFF* out, uint32_t length, uint32_t width, uint16_t samples);

// The unit the decoded copies move, for one plane or for all samples of
// contiguous data: a row of pixels, or for subsampled YCbCr a row of
// sampling blocks (h x v luma samples, then Cb and Cr) covering v image rows.
struct RowUnits {
    uint32_t blockWidth = 1;    // pixels across one unit
    uint32_t blockHeight = 1;   // image rows of one unit row
    uint32_t blockSamples = 1;  // samples of one unit
    uint16_t bits = 8;
    // Bytes of one unit row across the given number of pixels.
    uint64_t rowBytes(uint32_t pixels) const;
    // Unit rows covering the given number of image rows.
    uint32_t rows(uint32_t imageRows) const;
};
// The unit rows of the input's decoded data (one plane when plane is set);
// false after a message when the decoded copies cannot move them.
bool rowUnitsOf(TIFF* in, bool plane, RowUnits& units);

// Decoded strips above this size are read row by row, and a decoded page is
// written in strips of at most this size: libtiff's encoder holds a whole
// strip.
constexpr uint64_t largeStrip = uint64_t{16} << 20;
// The largest buffer the merge allocates: the conversion's limit for one
// image (4 GiB - 1).
constexpr uint64_t maxDecodedSize = 0xFFFFFFFFu;
// A work buffer of size bytes (free with _TIFFfree), or nullptr after a
// message naming the file and the purpose (also when above the limit).
uint8_t* allocateBuffer(TIFF* tif, uint64_t size, const char* purpose);
// Size of the input's file, 0 when unknown.
uint64_t inputFileSize(TIFF* in);
// False after a message when the stored bytes of strip or tile `piece`
// cannot decode into decodedBytes with the input's codec (where the codec
// bounds its expansion); checked before a buffer for them is allocated.
bool storedDataCanFill(TIFF* in, uint32_t piece, uint64_t decodedBytes);
// The tile size of a tiled image, or the rows per strip of a stripped one;
// false after a message naming the file when it has none.
bool tileDimensions(TIFF* tif, uint32_t& width, uint32_t& length);
// False after a message naming the file when the image's tiles are far
// larger than the image (a side beyond both the image's side rounded up to
// 16 pixels and largestPaddedTileSide) or one decoded tile would pass the
// 4 GiB limit: such a tile's size says nothing about its data, and a buffer
// or a PDF image of that size must not follow from it.
bool tilesFitImage(TIFF* tif, uint32_t imageWidth, uint32_t imageLength);
// Writers give small images their usual tile size (256, 512 or 1024
// pixels a side); tiles up to this side pass whatever the image's size.
constexpr uint32_t largestPaddedTileSide = 1024;
bool rowsPerStrip(TIFF* tif, uint32_t& rows);

// ---- Problems ---------------------------------------------------------------
// The problem add_tiff reports is the first one of its input: cleared when
// the input is opened, and tied to the directory being copied.
void startProblems();
void setProblemDirectory(int directory);
// Reports "Error, <reason>" with the file's name as module through
// libtiff's error handler, and keeps it as a problem of the given kind.
void refuse(int kind, TIFF* tif, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;
// As refuse, for a write to the merged file that failed: the file's problem
// when it refused a byte, else an encoder that ran out of memory.
void refuseWrite(TIFF* out, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
// Reports that directory `directory` (0-based) of the input at `path`, which
// the one before says follows, cannot be read.
void refuseDirectory(const char* path, unsigned directory);
// The error handler of the input's own handle: keeps libtiff's first words
// about the directory being copied, and lets the process's handler hear them.
int keepInputError(TIFF* tif, void* data, const char* module, const char* format, va_list arguments);

// ---- Output file ------------------------------------------------------------
// The merged file is written through client procedures so that a directory
// that failed half-way can be dropped: its pending bytes are discarded, the
// data it appended is cut off and the file is reopened for appending.
// Creates the file exclusively; nullptr (after a message) when anything is
// at the path already or it cannot be created.
TIFF* createOutput(const char* path);
// Writes into an empty regular file open for reading and writing; takes the
// descriptor over (it is closed on failure too). The name is for messages.
TIFF* createOutputOn(int fd, const char* name);
// Size of the output file now; the point a failed directory is cut back to.
uint64_t outputMark(TIFF* out);
// Drops the output's current directory and everything written after mark;
// returns a handle positioned to append the next directory, or nullptr.
TIFF* discardCurrentDirectory(TIFF* out, uint64_t mark);
void closeOutput(TIFF* out);
// The system's reason (errno) for the first write, cut-back or close of
// the output file that failed since it was created; 0 while none did.
int outputWriteError();

}  // namespace tiffmerge
