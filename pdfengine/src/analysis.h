// Input analysis: which directories are pages and in what order, how many
// PDF objects the document needs (page_list.cpp), and for each page
// everything the writers need to know, with every refusal and warning
// (analysis.cpp, with the decisions of decisions.h).
#pragma once

#include "state.h"

void vrx_read_tiff_init(vrx_state& state, TIFF* input);
int vrx_cmp_vrx_page(const vrx_page_entry& a, const vrx_page_entry& b);
void vrx_read_tiff_data(vrx_state& state, TIFF* input);
void vrx_read_tiff_size(vrx_state& state, TIFF* input);
void vrx_read_tiff_size_tile(vrx_state& state, TIFF* input, uint32_t tile);

int vrx_tile_is_right_edge(const vrx_tile_set& set, uint32_t tile);
int vrx_tile_is_bottom_edge(const vrx_tile_set& set, uint32_t tile);
int vrx_tile_is_edge(const vrx_tile_set& set, uint32_t tile);
int vrx_tile_is_corner_edge(const vrx_tile_set& set, uint32_t tile);

// The largest buffer the engine allocates for one page or tile.
constexpr uint64_t VRX_MAX_BUFFER = 0xFFFFFFFFull;
