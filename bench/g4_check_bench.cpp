// Verifying Group 4 data: the quick check of the codes against libtiff's
// full decoding, over the stored strips of every file given (for example
// the benchmark's G4 set). Prints the best of several rounds, per page.
//
//   voralix-bench-g4-check FILE...
#include <tiffio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "g4_check.h"

namespace {

// Qualifying strips are loaded into memory once, and two timed sweeps then run over that same
// list. The first hands the stored bytes to the quick check; the second reopens each file and lets
// libtiff decode it, so its time includes file access. A sweep is repeated, its fastest round kept
// and divided by the number of strips. The exit status carries the verdict: 0 only when the check
// refused nothing.
struct Strip {
    std::vector<uint8_t> data;
    uint32_t width = 0, rows = 0;
    bool lsb_first = false;
    // Sizes the pixel buffer for libtiff's decoding; the quick check doesn't use it.
    tmsize_t decoded_size = 0;
    std::string file;
};

// The first directory's single Group 4 strip of each file.
std::vector<Strip> read_strips(int count, char** files)
{
    std::vector<Strip> strips;
    for (int k = 0; k < count; ++k) {
        TIFF* tif = TIFFOpen(files[k], "r");
        if (tif == nullptr)
            continue;
        uint16_t compression = 0, fill = FILLORDER_MSB2LSB;
        TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
        TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fill);
        // With a single strip, strip 0 is the whole page, so width and rows describe exactly the
        // bytes kept. Other files are passed over silently.
        if (compression == COMPRESSION_CCITTFAX4 && !TIFFIsTiled(tif) && TIFFNumberOfStrips(tif) == 1) {
            Strip s;
            s.file = files[k];
            TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &s.width);
            TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &s.rows);
            // TIFFReadRawStrip returns the bytes in their stored bit order, so the order has to
            // travel with the data.
            s.lsb_first = fill == FILLORDER_LSB2MSB;
            s.decoded_size = TIFFStripSize(tif);
            uint64_t* counts = nullptr;
            TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts);
            s.data.resize(static_cast<size_t>(counts[0]));
            // A short read or an error (-1) differs from the expected size and drops the file.
            if (TIFFReadRawStrip(tif, 0, s.data.data(), static_cast<tmsize_t>(s.data.size())) ==
                static_cast<tmsize_t>(s.data.size()))
                strips.push_back(std::move(s));
        }
        TIFFClose(tif);
    }
    return strips;
}

template <class F>
double best_seconds(int rounds, F&& f)
{
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        f();
        // The minimum is kept because other load on the machine can only lengthen a round.
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: voralix-bench-g4-check FILE...\n");
        return 2;
    }
    const std::vector<Strip> strips = read_strips(argc - 1, argv + 1);
    if (strips.empty()) {
        std::fprintf(stderr, "no single-strip Group 4 page among the files\n");
        return 1;
    }
    size_t refused = 0;
    const double quick = best_seconds(7, [&] {
        // The lambda runs seven times; without this reset one refused strip would be reported as
        // 7.
        refused = 0;
        for (const Strip& s : strips)
            if (!vrx_g4_sound(s.data.data(), s.data.size(), s.width, s.rows, s.lsb_first))
                ++refused;
    });
    // libtiff's decoding of the same strips, as the engine's verification
    // does without the quick check.
    const double full = best_seconds(3, [&] {
        // Declared outside the loop so its storage is reused from strip to strip within a round.
        std::vector<uint8_t> pixels;
        for (const Strip& s : strips) {
            TIFF* tif = TIFFOpen(s.file.c_str(), "r");
            if (tif == nullptr)
                continue;
            pixels.resize(static_cast<size_t>(s.decoded_size));
            TIFFReadEncodedStrip(tif, 0, pixels.data(), s.decoded_size);
            TIFFClose(tif);
        }
    });
    const double pages = static_cast<double>(strips.size());
    std::printf("%zu pages (%zu refused by the quick check)\n", strips.size(), refused);
    std::printf("quick check of the codes   %8.3f ms per page\n", quick * 1e3 / pages);
    std::printf("libtiff decoding           %8.3f ms per page (file opened each time)\n", full * 1e3 / pages);
    return refused == 0 ? 0 : 1;
}
