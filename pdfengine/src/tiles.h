// Image data of tiled pages, one tile at a time: stored Group 4, Deflate and
// JPEG tiles copied whole, edge tiles too; the rest decoded, converted, cut
// to the image at the right and bottom edges and re-encoded.
#pragma once

#include <cstdint>
#include <functional>

#include "image_io.h"
#include "state.h"

// Writes tile `tile`'s image stream data; returns its byte count, 0 on failure.
uint64_t vrx_readwrite_pdf_image_tile(vrx_state& state, TIFF* input, TIFF* output, uint32_t tile);

// Packs the first `valid_row` bytes of each of `rows` rows of `row` bytes
// tightly; returns the packed row length.
uint64_t vrx_tile_collapse_left(uint8_t* buffer, uint64_t row, uint64_t valid_row, uint32_t rows);

// What preparing a re-encoded tile needs of its page, taken from the state
// once: workers prepare tiles with it while the writer goes on.
struct vrx_tile_recipe {
    uint16_t planes = 1;     // separate planes interleaved, else 1
    uint32_t per_plane = 0;  // stored tiles of each plane
    uint64_t tile_bytes = 0; // one plane's decoded tile
    vrx_tile_set geometry;   // without the tiles' boxes
    uint64_t bits_per_pixel = 0;  // after the sample conversions
    vrx_sample_recipe samples;
};
vrx_tile_recipe vrx_tile_recipe_of(const vrx_state& state, TIFF* input);

// A re-encoded tile's pixels: decoded, converted and cut to the image at the
// right and bottom edges, `bytes` of rows `width` x `length`.
struct vrx_tile_pixels {
    vrx_buffer data;
    uint64_t bytes = 0;
    uint32_t width = 0, length = 0;
};

enum class vrx_tile_outcome { ready, no_memory, damaged };

// Prepares tile `tile`: `read` decodes stored tile k into a place of n bytes
// (false on damage, reported or not as the caller chooses); `convert`
// applies the page's sample conversions in place to the decoded bytes of
// the given pixels. Every buffer is zero-filled, so a short tile comes out
// the same wherever it is prepared. On no_memory, `requested` holds the
// bytes that could not be had.
vrx_tile_outcome vrx_prepare_tile_pixels(const vrx_tile_recipe& recipe, uint32_t tile,
                                         const std::function<bool(uint32_t, uint8_t*, tmsize_t)>& read,
                                         const std::function<void(uint8_t*, uint64_t, uint64_t)>& convert,
                                         vrx_tile_pixels& out, uint64_t& requested);
