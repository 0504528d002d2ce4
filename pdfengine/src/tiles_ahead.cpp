#include "tiles_ahead.h"

#include <algorithm>
#include <cstring>

#include "analysis.h"
#include "image_io.h"
#include "input_handles.h"
#include "parallel_deflate.h"
#include "samples.h"
#include "tiles.h"
#include "workers.h"

namespace {

// Everything a worker needs of the page, taken before the workers start:
// the writer changes the state as it goes.
struct tile_recipe {
    uint32_t directory = 0;
    uint16_t planes = 1;
    uint32_t per_plane = 0;  // stored tiles of each plane
    uint64_t tile_bytes = 0;
    vrx_tile_set geometry;   // without the tiles' boxes
    uint64_t bits_per_pixel = 0;
    vrx_sample_recipe samples;
    vrx_deflate_params full, right_edge;
};

// Decodes, converts, cuts and compresses tile `tile` into `out`. False when
// the data is damaged (nothing after it is needed then); `out.ready` false
// whenever the writer has to do the tile itself.
bool prepare(const tile_recipe& r, vrx_input_handles& handles, uint32_t tile, vrx_prepared_tile& out)
{
    out.ready = false;
    out.bytes.clear();
    out.warnings.clear();
    vrx_input_handle* h = handles.on(r.directory);
    if (h == nullptr)
        return true;

    // Zero-filled as the writer's buffer is, so that a short tile comes out
    // the same.
    const uint64_t bytes = r.tile_bytes * r.planes;
    std::vector<uint8_t> decoded(static_cast<size_t>(bytes), 0), plane;
    uint8_t* target = decoded.data();
    if (r.planes > 1) {
        plane.assign(static_cast<size_t>(bytes), 0);
        target = plane.data();
    }
    h->warnings.clear();
    for (uint16_t m = 0; m < r.planes; ++m) {
        const tmsize_t got = vrx_read_capturing_errors(h->messages, [&] {
            return TIFFReadEncodedTile(h->tif, tile + m * r.per_plane, target + m * r.tile_bytes,
                                       static_cast<tmsize_t>(r.tile_bytes));
        });
        if (got < 0 || !h->messages.input_error_text.empty())
            return false;
    }
    if (r.planes > 1)
        vrx_sample_planar_separate_to_contig(decoded.data(), plane.data(), bytes, r.planes);

    const vrx_tile_set& set = r.geometry;
    vrx_convert_pixels(r.samples, decoded.data(), bytes, uint64_t(set.tile_width) * set.tile_length);
    const bool right = vrx_tile_is_right_edge(set, tile) != 0, bottom = vrx_tile_is_bottom_edge(set, tile) != 0;
    const uint32_t width = right ? set.edge_width : set.tile_width;
    const uint32_t length = bottom ? set.edge_length : set.tile_length;
    const uint64_t row = (set.tile_width * r.bits_per_pixel + 7) / 8;
    uint64_t packed_row = row;
    if (width != set.tile_width)
        packed_row = vrx_tile_collapse_left(decoded.data(), row, (width * r.bits_per_pixel + 7) / 8, set.tile_length);
    const bool compressed = vrx_deflate_chunked(decoded.data(), packed_row * length, right ? r.right_edge : r.full,
                                                nullptr, [&](const uint8_t* piece, size_t n) {
                                                    out.bytes.insert(out.bytes.end(), piece, piece + n);
                                                    return true;
                                                });
    if (!compressed)
        return true;
    out.warnings.swap(h->warnings);
    out.ready = true;
    return true;
}

}  // namespace

bool vrx_tiles_ahead(const vrx_state& state, TIFF* input)
{
    const vrx_tile_set& set = state.tile_sets[state.current_page];
    if (state.workers == nullptr || state.workers->threads() < 2 || state.input_handles == nullptr ||
        set.tile_count < 2 || vrx_tiles_stored_whole(state) || state.page_filter != FILTER_FLATE)
        return false;
    // JPEG tiles are decoded with settings made on the writer's handle
    // (colour conversion, tables); they stay with the writer.
    if (state.input_compression == COMPRESSION_JPEG || state.input_compression == COMPRESSION_OJPEG)
        return false;
    const uint16_t planes = state.planar_config == PLANARCONFIG_SEPARATE ? state.samples_per_pixel : 1;
    // Every worker holds a tile or two: larger tiles are left to the
    // writer, one at a time (their compression still uses the pool).
    const uint64_t tile_bytes = TIFFTileSize64(input);
    return tile_bytes != 0 && planes != 0 && tile_bytes * planes <= (uint64_t(2) << 20);
}

bool vrx_write_tiles_ahead(vrx_state& state, TIFF* input, const std::function<bool(uint32_t)>& write_tile)
{
    const vrx_tile_set& set = state.tile_sets[state.current_page];
    tile_recipe r;
    r.directory = state.page_list[state.current_page].directory;
    r.planes = state.planar_config == PLANARCONFIG_SEPARATE ? state.samples_per_pixel : 1;
    r.per_plane = TIFFNumberOfTiles(input) / r.planes;
    r.tile_bytes = TIFFTileSize64(input);
    r.geometry.tile_count = set.tile_count;
    r.geometry.tile_width = set.tile_width;
    r.geometry.tile_length = set.tile_length;
    r.geometry.tiles_across = set.tiles_across;
    r.geometry.tiles_down = set.tiles_down;
    r.geometry.edge_width = set.edge_width;
    r.geometry.edge_length = set.edge_length;
    r.bits_per_pixel = uint64_t(state.bits_per_sample) * state.output_samples;
    r.samples = vrx_sample_recipe_of(state);
    r.full = vrx_reencode_deflate(state, set.tile_width, state.output_samples);
    r.right_edge = vrx_reencode_deflate(state, set.edge_width != 0 ? set.edge_width : set.tile_width,
                                        state.output_samples);

    vrx_workers* pool = state.workers;
    vrx_input_handles& handles = *state.input_handles;
    const size_t window = pool->default_window();
    std::vector<vrx_prepared_tile> slots(window);
    // The writer's own encoding of a tile must not ask the busy pool.
    state.workers = nullptr;
    bool written = true;
    uint32_t next = 0;
    pool->ordered(
        set.tile_count, window,
        [&](size_t k) { return prepare(r, handles, static_cast<uint32_t>(k), slots[k % window]); },
        [&](size_t k) {
            vrx_prepared_tile& slot = slots[k % window];
            state.prepared_tile = &slot;
            written = write_tile(static_cast<uint32_t>(k));
            state.prepared_tile = nullptr;
            std::vector<uint8_t>().swap(slot.bytes);
            next = static_cast<uint32_t>(k) + 1;
            return written;
        });
    state.workers = pool;
    // A tile a worker found damaged stops the workers; should the writer
    // find it sound after all, it goes on with the rest itself.
    for (; written && next < set.tile_count; ++next)
        written = write_tile(next);
    return written;
}
