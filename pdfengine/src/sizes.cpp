// Sizes of a page's image data and of its tiles, its tile layout, and the
// tile-edge predicates.
#include "analysis.h"
#include "decisions.h"

#include <algorithm>

#include "image_io.h"

namespace {

// False on overflow, when `out` holds the wrapped product, so callers must test the result before
// using it.
bool multiply(uint64_t a, uint64_t b, uint64_t& out) { return !__builtin_mul_overflow(a, b, &out); }

// The stored bytes of every strip or tile that are really in the file,
// added up: libtiff presents one large uncompressed strip as several
// smaller ones sized from the image, whatever the file holds.
uint64_t stored_total(TIFF* input, bool tiled)
{
    uint64_t* counts = nullptr;
    uint64_t* offsets = nullptr;
    // Without both arrays the total is 0, which the caller then treats as no stored data at all.
    if (TIFFGetField(input, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) != 1 ||
        TIFFGetField(input, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets) != 1 ||
        counts == nullptr || offsets == nullptr)
        return 0;
    const uint64_t file_size = vrx_input_size(input);
    const uint32_t n = tiled ? TIFFNumberOfTiles(input) : TIFFNumberOfStrips(input);
    uint64_t total = 0;
    for (uint32_t k = 0; k < n; ++k) {
        // Counts only the part of an entry that lies before the end of the file: offset 900 and
        // count 300 in a file of 1000 bytes add 100. Testing the offset first keeps the
        // subtraction from wrapping.
        const uint64_t present = offsets[k] < file_size ? std::min(counts[k], file_size - offsets[k]) : 0;
        if (__builtin_add_overflow(total, present, &total))
            return UINT64_MAX;
    }
    return total;
}

}  // namespace

void vrx_fail_too_large(vrx_state& state)
{
    // The empty subject and the ": " joint make the message read "No support for", the page name,
    // a colon and this reason. It also sets the error flag, so callers only have to return.
    vrx_unsupported(state, "", ": ", "its image data is too large for this converter");
}

namespace {

bool tiles_fit_image(vrx_state& state, TIFF* input)
{
    uint32_t width = 0, length = 0;
    TIFFGetField(input, TIFFTAG_TILEWIDTH, &width);
    TIFFGetField(input, TIFFTAG_TILELENGTH, &length);
    auto side_fits = [](uint32_t tile, uint32_t image) {
        // A tile side above the fixed limit still passes if it is no larger than the image side
        // rounded up to a multiple of 16: an image side of 1000 allows 1008. The sum is done in 64
        // bits so that a huge image side cannot wrap to a small one.
        return tile <= VRX_LARGEST_PADDED_TILE_SIDE || tile <= (uint64_t(image) + 15) / 16 * 16;
    };
    if (!side_fits(width, state.image_width) || !side_fits(length, state.image_length)) {
        vrx_unsupported(state, "", ": ", "its %u x %u tiles are far larger than its %u x %u pixels", width, length,
                        state.image_width, state.image_length);
        return false;
    }
    const uint64_t tile_bytes = TIFFTileSize64(input);
    // A size of zero is refused like one that is too large, so later code can rely on a usable
    // tile size.
    if (tile_bytes == 0 || tile_bytes > VRX_MAX_BUFFER) {
        vrx_fail_too_large(state);
        return false;
    }
    return true;
}

}  // namespace

