// Writes one large page for the memory benchmark, row by row (never held
// whole): make_large_page PATH WIDTH HEIGHT KIND [TILE], KIND one of
//   lzw-rgb   8-bit RGB in one LZW strip: white paper with a frame and a
//             dark rule every 1000 rows (compresses about a thousandfold,
//             like a mostly empty scan)
//   lzw-rgba  the same with an alpha channel (unassociated), opaque except
//             a half-transparent band, so the page is composited
//   g4        the same frame and rules at one bit a pixel, Group 4 in one
//             strip, 300 ppi; with TILE (a binary PBM file, 1 = ink) that
//             picture repeated over the page instead of the rules, say a
//             block of text, for the text recognition benchmark
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <tiffio.h>

namespace {

// A binary PBM file (P4): its size and rows of bits, each padded to bytes.
bool read_pbm(const char* path, uint32_t& width, uint32_t& height, std::vector<uint8_t>& bits)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    long w = 0, h = 0;
    in >> magic >> w >> h;
    // One white-space character ends the header.
    if (!in || magic != "P4" || w <= 0 || h <= 0 || w > 1000000 || h > 1000000 || in.get() == EOF)
        return false;
    width = static_cast<uint32_t>(w);
    height = static_cast<uint32_t>(h);
    bits.resize(size_t((width + 7) / 8) * height);
    return static_cast<bool>(in.read(reinterpret_cast<char*>(bits.data()), static_cast<std::streamsize>(bits.size())));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5 && argc != 6) {
        static_cast<void>(std::fprintf(stderr, "usage: %s PATH WIDTH HEIGHT lzw-rgb|lzw-rgba|g4 [TILE.pbm]\n", argv[0]));
        return 2;
    }
    const std::string kind = argv[4];
    const uint32_t width = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    const uint32_t height = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    const bool bilevel = kind == "g4";
    const uint16_t samples = kind == "lzw-rgba" ? 4 : bilevel ? 1 : 3;
    if (width == 0 || height == 0 || (kind != "lzw-rgb" && kind != "lzw-rgba" && !bilevel)) {
        static_cast<void>(std::fprintf(stderr, "%s: bad size or kind\n", argv[0]));
        return 2;
    }
    uint32_t tile_width = 0, tile_height = 0;
    std::vector<uint8_t> tile;
    if (argc == 6 && !(bilevel && read_pbm(argv[5], tile_width, tile_height, tile))) {
        static_cast<void>(std::fprintf(stderr, "%s: %s is no binary PBM file (a tile goes with g4)\n", argv[0], argv[5]));
        return 2;
    }
    TIFF* tif = TIFFOpen(argv[1], "w8");
    if (tif == nullptr)
        return 1;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bilevel ? 1 : 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, bilevel ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, bilevel ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    if (samples == 4) {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 300.0f);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_DATETIME, "2024:05:06 07:08:09");
    auto tile_ink = [&](uint32_t x, uint32_t y) {
        return (tile[size_t(y) * ((tile_width + 7) / 8) + x / 8] & (0x80u >> (x % 8))) != 0;
    };
    std::vector<uint8_t> row(bilevel ? (size_t(width) + 7) / 8 : size_t(width) * samples);
    for (uint32_t y = 0; y < height; ++y) {
        const bool rule = y % 1000 < 3;
        if (bilevel) {
            // 1 is black; the frame and the rules are ink.
            std::fill(row.begin(), row.end(), uint8_t(0));
            for (uint32_t x = 0; x < width; ++x) {
                const bool frame = x < 50 || x >= width - 50 || y < 50 || y >= height - 50;
                const bool ink = tile.empty() ? rule && x % 4000 < 3000 : tile_ink(x % tile_width, y % tile_height);
                if (frame || ink)
                    row[x / 8] = static_cast<uint8_t>(row[x / 8] | (0x80u >> (x % 8)));
            }
            if (TIFFWriteScanline(tif, row.data(), y, 0) != 1) {
                TIFFClose(tif);
                return 1;
            }
            continue;
        }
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
