// voralix-bench-sets DIR [--small]: writes the four benchmark sets as one
// TIFF file per page into DIR/g4, DIR/jpeg, DIR/lzw and DIR/tiled:
//   - 200 bilevel A4 pages at 300 ppi (2480 x 3508), single-strip Group 4,
//   - 30 RGB photos 3000 x 2000, JPEG (YCbCr, quality 90),
//   - 30 RGB A4 pages at 300 ppi, LZW, scan-like (paper grain, text, a photo),
//   - 20 gray pages 5000 x 5000, tiled 384 x 512, Deflate.
// Four distinct pages per set are generated and repeated, so that writing
// stays quick while every page holds realistic content. --small shrinks the
// pages sixteenfold (for trying the commands).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <tiffio.h>

#include "patterns.h"
#include "pdf_check.h"
#include "tiff_fixture.h"

namespace {

using namespace vrxtest;

// Saturates instead of letting the conversion wrap, so 260 becomes 255 and not 4. With the
// constants below, the callers stay roughly within 30 to 244, so this matters once someone raises
// an amplitude.
uint8_t clamp(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Small sensor noise: mostly 0, now and then +-1 or +-2.
int grain(uint32_t x, uint32_t y, uint32_t seed)
{
    const uint32_t h = pattern_hash(x, y, seed);
    // The entries sum to zero, so grain leaves the mean brightness alone: ten of the sixteen hash
    // values give 0, four give +-1 and two give +-2.
    static const int table[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, -1, 1, -1, 2, -2};
    return table[h & 15];
}

// A scanned page: off-white paper with grain, lines of dark text (edges
// softened as a scanner's optics do) and a photograph in the lower third.
std::vector<uint8_t> scan_page(uint32_t width, uint32_t height, uint16_t channels, uint32_t seed)
{
    const Samples text = make_text_bilevel(width, height, seed);
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * channels);
    static const int paper[3] = {238, 235, 226}, ink[3] = {34, 32, 40};
    // On a 2480 x 3508 page the photo spans columns 310 to 2169 and rows 2338 to 3215, the last
    // row following from the height / 12 margin tested below.
    const uint32_t photo_top = height * 2 / 3, photo_left = width / 8, photo_right = width - width / 8;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const bool in_photo = y >= photo_top && y + height / 12 < height && x >= photo_left && x < photo_right;
            // Ink coverage of the pixel and its four neighbours.
            int cover = 0;
            if (!in_photo) {
                // The pixel counts twice and each neighbour once, so cover runs from 0 (paper) to
                // 6 (solid ink), which is the divisor used below. Neighbours beyond the page edge
                // count as paper.
                cover = 2 * text.values[static_cast<size_t>(y) * width + x];
                if (x > 0) cover += text.values[static_cast<size_t>(y) * width + x - 1];
                if (x + 1 < width) cover += text.values[static_cast<size_t>(y) * width + x + 1];
                if (y > 0) cover += text.values[static_cast<size_t>(y - 1) * width + x];
                if (y + 1 < height) cover += text.values[static_cast<size_t>(y + 1) * width + x];
            }
            for (uint16_t c = 0; c < channels; ++c) {
                int v;
                if (in_photo) {
                    // Both fx and fy go from 0 to about 1 across the photo, so the pattern scales
                    // with the page and --small keeps the same picture.
                    const double fx = double(x - photo_left) / (photo_right - photo_left);
                    const double fy = double(y - photo_top) / (height / 4.0);
                    v = static_cast<int>(128 + 70 * std::sin(6.0 * fx + 2.0 * c) * std::cos(4.0 * fy - c) +
                                         30 * fx - 20 * fy) +
                        2 * grain(x, y, seed + 17 + c);
                } else {
                    // Blends from paper to ink in sixths: in the first channel cover 3 gives 238 +
                    // 3 * (34 - 238) / 6 = 136, a mid-gray edge. A one-channel page uses just the
                    // first entry of each table.
                    const int base = paper[c % 3] + (cover * (ink[c % 3] - paper[c % 3])) / 6;
                    v = base + grain(x, y, seed + c);
                }
                out[(static_cast<size_t>(y) * width + x) * channels + c] = clamp(v);
            }
        }
    }
    return out;
}

// A photograph: smooth shapes with fine texture, for JPEG.
std::vector<uint8_t> photo(uint32_t width, uint32_t height, uint32_t seed)
{
    // The cast comes first so that the product is computed in size_t and not in 32 bits.
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 3);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const double fx = double(x) / width, fy = double(y) / height;
                // The remainder 0 to 8 is cast to int before 4 is taken off, giving texture of -4
                // to +4; an unsigned subtraction would wrap below zero.
                const int v = static_cast<int>(120 + 80 * std::sin(7.0 * fx + seed + c) * std::cos(5.0 * fy - c) +
                                               40 * fy) +
                              static_cast<int>(pattern_hash(x, y, seed + c) % 9) - 4;
                out[(static_cast<size_t>(y) * width + x) * 3 + c] = clamp(v);
            }
    return out;
}

// Works on its own copy of the page and hands that back. The resolution does not follow the scale,
// so a page made with --small is also physically smaller: 155 pixels are about half an inch.
TiffPage at_300_ppi(TiffPage p)
{
    p.x_resolution = 300;
    p.y_resolution = 300;
    p.resolution_unit = RESUNIT_INCH;
    return p;
}

