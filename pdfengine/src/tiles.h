// Image data of tiled pages, one tile at a time: stored Group 4, Deflate and
// JPEG tiles copied whole, edge tiles too; the rest decoded, converted, cut
// to the image at the right and bottom edges and re-encoded.
#pragma once

#include "state.h"

// Writes tile `tile`'s image stream data; returns its byte count, 0 on failure.
uint64_t vrx_readwrite_pdf_image_tile(vrx_state& state, TIFF* input, TIFF* output, uint32_t tile);

// Packs the first `valid_row` bytes of each of `rows` rows of `row` bytes
// tightly; returns the packed row length.
uint64_t vrx_tile_collapse_left(uint8_t* buffer, uint64_t row, uint64_t valid_row, uint32_t rows);
