/*
 * Reads the tiles of a subsampled YCbCr image through libtiff and converts them to packed 8-bit
 * RGB for the whole page. The tile layout is checked against the size libtiff reports before a
 * tile is read, since the pixel arithmetic relies on it. Tiles are then decoded one after another
 * into a single reused buffer and converted pixel by pixel with libtiff's tables. Failures are
 * reported through the state and end the read.
 */
#include "ycbcr_tiles.h"

#include <cstdlib>
#include <memory>

#include "image_io.h"

namespace {

// The tables come from calloc, so they must go back through free rather than delete.
struct release_tables {
    void operator()(TIFFYCbCrToRGB* p) const { std::free(p); }
};

// The conversion tables as libtiff's documentation sizes them.
std::unique_ptr<TIFFYCbCrToRGB, release_tables> conversion_of(TIFF* input)
{
    // libtiff places its lookup tables directly behind the structure in the same block, so the
    // head is rounded up to a multiple of sizeof(long) and one free releases everything.
    const size_t head = (sizeof(TIFFYCbCrToRGB) + sizeof(long) - 1) / sizeof(long) * sizeof(long);
    const size_t bytes = head + size_t(4 * 256) * sizeof(TIFFRGBValue) + size_t(2 * 256) * sizeof(int) + size_t(3 * 256) * sizeof(int32_t);
    std::unique_ptr<TIFFYCbCrToRGB, release_tables> tables(static_cast<TIFFYCbCrToRGB*>(std::calloc(1, bytes)));
    float* luma = nullptr;
    float* reference = nullptr;
    // The order matters: the tables are initialised only once the block and both tag arrays are
    // there. A failure at any step yields null.
    if (tables == nullptr || TIFFGetFieldDefaulted(input, TIFFTAG_YCBCRCOEFFICIENTS, &luma) != 1 ||
        TIFFGetFieldDefaulted(input, TIFFTAG_REFERENCEBLACKWHITE, &reference) != 1 ||
        TIFFYCbCrToRGBInit(tables.get(), luma, reference) < 0)
        tables.reset();
    return tables;
}

}  // namespace

// `rgb` must hold image_width * image_length * 3 bytes. On false, tiles converted before the
// failure remain in it.
bool vrx_read_ycbcr_tiles(vrx_state& state, TIFF* input, uint8_t* rgb)
{
    uint32_t tw = 0, tl = 0;
    uint16_t h = 2, v = 2;
    TIFFGetField(input, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(input, TIFFTAG_TILELENGTH, &tl);
    TIFFGetFieldDefaulted(input, TIFFTAG_YCBCRSUBSAMPLING, &h, &v);
    // A block holds h * v luma bytes and one byte each of Cb and Cr: 6 bytes for 2 x 2.
    const uint64_t block_bytes = uint64_t(h) * v + 2;
    const uint64_t blocks_across = tw / (h != 0 ? h : 1);
    const uint64_t tile_bytes = TIFFTileSize64(input);
    // The zero tests precede the divisions by h and v. A 128 x 128 tile with 2 x 2 subsampling
    // must be 64 * 64 * 6 = 24576 bytes; equality keeps the block offsets below inside the buffer.
    if (h == 0 || v == 0 || tw % h != 0 || tl == 0 || tile_bytes != blocks_across * ((tl + v - 1) / v) * block_bytes) {
        vrx_unsupported(state, "", " with ", "YCbCr subsampling %u x %u in %u x %u tiles", unsigned(h), unsigned(v),
                        tw, tl);
        return false;
    }
    auto tables = conversion_of(input);
    vrx_buffer tile;
    if (tables == nullptr || !tile.allocate(tile_bytes)) {
        vrx_fail(state, VRX_PROBLEM_MEMORY, 0, "Can't allocate %llu bytes of memory for the YCbCr tiles of %s",
                  static_cast<unsigned long long>(tile_bytes), vrx_page_name(state));
        return false;
    }
    const uint32_t width = state.image_width, length = state.image_length;
    for (uint32_t top = 0; top < length; top += tl) {
        for (uint32_t left = 0; left < width; left += tw) {
            const uint32_t index = TIFFComputeTile(input, left, top, 0, 0);
            const tmsize_t got = vrx_read_capturing_errors(state, [&] {
                return TIFFReadEncodedTile(input, index, tile.get(), static_cast<tmsize_t>(tile_bytes));
            });
            // A full byte count is not enough: an error text captured during the read also marks
            // the tile as damaged.
            if (got != static_cast<tmsize_t>(tile_bytes) || !state.input_error_text.empty()) {
                const std::string library = state.input_error_text;
                vrx_fail_because(state, VRX_PROBLEM_DAMAGED, "", library,
                                 "%s: the image data of tile %u is damaged: %s",
                                 vrx_page_name(state), index,
                                 library.empty() ? "libtiff cannot read it" : library.c_str());
                return false;
            }
            // Each block: h x v luma samples row by row, then Cb and Cr.
            for (uint32_t y = 0; y < tl && top + y < length; ++y) {
                // Edge tiles are stored at full size, so the padding is skipped: in an image 300
                // wide with tiles of 128, the third tile gives 44 columns.
                for (uint32_t x = 0; x < tw && left + x < width; ++x) {
                    // With 2 x 2 blocks, 64 across, x = 5 and y = 3 fall in block 1 * 64 + 2 = 66,
                    // at byte 396, and take luma sample 1 * 2 + 1 = 3.
                    const uint8_t* block = tile.get() + ((y / v) * blocks_across + x / h) * block_bytes;
                    const uint32_t luma = block[size_t(y % v) * h + x % h];
                    uint32_t r = 0, g = 0, b = 0;
                    // The pixels of a block share its Cb and Cr, which are repeated without
                    // interpolation.
                    TIFFYCbCrtoRGB(tables.get(), luma, block[size_t(h) * v], block[size_t(h) * v + 1], &r, &g, &b);
                    // Computed in 64 bits, as the offset in a large image can exceed 32.
                    uint8_t* out = rgb + (uint64_t(top + y) * width + left + x) * 3;
                    out[0] = static_cast<uint8_t>(r);
                    out[1] = static_cast<uint8_t>(g);
                    out[2] = static_cast<uint8_t>(b);
                }
            }
        }
    }
    return true;
}
