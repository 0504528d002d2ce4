// Sizes of a page's image data and of its tiles, its tile layout, and the
// tile-edge predicates.
#include "analysis.h"
#include "decisions.h"

namespace {

bool multiply(uint64_t a, uint64_t b, uint64_t& out) { return !__builtin_mul_overflow(a, b, &out); }

}  // namespace

void vrx_fail_too_large(vrx_state& state)
{
    vrx_error(state, "No support for %s: its image data is too large for this converter", vrx_page_name(state));
}

// Checks the tile layout against the image size.
bool vrx_check_tiles(vrx_state& state, TIFF*)
{
    vrx_tile_set& set = state.tile_sets[state.current_page];
    if (set.tile_count == 0)
        return true;
    uint64_t across = set.tile_width ? (uint64_t(state.image_width) + set.tile_width - 1) / set.tile_width : 0;
    uint64_t down = set.tile_length ? (uint64_t(state.image_length) + set.tile_length - 1) / set.tile_length : 0;
    if (set.tile_width == 0 || set.tile_length == 0 || across * down != set.tile_count ||
        set.tiles.size() != set.tile_count) {
        vrx_error(state, "No support for %s with an inconsistent tile layout", vrx_page_name(state));
        return false;
    }
    return true;
}

void vrx_read_tiff_size(vrx_state& state, TIFF* input)
{
    if (state.transcode == DATA_PASS_THROUGH &&
        (state.page_filter == FILTER_CCITT_G4 || state.page_filter == FILTER_FLATE)) {
        uint64_t* counts = nullptr;
        if (TIFFGetField(input, TIFFTAG_STRIPBYTECOUNTS, &counts) != 1 || counts == nullptr) {
            vrx_error(state, "Input file %s missing field: TIFFTAG_STRIPBYTECOUNTS", vrx_page_name(state));
            return;
        }
        state.data_size = counts[0];
        return;
    }
    if (state.transcode == DATA_PASS_THROUGH && state.input_compression == COMPRESSION_JPEG) {
        uint64_t* counts = nullptr;
        if (TIFFGetField(input, TIFFTAG_STRIPBYTECOUNTS, &counts) != 1 || counts == nullptr) {
            vrx_error(state, "Input file %s missing field: TIFFTAG_STRIPBYTECOUNTS", vrx_page_name(state));
            return;
        }
    }
    uint64_t size = 0;
    if (state.sample_ops & SAMPLES_YCBCR_DECODE) {
        // The RGBA rendering: four bytes per pixel.
        if (!multiply(uint64_t(state.image_width) * state.image_length, 4, size) || size > VRX_MAX_BUFFER)
            return vrx_fail_too_large(state);
    } else {
        uint64_t row = TIFFScanlineSize64(input);
        if (row == 0 || !multiply(row, state.image_length, size) ||
            (state.planar_config == PLANARCONFIG_SEPARATE && !multiply(size, state.samples_per_pixel, size)) ||
            size > VRX_MAX_BUFFER)
            return vrx_fail_too_large(state);
    }
    state.data_size = size;
}

int vrx_tile_is_right_edge(const vrx_tile_set& set, uint32_t tile)
{
    return set.tiles_across != 0 && (uint64_t(tile) + 1) % set.tiles_across == 0 && set.edge_width != 0;
}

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

bool vrx_tiles_stored_whole(const vrx_state& state)
{
    return state.transcode == DATA_PASS_THROUGH;
}

uint32_t vrx_tile_width(const vrx_state& state, const vrx_tile_set& set, uint32_t tile)
{
    return !vrx_tiles_stored_whole(state) && vrx_tile_is_right_edge(set, tile) ? set.edge_width : set.tile_width;
}

uint32_t vrx_tile_length(const vrx_state& state, const vrx_tile_set& set, uint32_t tile)
{
    return !vrx_tiles_stored_whole(state) && vrx_tile_is_bottom_edge(set, tile) ? set.edge_length : set.tile_length;
}

void vrx_read_tiff_size_tile(vrx_state& state, TIFF* input, uint32_t tile)
{
    if (vrx_tiles_stored_whole(state)) {
        uint64_t* counts = nullptr;
        if (TIFFGetField(input, TIFFTAG_TILEBYTECOUNTS, &counts) != 1 || counts == nullptr) {
            vrx_error(state, "Input file %s missing field: TIFFTAG_TILEBYTECOUNTS", vrx_page_name(state));
            return;
        }
        state.data_size = counts[tile];
        uint32_t tables_size = 0;
        void* tables = nullptr;
        if (state.input_compression == COMPRESSION_JPEG &&
            TIFFGetField(input, TIFFTAG_JPEGTABLES, &tables_size, &tables) == 1 && tables_size > 4)
            state.data_size += tables_size - 4;
    } else {
        uint64_t size = TIFFTileSize64(input);
        if (state.planar_config == PLANARCONFIG_SEPARATE && !multiply(size, state.samples_per_pixel, size))
            size = VRX_MAX_BUFFER + 1;
        state.data_size = size;
    }
    // A stored tile without bytes means the tile layout does not match the
    // image (or the file lost its data).
    if (state.data_size == 0)
        vrx_error(state, "No support for %s with an inconsistent tile layout: tile %u has no data", vrx_page_name(state),
                  tile);
    else if (state.data_size > VRX_MAX_BUFFER)
        vrx_fail_too_large(state);
}