// Checks the tile layout against the image size.
bool vrx_check_tiles(vrx_state& state, TIFF* input)
{
    // Pages read as one image are stored in tiles too: their tiles' size is
    // checked all the same.
    if (TIFFIsTiled(input) && !tiles_fit_image(state, input))
        return false;
    vrx_tile_set& set = state.tile_sets[state.current_page];
    // An empty set means there is no layout to compare, so the offset checks below are skipped as
    // well.
    if (set.tile_count == 0)
        return true;
    // Rounds up, so a partly filled last column counts: 1000 pixels in tiles of 256 give 4 across,
    // and 600 rows give 3 down, so the set must hold 12 tiles. A zero tile side yields 0 here
    // instead of a division by zero, and is refused by the next test.
    uint64_t across = set.tile_width ? (uint64_t(state.image_width) + set.tile_width - 1) / set.tile_width : 0;
    uint64_t down = set.tile_length ? (uint64_t(state.image_length) + set.tile_length - 1) / set.tile_length : 0;
    if (set.tile_width == 0 || set.tile_length == 0 || across * down != set.tile_count ||
        set.tiles.size() != set.tile_count) {
        vrx_unsupported(state, "", " with ", "an inconsistent tile layout");
        return false;
    }
    // Every stored tile (of every plane) must be in the file before any
    // object of the page is written: libtiff leaves tiles it could not
    // place (an offsets field it ignored, say) at offset 0.
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    if (TIFFGetField(input, TIFFTAG_TILEOFFSETS, &offsets) != 1 ||
        TIFFGetField(input, TIFFTAG_TILEBYTECOUNTS, &counts) != 1 || offsets == nullptr || counts == nullptr) {
        vrx_unsupported(state, "", " with ", "an inconsistent tile layout: no tile offsets");
        return false;
    }
    const uint64_t file_size = vrx_input_size(input);
    // This is libtiff's count, not the set's: with three separate planes, 12 tile positions mean
    // 36 stored tiles to check.
    const uint32_t stored = TIFFNumberOfTiles(input);
    for (uint32_t k = 0; k < stored; ++k) {
        if (counts[k] == 0) {
            vrx_unsupported(state, "", " with ", "an inconsistent tile layout: tile %u has no data", k);
            return false;
        }
        // The order matters: once the offset is known to be inside the file, `file_size -
        // offsets[k]` cannot wrap, and comparing the count with it avoids adding two large
        // numbers.
        if (offsets[k] == 0 || offsets[k] >= file_size || counts[k] > file_size - offsets[k]) {
            vrx_unsupported(state, "", " with ", "an inconsistent tile layout: tile %u cannot be read", k);
            return false;
        }
    }
    return true;
}

// Sets `data_size` either to the stored size, for Group 4 or Flate data passed through, or to the
// size of the decoded image. On failure the error flag is set and `data_size` keeps its earlier
// value, so callers must check the flag before using it.
void vrx_read_tiff_size(vrx_state& state, TIFF* input)
{
    if (state.transcode == DATA_PASS_THROUGH &&
        (state.page_filter == FILTER_CCITT_G4 || state.page_filter == FILTER_FLATE)) {
        uint64_t* counts = nullptr;
        if (TIFFGetField(input, TIFFTAG_STRIPBYTECOUNTS, &counts) != 1 || counts == nullptr) {
            vrx_fail(state, VRX_PROBLEM_DAMAGED, 0, "Input file %s missing field: TIFFTAG_STRIPBYTECOUNTS",
                     vrx_page_name(state));
            return;
        }
        // Only the first strip's byte count is taken.
        state.data_size = counts[0];
        return;
    }
    // This only insists that the byte counts can be read; the size still comes from the decoded
    // rows below.
    if (state.transcode == DATA_PASS_THROUGH && state.input_compression == COMPRESSION_JPEG) {
        uint64_t* counts = nullptr;
        if (TIFFGetField(input, TIFFTAG_STRIPBYTECOUNTS, &counts) != 1 || counts == nullptr) {
            vrx_fail(state, VRX_PROBLEM_DAMAGED, 0, "Input file %s missing field: TIFFTAG_STRIPBYTECOUNTS",
                     vrx_page_name(state));
            return;
        }
    }
    uint64_t size = 0;
    if (state.sample_ops & SAMPLES_YCBCR_DECODE) {
        // The RGBA rendering: four bytes per pixel.
        if (!multiply(uint64_t(state.image_width) * state.image_length, 4, size) || size > VRX_MAX_BUFFER)
            return vrx_fail_too_large(state);
    } else {
        // For separate planes libtiff's scanline size covers one plane, hence the further factor
        // of samples per pixel. A row 1000 pixels wide with three 8-bit samples is 3000 bytes
        // interleaved, but 1000 bytes in each of three planes.
        uint64_t row = TIFFScanlineSize64(input);
        if (row == 0 || !multiply(row, state.image_length, size) ||
            (state.planar_config == PLANARCONFIG_SEPARATE && !multiply(size, state.samples_per_pixel, size)) ||
            size > VRX_MAX_BUFFER)
            return vrx_fail_too_large(state);
    }
    state.data_size = size;
}

