// Joins single-page bilevel TIFF files into one classic multi-page TIFF,
// each page's stored strips copied as they are, for the peers of the text
// layer benchmark that take one file (bench/ocr.sh).
//
//   voralix-bench-join OUTPUT INPUT...
#include <cstdio>
#include <vector>

#include <tiffio.h>

// Each input's first directory becomes one page of the output: its tags are read, set on the
// output, and then its strips follow undecoded. The tags come before the strips because libtiff
// needs the layout to place raw data. TIFFWriteDirectory ends the page and leaves an empty
// directory for the next input. The first failure ends the run with status 1.
int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: voralix-bench-join OUTPUT INPUT...\n");
        return 2;
    }
    TIFF* out = TIFFOpen(argv[1], "w");
    if (out == nullptr)
        return 1;
    for (int k = 2; k < argc; ++k) {
        TIFF* in = TIFFOpen(argv[k], "r");
        if (in == nullptr)
            return 1;
        uint32_t width = 0, height = 0, rows = 0;
        uint16_t bits = 1, samples = 1, compression = 0, photometric = 0, unit = RESUNIT_INCH, fill = FILLORDER_MSB2LSB;
        // TIFFGetField leaves its target alone when a tag is absent, so an input without a
        // resolution is written as 300.
        float xres = 300, yres = 300;
        TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(in, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetFieldDefaulted(in, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(in, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetField(in, TIFFTAG_COMPRESSION, &compression);
        TIFFGetField(in, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetFieldDefaulted(in, TIFFTAG_ROWSPERSTRIP, &rows);
        TIFFGetFieldDefaulted(in, TIFFTAG_FILLORDER, &fill);
        TIFFGetField(in, TIFFTAG_XRESOLUTION, &xres);
        TIFFGetField(in, TIFFTAG_YRESOLUTION, &yres);
        TIFFGetFieldDefaulted(in, TIFFTAG_RESOLUTIONUNIT, &unit);
        TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(out, TIFFTAG_COMPRESSION, compression);
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, photometric);
        // Strip s must cover the same rows in both files, so the input's strip height is kept.
        TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, rows);
        // The raw bytes are copied without reversing their bits; a different fill order here would
        // make readers take every byte backwards.
        TIFFSetField(out, TIFFTAG_FILLORDER, fill);
        TIFFSetField(out, TIFFTAG_XRESOLUTION, xres);
        TIFFSetField(out, TIFFTAG_YRESOLUTION, yres);
        TIFFSetField(out, TIFFTAG_RESOLUTIONUNIT, unit);
        TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        std::vector<uint8_t> strip;
        for (uint32_t s = 0; s < TIFFNumberOfStrips(in); ++s) {
            strip.resize(TIFFRawStripSize(in, s));
            const tmsize_t n = TIFFReadRawStrip(in, s, strip.data(), static_cast<tmsize_t>(strip.size()));
            // A failed read is caught before its negative count could reach the write, and n
            // rather than the buffer size says how much to store.
            if (n < 0 || TIFFWriteRawStrip(out, s, strip.data(), n) < 0)
                return 1;
        }
        TIFFClose(in);
        if (TIFFWriteDirectory(out) != 1)
            return 1;
    }
    TIFFClose(out);
    return 0;
}
