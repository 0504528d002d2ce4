// Copy of one directory: its fields, then its pixel data with the routine
// that fits the layout of both sides.
#include "merge_private.h"
#include "palette_gray.h"

namespace tiffmerge {

bool isPageDirectory(TIFF* in)
{
    uint32_t subfiletype = 0;
    if (!TIFFGetField(in, TIFFTAG_SUBFILETYPE, &subfiletype))
        return true;
    return subfiletype == 0 || (subfiletype & FILETYPE_PAGE) != 0;
}

namespace {

// How one directory is written: decided for that directory alone, from the
// caller's requests and the input's own values.
struct Plan {
    uint16_t inCompression = COMPRESSION_NONE;
    uint16_t compression = COMPRESSION_NONE;
    bool inTiled = false;
    bool tiled = false;
    uint32_t tileWidth = 0;
    uint32_t tileLength = 0;
    uint32_t rowsPerStrip = 0;
    bool storedCopy = false;  // the stored strips or tiles go over unchanged
};

uint32_t inputRowsPerStrip(TIFF* in, uint32_t length)
{
    uint32_t rows = 0;
    TIFFGetFieldDefaulted(in, TIFFTAG_ROWSPERSTRIP, &rows);
    return rows == 0 || rows > length ? length : rows;
}

void decideLayout(TIFF* in, TIFF* out, uint32_t length, Plan& plan)
{
    plan.inTiled = TIFFIsTiled(in) != 0;
    plan.tiled = requested.tiled == -1 ? plan.inTiled : requested.tiled == 1;
    if (plan.tiled) {
        plan.tileWidth = requested.tilewidth;
        plan.tileLength = requested.tilelength;
        if (plan.inTiled) {
            if (plan.tileWidth == 0)
                TIFFGetField(in, TIFFTAG_TILEWIDTH, &plan.tileWidth);
            if (plan.tileLength == 0)
                TIFFGetField(in, TIFFTAG_TILELENGTH, &plan.tileLength);
        }
        // 0 asks the library for its default; it also rounds up to 16.
        TIFFDefaultTileSize(out, &plan.tileWidth, &plan.tileLength);
    } else {
        plan.rowsPerStrip = requested.rowsperstrip;
        if (plan.rowsPerStrip == 0 && !plan.inTiled)
            plan.rowsPerStrip = inputRowsPerStrip(in, length);
        if (plan.rowsPerStrip == 0) {
            // Strips of subsampled YCbCr data hold whole sampling blocks.
            RowUnits units;
            plan.rowsPerStrip = TIFFDefaultStripSize(out, 0);
            if (rowUnitsOf(in, false, units) && plan.rowsPerStrip % units.blockHeight != 0)
                plan.rowsPerStrip += units.blockHeight - plan.rowsPerStrip % units.blockHeight;
        }
        if (plan.rowsPerStrip > length && length > 0)
            plan.rowsPerStrip = length;
    }
}

// Rows per strip for a decoded page: at most largeStrip bytes a strip, in
// whole sampling blocks.
uint32_t boundedRows(TIFF* in, uint32_t rows)
{
    const uint64_t scanline = static_cast<uint64_t>(TIFFScanlineSize64(in));
    RowUnits units;
    if (scanline == 0 || !rowUnitsOf(in, false, units))
        return rows;
    uint64_t most = largeStrip / scanline;
    most -= most % units.blockHeight;
    if (most < units.blockHeight)
        most = units.blockHeight;
    return rows > most ? static_cast<uint32_t>(most) : rows;
}

// True when this directory's strips or tiles keep their shape in the output.
bool layoutKept(TIFF* in, uint32_t length, const Plan& plan)
{
    if (plan.inTiled != plan.tiled)
        return false;
    uint32_t a = 0, b = 0;
    if (plan.inTiled)
        return TIFFGetField(in, TIFFTAG_TILEWIDTH, &a) && TIFFGetField(in, TIFFTAG_TILELENGTH, &b) &&
               a == plan.tileWidth && b == plan.tileLength;
    return inputRowsPerStrip(in, length) == plan.rowsPerStrip;
}

// True when no request changes how the stored data are to be read.
bool codingKept(TIFF* in, const Plan& plan)
{
    if (plan.compression != plan.inCompression)
        return false;
    uint16_t value16 = 0;
    TIFFGetFieldDefaulted(in, TIFFTAG_FILLORDER, &value16);
    if (requested.fillorder != 0 && requested.fillorder != value16)
        return false;
    if (requested.predictor != keepValue &&
        (!TIFFGetField(in, TIFFTAG_PREDICTOR, &value16) || value16 != requested.predictor))
        return false;
    uint32_t options = 0;
    if (plan.compression == COMPRESSION_CCITTFAX3 && requested.g3opts != keepOptions &&
        (!TIFFGetField(in, TIFFTAG_GROUP3OPTIONS, &options) || options != requested.g3opts))
        return false;
    return true;
}

// Sets the output's photometric interpretation; returns it.
uint16_t setPhotometric(TIFF* in, TIFF* out, uint16_t samplesperpixel, const Plan& plan)
{
    uint16_t photometric = 0;
    const bool present = TIFFGetField(in, TIFFTAG_PHOTOMETRIC, &photometric) != 0;
    if (!plan.storedCopy && plan.inCompression == COMPRESSION_JPEG && photometric == PHOTOMETRIC_YCBCR) {
        // libtiff's JPEG decoder hands out YCbCr data as RGB pixels.
        TIFFSetField(in, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        photometric = PHOTOMETRIC_RGB;
    }
    if (plan.compression == COMPRESSION_JPEG && !plan.storedCopy) {
        // The output's encoder turns RGB pixels into YCbCr.
        if (photometric == PHOTOMETRIC_RGB)
            photometric = PHOTOMETRIC_YCBCR;
    } else if (plan.compression == COMPRESSION_SGILOG || plan.compression == COMPRESSION_SGILOG24) {
        photometric = samplesperpixel == 1 ? PHOTOMETRIC_LOGL : PHOTOMETRIC_LOGLUV;
    } else if (!present) {
        return PHOTOMETRIC_MINISWHITE;
    }
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, photometric);
    return photometric;
}

// Keeps orientations 1 to 8 as they are: pixels are copied as stored and the
// tag says how to show them. Only values outside that range are replaced.
void setOrientation(TIFF* in, TIFF* out)
{
    uint16_t orientation = ORIENTATION_TOPLEFT;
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

void setCompressionOptions(TIFF* in, TIFF* out, const Plan& plan)
{
    // Codecs with a predictor (LZW, Deflate, ZSTD, LZMA) know the field.
    uint16_t predictor = requested.predictor;
    if (TIFFFindField(out, TIFFTAG_PREDICTOR, TIFF_ANY) != nullptr &&
        (predictor != keepValue ||
         (TIFFFindField(in, TIFFTAG_PREDICTOR, TIFF_ANY) != nullptr &&
          TIFFGetField(in, TIFFTAG_PREDICTOR, &predictor))))
        TIFFSetField(out, TIFFTAG_PREDICTOR, predictor);

    switch (plan.compression) {
    case COMPRESSION_LERC:
        if (plan.storedCopy) {
            // Version and inner compression of the stored data.
            uint32_t count = 0;
            uint32_t* parameters = nullptr;
            if (TIFFGetField(in, TIFFTAG_LERC_PARAMETERS, &count, &parameters) && count > 0)
                TIFFSetField(out, TIFFTAG_LERC_PARAMETERS, count, parameters);
        }
        break;
    case COMPRESSION_JPEG:
        if (plan.storedCopy) {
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
    case COMPRESSION_CCITTFAX3: {
        uint32_t g3opts = requested.g3opts;
        if (g3opts != keepOptions || TIFFGetField(in, TIFFTAG_GROUP3OPTIONS, &g3opts))
            TIFFSetField(out, TIFFTAG_GROUP3OPTIONS, g3opts);
        copyFaxTags(in, out);
        break;
    }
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

bool isYCbCrField(uint16_t tag)
{
    return tag == TIFFTAG_YCBCRCOEFFICIENTS || tag == TIFFTAG_YCBCRSUBSAMPLING || tag == TIFFTAG_YCBCRPOSITIONING ||
           tag == TIFFTAG_REFERENCEBLACKWHITE;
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

    if (paletteReadAsGray(in))
        TIFFWarning(TIFFFileName(in), "image %u has a palette but no color map, assuming gray",
                    static_cast<unsigned>(TIFFCurrentDirectory(in)) + 1);

    Plan plan;
    TIFFGetFieldDefaulted(in, TIFFTAG_COMPRESSION, &plan.inCompression);
    const bool compressionRequested = requested.compression != keepValue;
    plan.compression = compressionRequested ? requested.compression : plan.inCompression;

    // Layout first: whether the stored data can be copied as they are
    // decides the codec of the output and how JPEG data are described. The
    // output's codec is set once decided: some codecs cannot be set up for
    // writing at all.
    decideLayout(in, out, length, plan);
    // Tiles far larger than their image are refused before anything is
    // copied: the stored copy would hand them on unchanged.
    if (plan.inTiled && !tilesFitImage(in, width, length))
        return 0;
    plan.storedCopy = !requested.decode && layoutKept(in, length, plan) && codingKept(in, plan) &&
                      canCopyStoredData(in, plan.inCompression, bitspersample);
    // No codec hands out samples wider than 64 bits; sizes computed from
    // such widths would only ask for buffers that no data fills.
    if (!plan.storedCopy && (bitspersample == 0 || bitspersample > 64)) {
        refuse(MERGE_PROBLEM_UNSUPPORTED, in, "can't decode %u bits per sample", static_cast<unsigned>(bitspersample));
        return 0;
    }
    // Data of a codec this libtiff lacks cannot be decoded at all.
    if (!plan.storedCopy && !TIFFIsCODECConfigured(plan.inCompression)) {
        refuse(MERGE_PROBLEM_UNSUPPORTED, in, "can't decode data of compression %u",
                  static_cast<unsigned>(plan.inCompression));
        return 0;
    }
    // Fax codecs decode one sample of one bit, whatever the fields claim.
    const bool fax = plan.inCompression == COMPRESSION_CCITTRLE || plan.inCompression == COMPRESSION_CCITTRLEW ||
                     plan.inCompression == COMPRESSION_CCITTFAX3 || plan.inCompression == COMPRESSION_CCITTFAX4;
    if (!plan.storedCopy && fax && (bitspersample != 1 || samplesperpixel != 1)) {
        refuse(MERGE_PROBLEM_UNSUPPORTED, in, "can't decode fax data of %u samples of %u bits",
                  static_cast<unsigned>(samplesperpixel), static_cast<unsigned>(bitspersample));
        return 0;
    }
    if (!plan.storedCopy && !compressionRequested) {
        if (plan.inCompression == COMPRESSION_SGILOG || plan.inCompression == COMPRESSION_SGILOG24 ||
            plan.inCompression == COMPRESSION_PIXARLOG) {
            // Their decoders hand out other samples than the file stores.
            refuse(MERGE_PROBLEM_UNSUPPORTED, in, "can't decode and encode again %s data without loss",
                      TIFFFindCODEC(plan.inCompression)->name);
            return 0;
        }
        plan.compression = losslessCompressionFor(plan.inCompression);
    }
    if (!plan.storedCopy && !plan.tiled && requested.rowsperstrip == 0)
        plan.rowsPerStrip = boundedRows(in, plan.rowsPerStrip);
    TIFFSetField(out, TIFFTAG_COMPRESSION, plan.compression);

    const uint16_t photometric = setPhotometric(in, out, samplesperpixel, plan);
    uint16_t fillorder = requested.fillorder;
    if (fillorder != 0)
        TIFFSetField(out, TIFFTAG_FILLORDER, fillorder);
    else
        cpTag(in, out, TIFFTAG_FILLORDER, 1, TIFF_SHORT);
    setOrientation(in, out);
    if (plan.tiled) {
        TIFFSetField(out, TIFFTAG_TILEWIDTH, plan.tileWidth);
        TIFFSetField(out, TIFFTAG_TILELENGTH, plan.tileLength);
    } else {
        TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, plan.rowsPerStrip);
    }
    cpTag(in, out, TIFFTAG_PLANARCONFIG, 1, TIFF_SHORT);

    if (samplesperpixel <= 4)
        cpTag(in, out, TIFFTAG_TRANSFERFUNCTION, 4, TIFF_SHORT);
    cpTag(in, out, TIFFTAG_COLORMAP, 4, TIFF_SHORT);
    setCompressionOptions(in, out, plan);

    uint32_t iccLength = 0;
    void* icc = nullptr;
    if (TIFFGetField(in, TIFFTAG_ICCPROFILE, &iccLength, &icc))
        TIFFSetField(out, TIFFTAG_ICCPROFILE, iccLength, icc);
    copyInks(in, out);

    // Every page gets the next number, tagged in its input or not, so that
    // the pages sort in merge order; other directories stay unnumbered. A
    // page number has 16 bits: the pages from the 65536th on all carry the
    // largest, and a reader that keeps equal numbers in file order (as the
    // PDF engine does) still finds them after all others, in merge order.
    if (isPageDirectory(in)) {
        const int number = pageNum < 0xFFFF ? pageNum : 0xFFFF;
        TIFFSetField(out, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(number), static_cast<uint16_t>(0));
        ++pageNum;
    }

    uint16_t inPhotometric = 0;
    TIFFGetField(in, TIFFTAG_PHOTOMETRIC, &inPhotometric);
    for (const TagRow& row : tags) {
        // YCbCr data decoded into RGB pixels keep none of the YCbCr fields.
        if (isYCbCrField(row.tag) && inPhotometric == PHOTOMETRIC_YCBCR && photometric != PHOTOMETRIC_YCBCR)
            continue;
        cpTag(in, out, row.tag, row.count, row.type);
    }

    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(in, TIFFTAG_PLANARCONFIG, &planar);
    if (plan.storedCopy && (planar == PLANARCONFIG_CONTIG || planar == PLANARCONFIG_SEPARATE))
        return cpStoredData(in, out, plan.inTiled);

    const bool equalStrips = !plan.inTiled && !plan.tiled && inputRowsPerStrip(in, length) == plan.rowsPerStrip;
    const CopyRoutine routine = pickRoutine(planar, plan.inTiled, plan.tiled, equalStrips);
    if (routine == nullptr) {
        refuse(MERGE_PROBLEM_UNSUPPORTED, in, "can't copy an image with planar configuration %u",
                  static_cast<unsigned>(planar));
        return 0;
    }
    return routine(in, out, length, width, samplesperpixel);
}

}  // namespace tiffmerge
