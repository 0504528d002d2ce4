// Copy of single tags from the input's current directory to the output's,
// and the table of further tags every directory copy carries over.
#include "merge_private.h"

namespace tiffmerge {

const TagRow tags[33] = {
    {TIFFTAG_SUBFILETYPE, 1, TIFF_LONG},
    {TIFFTAG_THRESHHOLDING, 1, TIFF_SHORT},
    {TIFFTAG_DOCUMENTNAME, 1, TIFF_ASCII},
    {TIFFTAG_IMAGEDESCRIPTION, 1, TIFF_ASCII},
    {TIFFTAG_MAKE, 1, TIFF_ASCII},
    {TIFFTAG_MODEL, 1, TIFF_ASCII},
    {TIFFTAG_MINSAMPLEVALUE, 1, TIFF_SHORT},
    {TIFFTAG_MAXSAMPLEVALUE, 1, TIFF_SHORT},
    {TIFFTAG_XRESOLUTION, 1, TIFF_RATIONAL},
    {TIFFTAG_YRESOLUTION, 1, TIFF_RATIONAL},
    {TIFFTAG_PAGENAME, 1, TIFF_ASCII},
    {TIFFTAG_XPOSITION, 1, TIFF_RATIONAL},
    {TIFFTAG_YPOSITION, 1, TIFF_RATIONAL},
    {TIFFTAG_RESOLUTIONUNIT, 1, TIFF_SHORT},
    {TIFFTAG_SOFTWARE, 1, TIFF_ASCII},
    {TIFFTAG_DATETIME, 1, TIFF_ASCII},
    {TIFFTAG_ARTIST, 1, TIFF_ASCII},
    {TIFFTAG_HOSTCOMPUTER, 1, TIFF_ASCII},
    {TIFFTAG_WHITEPOINT, variableCount, TIFF_RATIONAL},
    {TIFFTAG_PRIMARYCHROMATICITIES, variableCount, TIFF_RATIONAL},
    {TIFFTAG_HALFTONEHINTS, 2, TIFF_SHORT},
    {TIFFTAG_INKSET, 1, TIFF_SHORT},
    {TIFFTAG_DOTRANGE, 2, TIFF_SHORT},
    {TIFFTAG_TARGETPRINTER, 1, TIFF_ASCII},
    {TIFFTAG_SAMPLEFORMAT, 1, TIFF_SHORT},
    {TIFFTAG_YCBCRCOEFFICIENTS, variableCount, TIFF_RATIONAL},
    {TIFFTAG_YCBCRSUBSAMPLING, 2, TIFF_SHORT},
    {TIFFTAG_YCBCRPOSITIONING, 1, TIFF_SHORT},
    {TIFFTAG_REFERENCEBLACKWHITE, variableCount, TIFF_RATIONAL},
    {TIFFTAG_EXTRASAMPLES, variableCount, TIFF_SHORT},
    {TIFFTAG_SMINSAMPLEVALUE, 1, TIFF_DOUBLE},
    {TIFFTAG_SMAXSAMPLEVALUE, 1, TIFF_DOUBLE},
    {TIFFTAG_STONITS, 1, TIFF_DOUBLE},
};

namespace {

void cpShortTag(TIFF* in, TIFF* out, uint16_t tag, uint16_t count)
{
    switch (count) {
    case 1: {
        uint16_t v = 0;
        if (TIFFGetField(in, tag, &v))
            TIFFSetField(out, tag, v);
        break;
    }
    case 2: {
        uint16_t v1 = 0, v2 = 0;
        if (TIFFGetField(in, tag, &v1, &v2))
            TIFFSetField(out, tag, v1, v2);
        break;
    }
    case 4: {
        // Colour map (three tables) or transfer function (one or three). The
        // library fills only as many pointers as the input has tables; the
        // output may expect more (it learns about extra samples later), so
        // every missing table is the first one again and all stay valid.
        uint16_t* t[4] = {nullptr, nullptr, nullptr, nullptr};
        if (TIFFGetField(in, tag, &t[0], &t[1], &t[2], &t[3]) && t[0] != nullptr) {
            for (uint16_t*& table : t)
                if (table == nullptr)
                    table = t[0];
            TIFFSetField(out, tag, t[0], t[1], t[2], t[3]);
        }
        break;
    }
    case variableCount: {
        uint16_t n = 0;
        uint16_t* values = nullptr;
        if (TIFFGetField(in, tag, &n, &values))
            TIFFSetField(out, tag, n, values);
        break;
    }
    default:
        break;
    }
}

}  // namespace

void cpTag(TIFF* in, TIFF* out, uint16_t tag, uint16_t count, TIFFDataType type)
{
    switch (type) {
    case TIFF_SHORT:
        cpShortTag(in, out, tag, count);
        break;
    case TIFF_LONG: {
        // A few fax tags listed as long values are kept by the library as
        // 16-bit values; fetch them with their real width.
        const TIFFField* field = TIFFFieldWithTag(in, tag);
        if (field != nullptr && TIFFFieldDataType(field) == TIFF_SHORT) {
            uint16_t v = 0;
            if (TIFFGetField(in, tag, &v))
                TIFFSetField(out, tag, v);
        } else {
            uint32_t v = 0;
            if (TIFFGetField(in, tag, &v))
                TIFFSetField(out, tag, v);
        }
        break;
    }
    case TIFF_RATIONAL:
        if (count == 1) {
            float v = 0;
            if (TIFFGetField(in, tag, &v))
                TIFFSetField(out, tag, static_cast<double>(v));
        } else if (count == variableCount) {
            float* values = nullptr;
            if (TIFFGetField(in, tag, &values))
                TIFFSetField(out, tag, values);
        }
        break;
    case TIFF_DOUBLE:
        if (count == 1) {
            double v = 0;
            if (TIFFGetField(in, tag, &v))
                TIFFSetField(out, tag, v);
        } else if (count == variableCount) {
            double* values = nullptr;
            if (TIFFGetField(in, tag, &values))
                TIFFSetField(out, tag, values);
        }
        break;
    case TIFF_ASCII: {
        char* text = nullptr;
        if (TIFFGetField(in, tag, &text))
            TIFFSetField(out, tag, text);
        break;
    }
    default:
        break;
    }
}

}  // namespace tiffmerge
