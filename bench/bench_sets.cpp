// voralix-bench-sets [--small] DIR: writes the four input sets of the
// side-by-side benchmark, one TIFF file per page as scanners and cameras
// write them, into DIR/g4, DIR/jpeg, DIR/lzw and DIR/tiled:
//   g4     200 bilevel A4 pages at 300 ppi, one Group 4 strip each,
//   jpeg   30 RGB photos 3000 x 2000, JPEG (YCbCr) in TIFF,
//   lzw    30 RGB A4 pages at 300 ppi, LZW,
//   tiled  20 gray pages 5000 x 5000, 256 x 256 tiles, Deflate.
// Content is generated, never flat: text-like ink for the bilevel pages,
// smooth scenes with fine grain for the photos, paper with grain, text and
// a picture for the scan-like pages. --small shrinks every set for a quick
// trial of the benchmark itself.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include <tiffio.h>

#include "patterns.h"
#include "tiff_fixture.h"

namespace {

using namespace vrxtest;

uint32_t hash(uint32_t x, uint32_t y, uint32_t seed)
{
    uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 13;
    return h;
}

// Grain of a scanner or a camera sensor: a few levels either side of zero.
int grain(uint32_t x, uint32_t y, uint32_t seed, int amplitude)
{
    return static_cast<int>(hash(x, y, seed) % (2 * amplitude + 1)) - amplitude;
}

uint8_t clamp8(double v)
{
    return static_cast<uint8_t>(std::min(255.0, std::max(0.0, v + 0.5)));
}

void set_scan_resolution(TiffPage& p, float ppi)
{
    p.x_resolution = ppi;
    p.y_resolution = ppi;
    p.resolution_unit = RESUNIT_INCH;
    p.software = "voralix-bench-sets";
}

TiffPage bilevel_page(uint32_t width, uint32_t height, uint32_t seed)
{
    TiffPage p;
    p.width = width;
    p.height = height;
    p.bits = 1;
    p.photometric = PHOTOMETRIC_MINISWHITE;
    p.compression = COMPRESSION_CCITTFAX4;
    set_scan_resolution(p, 300);
    p.pixels = pack_samples(make_text_bilevel(width, height, seed), 1);
    return p;
}

// A landscape-like scene: sky gradient, rolling hills, a few soft blobs and
// sensor grain; smooth enough for JPEG to compress it as it does photos.
TiffPage photo_page(uint32_t width, uint32_t height, uint32_t seed)
{
    TiffPage p;
    p.width = width;
    p.height = height;
    p.samples = 3;
    p.photometric = PHOTOMETRIC_YCBCR;
    p.compression = COMPRESSION_JPEG;
    p.jpeg_rgb_input = true;
    p.jpeg_quality = 85;
    p.rows_per_strip = 128;
    set_scan_resolution(p, 72);
    p.pixels.resize(static_cast<size_t>(width) * height * 3);
    const double phase = seed * 0.7;
    struct Blob { double x, y, r, cr, cg, cb; };
    Blob blobs[5];
    for (int i = 0; i < 5; ++i) {
        const uint32_t h = hash(i, seed, 99);
        blobs[i] = {double(h % width), double((h >> 8) % (height / 2)), width / (8.0 + (h >> 16) % 8),
                    double(h & 0xFF), double((h >> 5) & 0xFF), double((h >> 11) & 0xFF)};
    }
    for (uint32_t y = 0; y < height; ++y) {
        const double fy = double(y) / height;
        for (uint32_t x = 0; x < width; ++x) {
            const double fx = double(x) / width;
            const double horizon = 0.55 + 0.08 * std::sin(fx * 7 + phase) + 0.04 * std::sin(fx * 23 + 2 * phase);
            double r, g, b;
            if (fy < horizon) {
                r = 110 + 90 * fy;
                g = 160 + 70 * fy;
                b = 235 - 20 * fy;
            } else {
                const double d = (fy - horizon) * 4;
                const double texture = 18 * std::sin(fx * 180 + fy * 40) * std::sin(fy * 150);
                r = 70 + 60 * d + texture;
                g = 120 + 30 * std::sin(fx * 11 + phase) + texture;
                b = 50 + 20 * d;
            }
            for (const Blob& bl : blobs) {
                const double dx = x - bl.x, dy = y - bl.y;
                const double w = std::exp(-(dx * dx + dy * dy) / (2 * bl.r * bl.r));
                r += w * (bl.cr - r);
                g += w * (bl.cg - g);
                b += w * (bl.cb - b);
            }
            const int n = grain(x, y, seed, 4);
            uint8_t* px = &p.pixels[(static_cast<size_t>(y) * width + x) * 3];
            px[0] = clamp8(r + n);
            px[1] = clamp8(g + n);
            px[2] = clamp8(b + n);
        }
    }
    return p;
}

// Off-white paper with grain, lines of dark text and one coloured picture,
// as a colour scan of a letter or a brochure page looks.
void scan_pixels(std::vector<uint8_t>& out, uint32_t width, uint32_t height, uint16_t channels, uint32_t seed)
{
    out.resize(static_cast<size_t>(width) * height * channels);
    const Samples text = make_text_bilevel(width, height, seed);
    const uint32_t px0 = width / 8, px1 = width * 5 / 8, py0 = height * 11 / 20, py1 = height * 17 / 20;
    const double paper[3] = {246, 243, 236};
    const double ink[3] = {28, 30, 44};
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            double v[3];
            const bool in_picture = x >= px0 && x < px1 && y >= py0 && y < py1;
            if (in_picture) {
                const double fx = double(x - px0) / (px1 - px0), fy = double(y - py0) / (py1 - py0);
                v[0] = 60 + 150 * fx + 25 * std::sin(fy * 17);
                v[1] = 90 + 100 * fy + 25 * std::sin(fx * 13);
                v[2] = 170 - 90 * fx * fy;
            } else if (text.values[static_cast<size_t>(y) * width + x] != 0) {
                std::copy(ink, ink + 3, v);
            } else {
                std::copy(paper, paper + 3, v);
            }
            const int n = grain(x, y, seed, 3);
            uint8_t* px = &out[(static_cast<size_t>(y) * width + x) * channels];
            if (channels == 1)
                px[0] = clamp8(0.3 * v[0] + 0.59 * v[1] + 0.11 * v[2] + n);
            else
                for (int c = 0; c < 3; ++c)
                    px[c] = clamp8(v[c] + n);
        }
    }
}