TiffPage g4_page(uint32_t w, uint32_t h, uint32_t seed)
{
    TiffPage p;
    p.width = w;
    p.height = h;
    p.bits = 1;
    p.photometric = PHOTOMETRIC_MINISWHITE;
    p.compression = COMPRESSION_CCITTFAX4;
    // With min-is-white a set bit is black, which matches the text samples, where 1 stands for
    // ink.
    p.pixels = pack_samples(make_text_bilevel(w, h, seed), 1);
    return at_300_ppi(p);
}

TiffPage jpeg_page(uint32_t w, uint32_t h, uint32_t seed)
{
    TiffPage p;
    p.width = w;
    p.height = h;
    p.samples = 3;
    p.photometric = PHOTOMETRIC_YCBCR;
    p.compression = COMPRESSION_JPEG;
    p.jpeg_rgb_input = true;
    p.jpeg_quality = 90;
    // JPEG strips must hold whole blocks, 16 rows high when chroma is halved vertically, so any
    // change has to stay a multiple of 16. At 128 rows a 2000-row photo takes 16 strips, the last
    // one shorter.
    p.rows_per_strip = 16 * 8;
    p.pixels = photo(w, h, seed);
    return at_300_ppi(p);
}

TiffPage lzw_page(uint32_t w, uint32_t h, uint32_t seed)
{
    TiffPage p;
    p.width = w;
    p.height = h;
    p.samples = 3;
    p.photometric = PHOTOMETRIC_RGB;
    p.compression = COMPRESSION_LZW;
    // Many short strips: 3508 rows make 220 of them, the last with 4 rows.
    p.rows_per_strip = 16;
    p.pixels = scan_page(w, h, 3, seed);
    return at_300_ppi(p);
}

TiffPage tiled_page(uint32_t side, uint32_t tile_w, uint32_t tile_h, uint32_t seed)
{
    TiffPage p;
    p.width = side;
    p.height = side;
    p.compression = COMPRESSION_ADOBE_DEFLATE;
    // TIFF wants tile sides that are multiples of 16. A side of 5000 with 384 x 512 tiles needs 14
    // across and 10 down, so the right and bottom tiles are partly padding.
    p.tile_width = tile_w;
    p.tile_length = tile_h;
    p.pixels = scan_page(side, side, 1, seed);
    return at_300_ppi(p);
}

struct Set {
    const char* folder;
    unsigned pages;
    // A plain function pointer, so the lambdas in the table cannot capture anything; index counts
    // from 0 and scale divides the pixel dimensions.
    TiffPage (*make)(unsigned index, unsigned scale);
};

void copy_file(const std::string& from, const std::string& to)
{
    const std::vector<uint8_t> bytes = read_file(from);
    FILE* f = std::fopen(to.c_str(), "wb");
    // The close is checked as well, because buffered bytes may reach the disk only then and a full
    // disk would otherwise go unnoticed.
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
        throw std::runtime_error("cannot write " + to);
}

}  // namespace

int main(int argc, char** argv)
{
    // "--small" may stand before or after the folder.
    bool small = false;
    const char* dir = nullptr;
    // A second folder name turns dir into the empty string, which the test below rejects just like
    // a missing one.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--small") == 0 && !small)
            small = true;
        else if (dir == nullptr)
            dir = argv[i];
        else
            dir = "";
    }
    if (dir == nullptr || *dir == '\0') {
        std::fprintf(stderr, "usage: voralix-bench-sets [--small] DIR\n");
        return 2;
    }
    TIFFSetWarningHandler(nullptr);
    const unsigned scale = small ? 16 : 1;
    const Set sets[] = {
        {"g4", 200, [](unsigned i, unsigned s) { return g4_page(2480 / s, 3508 / s, 1 + i); }},
        {"jpeg", 30, [](unsigned i, unsigned s) { return jpeg_page(3000 / s, 2000 / s, 1 + i); }},
        {"lzw", 30, [](unsigned i, unsigned s) { return lzw_page(2480 / s, 3508 / s, 1 + i); }},
        {"tiled", 20,
         [](unsigned i, unsigned s) { return tiled_page(5000 / s, s == 1 ? 384 : 32, s == 1 ? 512 : 32, 1 + i); }},
    };
    const std::string root = dir;
    // The result is ignored so that a folder left by an earlier run can be reused. Parent folders
    // are not created.
    mkdir(root.c_str(), 0777);
    try {
        for (const Set& set : sets) {
            const std::string folder = root + "/" + set.folder;
            mkdir(folder.c_str(), 0777);
            std::vector<std::string> distinct;
            for (unsigned i = 0; i < set.pages; ++i) {
                char name[32];
                // The deflate benchmark looks for exactly these names, counting up from 001
                // without gaps, and relies on the repeat every four pages; change both programs
                // together.
                std::snprintf(name, sizeof name, "/page_%03u.tif", i + 1);
                const std::string path = folder + name;
                if (i < 4) {
                    write_tiff(path, set.make(i, scale));
                    distinct.push_back(path);
                } else {
                    // Page index 4 copies index 0, so page_005 equals page_001. The first four
                    // must therefore be written before any copy.
                    copy_file(distinct[i % 4], path);
                }
            }
            std::printf("%s: %u pages\n", folder.c_str(), set.pages);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "voralix-bench-sets: %s\n", e.what());
        return 1;
    }
    return 0;
}
