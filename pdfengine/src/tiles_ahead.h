// Re-encoded tiles prepared on the workers: each worker decodes a tile with
// its own handle of the input, converts its samples, cuts it to the image
// at the right and bottom edges and compresses it, while the writer writes
// the tiles before it. The writer takes each tile's stream in order; a tile
// a worker could not prepare (damage, a handle it cannot have) the writer
// encodes itself, reporting exactly what one thread would have reported.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "state.h"

struct vrx_prepared_tile {
    bool ready = false;
    std::vector<uint8_t> bytes;  // the tile's compressed stream
    // libtiff's warnings while decoding it (module, text), replayed when
    // the writer takes the tile.
    std::vector<std::pair<std::string, std::string>> warnings;
};

// True when the current page's tiles are re-encoded with Deflate, are no
// JPEG tiles, and there are workers to prepare them.
bool vrx_tiles_ahead(const vrx_state& state, TIFF* input);

// Calls write_tile(k) for every tile k of the current page, in order, on the
// calling thread, with state.prepared_tile set to tile k's preparation;
// stops with false as soon as write_tile returns false. While it runs the
// workers are busy: state.workers is null for the writer.
bool vrx_write_tiles_ahead(vrx_state& state, TIFF* input, const std::function<bool(uint32_t)>& write_tile);