TiffPage lzw_page(uint32_t width, uint32_t height, uint32_t seed)
{
    TiffPage p;
    p.width = width;
    p.height = height;
    p.samples = 3;
    p.photometric = PHOTOMETRIC_RGB;
    p.compression = COMPRESSION_LZW;
    p.rows_per_strip = 16;
    set_scan_resolution(p, 300);
    scan_pixels(p.pixels, width, height, 3, seed);
    return p;
}

TiffPage tiled_page(uint32_t side, uint32_t tile, uint32_t seed)
{
    TiffPage p;
    p.width = side;
    p.height = side;
    p.compression = COMPRESSION_ADOBE_DEFLATE;
    p.tile_width = tile;
    p.tile_length = tile;
    set_scan_resolution(p, 300);
    scan_pixels(p.pixels, side, side, 1, seed);
    return p;
}

void make_dir(const std::string& path)
{
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
}

template <typename MakePage>
void write_set(const std::string& dir, const char* name, unsigned count, MakePage make)
{
    const std::string folder = dir + "/" + name;
    make_dir(folder);
    for (unsigned i = 0; i < count; ++i) {
        char file[64];
        std::snprintf(file, sizeof file, "/page_%03u.tif", i + 1);
        write_tiff(folder + file, make(i + 1));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const bool small = argc == 3 && std::strcmp(argv[1], "--small") == 0;
    if (argc != 2 && !small) {
        std::fprintf(stderr, "usage: voralix-bench-sets [--small] DIR\n");
        return 2;
    }
    const std::string dir = argv[argc - 1];
    TIFFSetWarningHandler(nullptr);
    const unsigned scale = small ? 8 : 1;
    try {
        make_dir(dir);
        const uint32_t a4w = 2480 / scale, a4h = 3508 / scale;
        write_set(dir, "g4", small ? 10 : 200, [&](unsigned i) { return bilevel_page(a4w, a4h, i); });
        write_set(dir, "jpeg", small ? 3 : 30,
                  [&](unsigned i) { return photo_page(3000 / scale, 2000 / scale, i); });
        write_set(dir, "lzw", small ? 3 : 30, [&](unsigned i) { return lzw_page(a4w, a4h, i); });
        write_set(dir, "tiled", small ? 2 : 20,
                  [&](unsigned i) { return tiled_page(5000 / scale, small ? 64 : 256, i); });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "voralix-bench-sets: %s\n", e.what());
        return 1;
    }
    return 0;
}
