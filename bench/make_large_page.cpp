// Writes one large page for the memory benchmark, row by row (never held
// whole): make_large_page PATH WIDTH HEIGHT KIND, KIND one of
//   lzw-rgb   8-bit RGB in one LZW strip: white paper with a frame and a
//             dark rule every 1000 rows (compresses about a thousandfold,
//             like a mostly empty scan)
//   lzw-rgba  the same with an alpha channel (unassociated), opaque except
//             a half-transparent band, so the page is composited
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <tiffio.h>

int main(int argc, char** argv)
{
    if (argc != 5) {
        static_cast<void>(std::fprintf(stderr, "usage: %s PATH WIDTH HEIGHT lzw-rgb|lzw-rgba\n", argv[0]));
        return 2;
    }
    const std::string kind = argv[4];
    const uint32_t width = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    const uint32_t height = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    const uint16_t samples = kind == "lzw-rgba" ? 4 : 3;
    if (width == 0 || height == 0 || (kind != "lzw-rgb" && kind != "lzw-rgba")) {
        static_cast<void>(std::fprintf(stderr, "%s: bad size or kind\n", argv[0]));
        return 2;
    }
    TIFF* tif = TIFFOpen(argv[1], "w8");
    if (tif == nullptr)
        return 1;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    if (samples == 4) {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 300.0f);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_DATETIME, "2024:05:06 07:08:09");
    std::vector<uint8_t> row(size_t(width) * samples);
    for (uint32_t y = 0; y < height; ++y) {
        const bool rule = y % 1000 < 3;
        const bool translucent = samples == 4 && y >= height / 2 && y < height / 2 + 500;
        for (uint32_t x = 0; x < width; ++x) {
            const bool frame = x < 50 || x >= width - 50 || y < 50 || y >= height - 50;
            const uint8_t v = frame ? 200 : rule && x % 4000 < 3000 ? 30 : 255;
            uint8_t* p = &row[size_t(x) * samples];
            p[0] = v;
            p[1] = v;
            p[2] = static_cast<uint8_t>(v - (frame ? 40 : 0));
            if (samples == 4)
                p[3] = translucent ? 128 : 255;
        }
        if (TIFFWriteScanline(tif, row.data(), y, 0) != 1) {
            TIFFClose(tif);
            return 1;
        }
    }
    TIFFClose(tif);
    return 0;
}
