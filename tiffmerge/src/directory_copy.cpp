// Copy of one directory: its fields, then its pixel data with the routine
// that fits the layout of both sides.
#include "merge_private.h"

namespace tiffmerge {

namespace {

// A directory the PDF conversion treats as a page: no subfile type, or one
// with the page bit, or 0. Reduced-resolution images and masks are not.
bool isPageDirectory(TIFF* in)
{
    uint32_t subfiletype = 0;
    if (!TIFFGetField(in, TIFFTAG_SUBFILETYPE, &subfiletype))
        return true;
    return subfiletype == 0 || (subfiletype & FILETYPE_PAGE) != 0;
}

// Decides, once per run, whether the output is tiled, and this directory's
// tile size or rows per strip.
void decideLayout(TIFF* in, TIFF* out, uint32_t length)
{
    if (outtiled == -1)
        outtiled = TIFFIsTiled(in) ? 1 : 0;
    if (outtiled == 1) {
        uint32_t value = 0;
        if (tilewidth == 0xFFFFFFFFu)
            tilewidth = TIFFGetField(in, TIFFTAG_TILEWIDTH, &value) ? value : 0;
        if (tilelength == 0xFFFFFFFFu)
            tilelength = TIFFGetField(in, TIFFTAG_TILELENGTH, &value) ? value : 0;
        // 0 asks the library for its default; it also rounds up to 16.
        TIFFDefaultTileSize(out, &tilewidth, &tilelength);
    } else {
        if (rowsperstrip == 0) {
            uint32_t value = 0;
            rowsperstrip = TIFFGetField(in, TIFFTAG_ROWSPERSTRIP, &value) ? value
                                                                          : TIFFDefaultStripSize(out, 0);
        }
        if (rowsperstrip > length && length > 0)
            rowsperstrip = length;
    }
}

// True when this directory's strips or tiles keep their shape in the output.
bool layoutKept(TIFF* in, bool inTiled, uint32_t length)
{
    if (inTiled != (outtiled == 1))
        return false;
    uint32_t a = 0, b = 0;
    if (inTiled)
        return TIFFGetField(in, TIFFTAG_TILEWIDTH, &a) && TIFFGetField(in, TIFFTAG_TILELENGTH, &b) &&
               a == tilewidth && b == tilelength;
    if (!TIFFGetField(in, TIFFTAG_ROWSPERSTRIP, &a))
        return false;
    return (a > length ? length : a) == rowsperstrip;
}

void setPhotometric(TIFF* in, TIFF* out, uint16_t samplesperpixel, bool storedCopy)
{
    if (compression == COMPRESSION_JPEG && !storedCopy) {
        // The input hands out RGB pixels; the output's encoder turns them
        // into YCbCr again, so RGB input is marked YCbCr.
        TIFFSetField(in, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        uint16_t photometric = 0;
        if (TIFFGetField(in, TIFFTAG_PHOTOMETRIC, &photometric))
            TIFFSetField(out, TIFFTAG_PHOTOMETRIC,
                         photometric == PHOTOMETRIC_RGB ? PHOTOMETRIC_YCBCR : photometric);
    } else if (compression == COMPRESSION_SGILOG || compression == COMPRESSION_SGILOG24) {
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC,
                     samplesperpixel == 1 ? PHOTOMETRIC_LOGL : PHOTOMETRIC_LOGLUV);
    } else {
        cpTag(in, out, TIFFTAG_PHOTOMETRIC, 1, TIFF_SHORT);
    }
}

// Keeps orientations 1 to 8 as they are: pixels are copied as stored and the
// tag says how to show them. Only values outside that range are replaced.
void setOrientation(TIFF* in, TIFF* out)
{
    TIFFGetFieldDefaulted(in, TIFFTAG_ORIENTATION, &orientation);
    if (orientation == 0 || orientation > ORIENTATION_LEFTBOT) {
        TIFFWarning(TIFFFileName(in), "using top-left orientation");
        orientation = ORIENTATION_TOPLEFT;
    }
    TIFFSetField(out, TIFFTAG_ORIENTATION, orientation);
}

void copyFaxTags(TIFF* in, TIFF* out)
{
    cpTag(in, out, TIFFTAG_BADFAXLINES, 1, TIFF_LONG);
    cpTag(in, out, TIFFTAG_CLEANFAXDATA, 1, TIFF_LONG);
    cpTag(in, out, TIFFTAG_CONSECUTIVEBADFAXLINES, 1, TIFF_LONG);
    cpTag(in, out, TIFFTAG_FAXRECVPARAMS, 1, TIFF_LONG);
    cpTag(in, out, TIFFTAG_FAXRECVTIME, 1, TIFF_LONG);
    cpTag(in, out, TIFFTAG_FAXSUBADDRESS, 1, TIFF_ASCII);
}

void setCompressionOptions(TIFF* in, TIFF* out, bool storedCopy)
{
    switch (compression) {
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        if (predictor == 0xFFFF && TIFFGetField(in, TIFFTAG_PREDICTOR, &predictor))
            TIFFSetField(out, TIFFTAG_PREDICTOR, predictor);
        break;
    case COMPRESSION_JPEG:
        if (storedCopy) {
            // The stored JPEG data rely on the input's shared tables.
            uint32_t count = 0;
            void* tables = nullptr;
            if (TIFFGetField(in, TIFFTAG_JPEGTABLES, &count, &tables) && count > 0)
                TIFFSetField(out, TIFFTAG_JPEGTABLES, count, tables);
        } else {
            TIFFSetField(out, TIFFTAG_JPEGQUALITY, quality);
            TIFFSetField(out, TIFFTAG_JPEGCOLORMODE, jpegcolormode);
        }
        break;
    case COMPRESSION_CCITTFAX3:
        if (g3opts == 0xFFFFFFFFu && TIFFGetField(in, TIFFTAG_GROUP3OPTIONS, &g3opts))
            TIFFSetField(out, TIFFTAG_GROUP3OPTIONS, g3opts);
        copyFaxTags(in, out);
        break;
    case COMPRESSION_CCITTFAX4:
        cpTag(in, out, TIFFTAG_GROUP4OPTIONS, 1, TIFF_LONG);
        copyFaxTags(in, out);
        break;
    default:
        break;
    }
}

// Ink names are one block of NUL-terminated names; its length covers the
// first NumberOfInks names, at least one.
void copyInks(TIFF* in, TIFF* out)
{
    uint16_t inks = 0;
    if (TIFFGetField(in, TIFFTAG_NUMBEROFINKS, &inks))
        TIFFSetField(out, TIFFTAG_NUMBEROFINKS, inks);
    char* names = nullptr;
    if (!TIFFGetField(in, TIFFTAG_INKNAMES, &names) || names == nullptr)
        return;
    uint32_t blockLength = 0;
    const char* name = names;
    const uint16_t listed = inks > 0 ? inks : 1;
    for (uint16_t i = 0; i < listed; ++i) {
        uint32_t len = 0;
        while (name[len] != '\0')
            ++len;
        blockLength += len + 1;
        name += len + 1;
    }
    TIFFSetField(out, TIFFTAG_INKNAMES, static_cast<uint16_t>(blockLength), names);
}

CopyRoutine pickRoutine(uint16_t planar, bool inTiled, bool outTiled, bool equalStrips)
{
    if (planar == PLANARCONFIG_CONTIG) {
        if (!inTiled && !outTiled)
            return equalStrips ? cpDecodedStrips : cpContig2ContigByRow;
        if (!inTiled)
            return cpContigStrips2ContigTiles;
        return outTiled ? cpContigTiles2ContigTiles : cpContigTiles2ContigStrips;
    }
    if (planar == PLANARCONFIG_SEPARATE) {
        if (!inTiled && !outTiled)
            return cpSeparate2SeparateByRow;
        if (!inTiled)
            return cpSeparateStrips2SeparateTiles;
        return outTiled ? cpSeparateTiles2SeparateTiles : cpSeparateTiles2SeparateStrips;
    }
    return nullptr;
}

}  // namespace

int cpDir(TIFF* in, TIFF* out)
{
    // Size and samples; a field the input lacks takes the library's default.
    uint32_t width = 0, length = 0;
    uint16_t bitspersample = 1, samplesperpixel = 1;
    if (TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &width))
        TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
    if (TIFFGetField(in, TIFFTAG_IMAGELENGTH, &length))
        TIFFSetField(out, TIFFTAG_IMAGELENGTH, length);
    if (TIFFGetField(in, TIFFTAG_BITSPERSAMPLE, &bitspersample))
        TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, bitspersample);
    else
        TIFFGetFieldDefaulted(in, TIFFTAG_BITSPERSAMPLE, &bitspersample);
    if (TIFFGetField(in, TIFFTAG_SAMPLESPERPIXEL, &samplesperpixel))
        TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, samplesperpixel);
    else
        TIFFGetFieldDefaulted(in, TIFFTAG_SAMPLESPERPIXEL, &samplesperpixel);

    // The output keeps the input's compression.
    if (compression == 0xFFFF && TIFFGetField(in, TIFFTAG_COMPRESSION, &compression))
        TIFFSetField(out, TIFFTAG_COMPRESSION, compression);

    // Layout first: whether the stored data can be copied as they are
    // decides how JPEG data are described.
    const bool inTiled = TIFFIsTiled(in) != 0;
    decideLayout(in, out, length);
    const bool storedCopy = !decodeForced() && layoutKept(in, inTiled, length) &&
                            canCopyStoredData(in, compression, bitspersample);

    setPhotometric(in, out, samplesperpixel, storedCopy);
    if (fillorder == 0)
        cpTag(in, out, TIFFTAG_FILLORDER, 1, TIFF_SHORT);
    setOrientation(in, out);
    if (outtiled == 1) {
        TIFFSetField(out, TIFFTAG_TILEWIDTH, tilewidth);
        TIFFSetField(out, TIFFTAG_TILELENGTH, tilelength);
    } else {
        TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, rowsperstrip);
    }
    if (config == 0xFFFF && TIFFGetField(in, TIFFTAG_PLANARCONFIG, &config))
        TIFFSetField(out, TIFFTAG_PLANARCONFIG, config);

    if (samplesperpixel <= 4)
        cpTag(in, out, TIFFTAG_TRANSFERFUNCTION, 4, TIFF_SHORT);
    cpTag(in, out, TIFFTAG_COLORMAP, 4, TIFF_SHORT);
    setCompressionOptions(in, out, storedCopy);

    uint32_t iccLength = 0;
    void* icc = nullptr;
    if (TIFFGetField(in, TIFFTAG_ICCPROFILE, &iccLength, &icc))
        TIFFSetField(out, TIFFTAG_ICCPROFILE, iccLength, icc);
    copyInks(in, out);

    // Every page gets the next number, tagged in its input or not, so that
    // the pages sort in merge order; other directories stay unnumbered.
    if (isPageDirectory(in)) {
        TIFFSetField(out, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(pageNum), static_cast<uint16_t>(0));
        ++pageNum;
    }

    for (const TagRow& row : tags)
        cpTag(in, out, row.tag, row.count, row.type);

    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(in, TIFFTAG_PLANARCONFIG, &planar);
    const bool outTiled = outtiled == 1;
    if (planar == PLANARCONFIG_SEPARATE && (inTiled || outTiled) && bitspersample % 8 != 0) {
        TIFFError(TIFFFileName(in), "Error, can't copy separate-plane tiles with %u bits per sample",
                  static_cast<unsigned>(bitspersample));
        return 0;
    }
    if (storedCopy && (planar == PLANARCONFIG_CONTIG || planar == PLANARCONFIG_SEPARATE))
        return cpStoredData(in, out, inTiled);

    uint32_t inRows = 0xFFFFFFFFu;
    TIFFGetField(in, TIFFTAG_ROWSPERSTRIP, &inRows);
    const CopyRoutine routine = pickRoutine(planar, inTiled, outTiled, inRows == rowsperstrip);
    if (routine == nullptr) {
        TIFFError(TIFFFileName(in), "Error, don't know how to copy/convert image");
        return 0;
    }
    return routine(in, out, length, width, samplesperpixel);
}

}  // namespace tiffmerge
