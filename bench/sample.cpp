// voralix-sample OUT.tif: writes a small three-page sample TIFF to try the
// program on: a Group 4 letter-like page, an LZW photo-like RGB page and a
// palette page, each at 150 pixels per inch.
#include <cstdio>
#include <exception>

#include "patterns.h"
#include "tiff_fixture.h"

// The three pages are described in memory first and written by a single call at the end. Returns 0
// once that call comes back, and 1 both for a wrong argument count and for a std::exception thrown
// on the way.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: voralix-sample OUT.tif\n");
        return 1;
    }
    using namespace vrxtest;
    try {
        TiffPage letter;
        letter.width = 1240;
        letter.height = 1754;
        // Group 4 codes one-bit samples only, so this depth, the compression and the depth given
        // to pack_samples have to change together.
        letter.bits = 1;
        letter.photometric = PHOTOMETRIC_MINISWHITE;
        letter.compression = COMPRESSION_CCITTFAX4;
        letter.pixels = pack_samples(make_text_bilevel(letter.width, letter.height), 1);

        TiffPage photo;
        photo.width = 900;
        photo.height = 600;
        photo.samples = 3;
        photo.photometric = PHOTOMETRIC_RGB;
        photo.compression = COMPRESSION_LZW;
        // Predictor 2 is horizontal differencing: a sample is stored as its difference from the
        // same channel one pixel to the left.
        photo.predictor = 2;
        photo.rows_per_strip = 64;
        photo.pixels = pack_samples(make_pattern(photo.width, photo.height, 3, 8), 8);

        TiffPage palette;
        palette.width = 600;
        palette.height = 400;
        palette.photometric = PHOTOMETRIC_PALETTE;
        palette.compression = COMPRESSION_PACKBITS;
        palette.pixels = pack_samples(make_pattern(palette.width, palette.height, 1, 8, 5), 8);
        // The pixels are indices into these three tables, so the 8 here goes with the 8-bit
        // samples packed above.
        palette.colormap_red = make_colormap_channel(8, 0);
        palette.colormap_green = make_colormap_channel(8, 1);
        palette.colormap_blue = make_colormap_channel(8, 2);

        // Goes through pointers so that the pages themselves change, and before the call below,
        // whose braced list copies them. At 150 pixels per inch the 900 by 600 photo measures 6 by
        // 4 inches.
        for (TiffPage* p : {&letter, &photo, &palette}) {
            p->x_resolution = 150;
            p->y_resolution = 150;
            p->resolution_unit = RESUNIT_INCH;
            p->software = "voralix-sample";
        }
        write_tiff(argv[1], {letter, photo, palette});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "voralix-sample: %s\n", e.what());
        return 1;
    }
    return 0;
}