// Tiles are numbered from 0, row by row: with 4 across, tiles 3, 7 and 11 end a row. A zero
// `edge_width` means no tile counts as a right edge.
int vrx_tile_is_right_edge(const vrx_tile_set& set, uint32_t tile)
{
    return set.tiles_across != 0 && (uint64_t(tile) + 1) % set.tiles_across == 0 && set.edge_width != 0;
}

// With 12 tiles, 4 across, the test is tile + 1 > 8, so tiles 8 to 11 match. It needs
// `tiles_across` to be no larger than `tile_count`, or the subtraction wraps.
int vrx_tile_is_bottom_edge(const vrx_tile_set& set, uint32_t tile)
{
    return uint64_t(tile) + 1 > uint64_t(set.tile_count) - set.tiles_across && set.edge_length != 0;
}

int vrx_tile_is_edge(const vrx_tile_set& set, uint32_t tile)
{
    return vrx_tile_is_right_edge(set, tile) || vrx_tile_is_bottom_edge(set, tile);
}

int vrx_tile_is_corner_edge(const vrx_tile_set& set, uint32_t tile)
{
    return vrx_tile_is_right_edge(set, tile) && vrx_tile_is_bottom_edge(set, tile);
}

// Tiles passed through keep their full stored dimensions even at the image's edges; the width and
// length functions below rely on this.
bool vrx_tiles_stored_whole(const vrx_state& state)
{
    return state.transcode == DATA_PASS_THROUGH;
}

// Only a tile that is not passed through is cut to `edge_width` in the last column. This must
// agree with the data actually written for the tile.
uint32_t vrx_tile_width(const vrx_state& state, const vrx_tile_set& set, uint32_t tile)
{
    return !vrx_tiles_stored_whole(state) && vrx_tile_is_right_edge(set, tile) ? set.edge_width : set.tile_width;
}

uint32_t vrx_tile_length(const vrx_state& state, const vrx_tile_set& set, uint32_t tile)
{
    return !vrx_tiles_stored_whole(state) && vrx_tile_is_bottom_edge(set, tile) ? set.edge_length : set.tile_length;
}

// `tile` must be below the number of stored tiles, since it indexes the byte counts directly. The
// result goes to `data_size`, and both ways of finding it end in the same checks for zero and for
// the buffer limit.
void vrx_read_tiff_size_tile(vrx_state& state, TIFF* input, uint32_t tile)
{
    if (vrx_tiles_stored_whole(state)) {
        uint64_t* counts = nullptr;
        if (TIFFGetField(input, TIFFTAG_TILEBYTECOUNTS, &counts) != 1 || counts == nullptr) {
            vrx_fail(state, VRX_PROBLEM_DAMAGED, 0, "Input file %s missing field: TIFFTAG_TILEBYTECOUNTS",
                     vrx_page_name(state));
            return;
        }
        state.data_size = counts[tile];
        uint32_t tables_size = 0;
        void* tables = nullptr;
        // The shared JPEG tables are a stream with its own two-byte start and end markers, which
        // are not needed once the tables are merged into the tile. A tile of 5000 bytes with 574
        // bytes of tables needs 5570. Tables of 4 bytes or fewer have nothing to add.
        if (state.input_compression == COMPRESSION_JPEG &&
            TIFFGetField(input, TIFFTAG_JPEGTABLES, &tables_size, &tables) == 1 && tables_size > 4)
            state.data_size += tables_size - 4;
    } else {
        uint64_t size = TIFFTileSize64(input);
        // An overflow becomes a size just above the limit, so the final test reports it as too
        // large instead of seeing a wrapped value.
        if (state.planar_config == PLANARCONFIG_SEPARATE && !multiply(size, state.samples_per_pixel, size))
            size = VRX_MAX_BUFFER + 1;
        state.data_size = size;
    }
    // A stored tile without bytes means the tile layout does not match the
    // image (or the file lost its data).
    if (state.data_size == 0)
        vrx_unsupported(state, "", " with ", "an inconsistent tile layout: tile %u has no data", tile);
    else if (state.data_size > VRX_MAX_BUFFER)
        vrx_fail_too_large(state);
}

