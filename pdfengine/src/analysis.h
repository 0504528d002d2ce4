// Input analysis: which directories are pages and in what order, how many
// PDF objects the document needs (page_list.cpp), and for each page
// everything the writers need to know, with every refusal and warning
// (analysis.cpp, with the decisions of decisions.h).
#pragma once

#include "state.h"

// True for a tiled page whose tiles are read as one image: YCbCr data that
// only libtiff's RGBA reader converts (all but JPEG), which takes whole
// images, tiled ones too. Such a page becomes one image, as a stripped page.
bool vrx_read_whole(TIFF* input);
void vrx_read_tiff_init(vrx_state& state, TIFF* input);
// The resolution of the current directory of `input` in pixels per inch as
// its tags give it (0: the default resolution), and the unit they gave it
// in: absent, not positive or not numbers count as absent, centimetres are
// converted, values without a unit give only the pixel aspect ratio, and a
// resolution the caller sets for every page replaces the file's.
struct vrx_resolution {
    float x = 0, y = 0;
    uint16_t unit = 0;
};
vrx_resolution vrx_read_resolution(const vrx_state& state, TIFF* input);
// Fails the conversion of an input whose page list is empty: no PDF without
// pages is written, and no check passes one.
void vrx_report_no_pages(vrx_state& state, TIFF* input);
int vrx_cmp_vrx_page(const vrx_page_entry& a, const vrx_page_entry& b);
void vrx_read_tiff_data(vrx_state& state, TIFF* input);
void vrx_read_tiff_size(vrx_state& state, TIFF* input);
void vrx_read_tiff_size_tile(vrx_state& state, TIFF* input, uint32_t tile);

int vrx_tile_is_right_edge(const vrx_tile_set& set, uint32_t tile);
int vrx_tile_is_bottom_edge(const vrx_tile_set& set, uint32_t tile);
int vrx_tile_is_edge(const vrx_tile_set& set, uint32_t tile);
int vrx_tile_is_corner_edge(const vrx_tile_set& set, uint32_t tile);
// Stored tiles (passed through) go into the PDF whole, edge tiles too: the
// page's media box crops what lies past the image. Re-encoded edge tiles
// are cut to the image. The size in pixels of 0-based tile `tile` as the
// PDF holds it follows from that.
bool vrx_tiles_stored_whole(const vrx_state& state);
uint32_t vrx_tile_width(const vrx_state& state, const vrx_tile_set& set, uint32_t tile);
uint32_t vrx_tile_length(const vrx_state& state, const vrx_tile_set& set, uint32_t tile);

// The largest buffer the engine allocates for one page or tile.
constexpr uint64_t VRX_MAX_BUFFER = 0xFFFFFFFFull;
// Tiles are refused when a side passes both the image's side rounded up to
// 16 pixels and this side, the largest that writers give small images: their
// size then says nothing about their data, and neither a buffer nor a PDF
// image of that size may follow from it.
constexpr uint32_t VRX_LARGEST_PADDED_TILE_SIDE = 1024;
