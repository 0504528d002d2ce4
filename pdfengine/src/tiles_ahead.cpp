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
    vrx_tile_recipe pixels;
    vrx_deflate_params full, right_edge;
};

// Prepares tile `tile` and compresses it into `out`. False when the data is
// damaged (nothing after it is needed then); `out.ready` false whenever the
// writer has to do the tile itself.
bool prepare(const tile_recipe& r, vrx_input_handles& handles, uint32_t tile, vrx_prepared_tile& out)
{
    out.ready = false;
    out.bytes.clear();
    out.warnings.clear();
    vrx_input_handle* h = handles.on(r.directory);
    if (h == nullptr)
        return true;
    h->warnings.clear();
    vrx_tile_pixels pixels;
    uint64_t requested = 0;
    const vrx_tile_outcome outcome = vrx_prepare_tile_pixels(
        r.pixels, tile,
        [&](uint32_t stored, uint8_t* target, tmsize_t size) {
            const tmsize_t got =
                vrx_read_capturing_errors(h->messages, [&] { return TIFFReadEncodedTile(h->tif, stored, target, size); });
            return got >= 0 && h->messages.input_error_text.empty();
        },
        [&](uint8_t* data, uint64_t bytes, uint64_t count) { vrx_convert_pixels(r.pixels.samples, data, bytes, count); },
        pixels, requested);
    if (outcome == vrx_tile_outcome::damaged)
        return false;
    if (outcome != vrx_tile_outcome::ready)
        return true;
    const bool right = vrx_tile_is_right_edge(r.pixels.geometry, tile) != 0;
    const bool compressed = vrx_deflate_chunked(pixels.data.get(), pixels.bytes, right ? r.right_edge : r.full,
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
    r.pixels = vrx_tile_recipe_of(state, input);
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