// Compares the bytes present in the file with the least that the image's dimensions could need,
// before anything is decoded. Compressions for which no such minimum is worked out here pass
// unchecked.
bool vrx_check_stored_size(vrx_state& state, TIFF* input)
{
    const bool tiled = TIFFIsTiled(input) != 0;
    const uint16_t compression = state.input_compression;
    uint32_t group3 = 0;
    // Group 4 is two-dimensional by definition; Group 3 counts only when its options field has the
    // 2-D bit set.
    const bool ccitt_2d = compression == COMPRESSION_CCITTFAX4 ||
                          (compression == COMPRESSION_CCITTFAX3 && TIFFGetField(input, TIFFTAG_GROUP3OPTIONS, &group3) == 1 &&
                           (group3 & GROUP3OPT_2DENCODING));
    const bool deflate = compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_DEFLATE;
    if (compression != COMPRESSION_NONE && !deflate && !ccitt_2d)
        return true;

    // The decoded size: whole tiles, or the image's rows of every plane.
    uint64_t decoded = 0, rows = 0;
    const uint64_t planes = state.planar_config == PLANARCONFIG_SEPARATE ? state.samples_per_pixel : 1;
    if (tiled) {
        uint32_t tile_length = 0;
        TIFFGetField(input, TIFFTAG_TILELENGTH, &tile_length);
        // An overflowing product becomes the largest value, so a wrapped, small figure cannot make
        // short data look sufficient.
        if (!multiply(TIFFTileSize64(input), TIFFNumberOfTiles(input), decoded))
            decoded = UINT64_MAX;
        if (!multiply(tile_length, TIFFNumberOfTiles(input), rows))
            rows = UINT64_MAX;
    } else {
        if (!multiply(TIFFScanlineSize64(input), uint64_t(state.image_length) * planes, decoded))
            decoded = UINT64_MAX;
        rows = uint64_t(state.image_length) * planes;
    }
    // Deflate packs at most 1032 bytes into one; CCITT 2-D data codes every
    // row with at least one bit.
    const uint64_t stored = stored_total(input, tiled);
    // For 1000 x 1000 pixels of 8-bit gray, uncompressed data needs 1000000 bytes, Deflate 1000000
    // / 1032 = 968, and CCITT 1000 bits, or 125 bytes. A 1001st row would raise the last to 126,
    // as a begun byte counts whole.
    const bool too_short = compression == COMPRESSION_NONE ? stored < decoded
                           : deflate                       ? stored < decoded / 1032
                                                           : stored < rows / 8 + (rows % 8 != 0);
    if (too_short) {
        const std::string reason = "the stored image data is too short for " + std::to_string(state.image_width) +
                                   " x " + std::to_string(state.image_length) + " pixels";
        vrx_fail_because(state, VRX_PROBLEM_DAMAGED, reason, "", "%s: %s", vrx_page_name(state), reason.c_str());
        return false;
    }
    return true;
}
