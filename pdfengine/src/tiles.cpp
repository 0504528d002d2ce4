/*
 * Produces the image data of one tile of a tiled page. When the stored form can stand in the PDF,
 * the tile's bytes are copied, with JPEG tiles getting their shared tables; otherwise the tile is
 * decoded, converted, trimmed to the image and encoded again. The pixel preparation works from a
 * recipe and two callbacks rather than the conversion state, so it can run apart from the writer.
 * Writers return the bytes put, and 0 after a failure.
 */
#include "tiles.h"

#include <algorithm>
#include <cstring>

#include "analysis.h"
#include "image_io.h"
#include "input_handles.h"
#include "jpeg_join.h"
#include "output.h"
#include "samples.h"
#include "tiles_ahead.h"
#include "verify.h"

namespace {


// The stored byte count of a tile, checked against the file.
bool stored_size(vrx_state& state, TIFF* input, uint32_t tile, uint64_t& size)
{
    uint64_t* counts = nullptr;
    if (TIFFGetField(input, TIFFTAG_TILEBYTECOUNTS, &counts) != 1 || counts == nullptr ||
        tile >= TIFFNumberOfTiles(input)) {
        vrx_fail(state, VRX_PROBLEM_DAMAGED, 0, "Input file %s missing field: TIFFTAG_TILEBYTECOUNTS",
                 vrx_page_name(state));
        return false;
    }
    size = counts[tile];
    // An empty tile, or one larger than the whole file, is damage. The check also keeps a wild
    // count from becoming a huge allocation.
    if (size == 0 || size > vrx_input_size(input)) {
        vrx_fail(state, VRX_PROBLEM_DAMAGED, 0, "Error on decoding tile %u of %s", tile, vrx_page_name(state));
        return false;
    }
    return true;
}

uint64_t copy_raw_tile(vrx_state& state, TIFF* input, TIFF* output, uint32_t tile)
{
    uint64_t size = 0;
    if (!stored_size(state, input, tile, size))
        return 0;
    vrx_buffer buffer;
    if (!buffer.allocate(size)) {
        vrx_fail_allocation(state, size, true);
        return 0;
    }
    if (TIFFReadRawTile(input, tile, buffer.get(), static_cast<tmsize_t>(size)) != static_cast<tmsize_t>(size)) {
        vrx_fail(state, VRX_PROBLEM_DAMAGED, 0, "Error on decoding tile %u of %s", tile, vrx_page_name(state));
        return 0;
    }
    // PDF's filters take the high-order bit first, so tiles stored the other way round are
    // reversed in the buffer before they are put.
    if (state.input_fill_order == FILLORDER_LSB2MSB)
        TIFFReverseBits(buffer.get(), static_cast<tmsize_t>(size));
    return vrx_put(output, buffer.get(), size);
}

// A stored JPEG tile is a JPEG stream of its own; the shared tables go in
// front of it, replacing its start-of-image marker.
uint64_t copy_jpeg_tile(vrx_state& state, TIFF* input, TIFF* output, uint32_t tile)
{
    uint64_t size = 0;
    if (!stored_size(state, input, tile, size))
        return 0;
    uint32_t tables_size = 0;
    void* tables_field = nullptr;
    // Four bytes are just a start and an end marker, so tables that short hold nothing to add.
    const bool has_tables = TIFFGetField(input, TIFFTAG_JPEGTABLES, &tables_size, &tables_field) == 1 &&
                            tables_field != nullptr && tables_size > 4;
    const uint8_t* tables = static_cast<const uint8_t*>(tables_field);
    const uint64_t tables_length = has_tables ? vrx_jpeg_tables_length(tables, tables_size) : 0;
    if (has_tables && tables_length < 2) {
        vrx_fail(state, VRX_PROBLEM_DAMAGED, 0, "Can't process JPEG data in input file %s", vrx_page_name(state));
        return 0;
    }
    // The tile is read so that its two-byte start marker lies under the last two bytes of the
    // tables. With a tables length of 574 and a tile of 9000, it starts at 572 and 9572 bytes are
    // written.
    const uint64_t offset = has_tables ? tables_length - 2 : 0;
    vrx_buffer buffer;
    if (!buffer.allocate(offset + size)) {
        vrx_fail_allocation(state, offset + size, true);
        return 0;
    }
    tmsize_t got = TIFFReadRawTile(input, tile, buffer.get() + offset, static_cast<tmsize_t>(size));
    // The size test comes before the marker test, so the two marker bytes are known to be there.
    if (got != static_cast<tmsize_t>(size) || size < 4 || buffer.get()[offset] != 0xFF ||
        buffer.get()[offset + 1] != 0xD8) {
        vrx_fail(state, VRX_PROBLEM_DAMAGED, 0,
                 "Can't process JPEG data in input file %s: tile %u has no start of image",
                  vrx_page_name(state), tile);
        return 0;
    }
    // Every tile is a stream of its own and may bring its own frame.
    uint8_t code = 0, precision = 0;
    if (vrx_jpeg_find_frame(buffer.get() + offset, size, code, precision) &&
        !vrx_jpeg_frame_shown(code, precision)) {
        vrx_unsupported(state, "", ": ", "its JPEG process cannot be shown in PDF");
        return 0;
    }
    // Only now, because this copy overwrites the tile's start marker, which the checks above still
    // needed.
    if (has_tables)
        std::memcpy(buffer.get(), tables, tables_length);
    return vrx_put(output, buffer.get(), offset + size);
}

uint64_t reencode_tile(vrx_state& state, TIFF* input, TIFF* output, uint32_t tile)
{
    const vrx_prepared_tile* prepared = state.prepared_tile;
    // Tiles made ahead hold the image's colours, not its soft mask.
    if (prepared != nullptr && prepared->ready && !state.mask_pass) {
        // Warnings kept from preparing the tile ahead come out here, when the tile is written, and
        // so in the order of the output.
        vrx_replay_warnings(prepared->warnings);
        return vrx_put_encoded(state, output, prepared->bytes.data(), prepared->bytes.size(), true);
    }
    vrx_tile_pixels pixels;
    uint64_t requested = 0;
    // The same preparation as for tiles made ahead, with callbacks that read and convert through
    // this conversion's state.
    const vrx_tile_outcome outcome = vrx_prepare_tile_pixels(
        vrx_tile_recipe_of(state, input), tile,
        [&](uint32_t stored, uint8_t* target, tmsize_t size) {
            return vrx_read_decoded(state, input, true, stored, target, size) != -1;
        },
        [&](uint8_t* data, uint64_t bytes, uint64_t count) { vrx_convert_samples(state, data, bytes, count); },
        pixels, requested);
    if (outcome == vrx_tile_outcome::no_memory)
        vrx_fail_allocation(state, requested, true);
    if (outcome != vrx_tile_outcome::ready)
        return 0;
    return vrx_encode_strip(state, output, pixels.data.get(), pixels.bytes, pixels.width, pixels.length,
                            state.output_samples, true);
}

}  // namespace

// Closes up the rows of a right-edge tile in place. With rows of 256 bytes and 200 valid, row 1
// moves from 256 to 200 and row 2 from 512 to 400. Source and target can overlap, hence memmove,
// and going upwards no row is overwritten before it has moved. `valid_row` must not exceed `row`;
// row 0 is already in place.
uint64_t vrx_tile_collapse_left(uint8_t* buffer, uint64_t row, uint64_t valid_row, uint32_t rows)
{
    for (uint32_t r = 1; r < rows; ++r)
        std::memmove(buffer + r * valid_row, buffer + r * row, valid_row);
    return valid_row;
}

vrx_tile_recipe vrx_tile_recipe_of(const vrx_state& state, TIFF* input)
{
    const vrx_tile_set& set = state.tile_sets[state.current_page];
    vrx_tile_recipe r;
    r.planes = state.planar_config == PLANARCONFIG_SEPARATE ? state.samples_per_pixel : 1;
    // The file numbers the tiles of all planes in one sequence: 12 tiles in 3 planes are 4 to a
    // plane.
    r.per_plane = TIFFNumberOfTiles(input) / std::max<uint16_t>(r.planes, 1);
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
    // Samples are converted a tile at a time, so the row width is the tile's, not the page's.
    r.samples.width = set.tile_width;
    return r;
}

vrx_tile_outcome vrx_prepare_tile_pixels(const vrx_tile_recipe& r, uint32_t tile,
                                         const std::function<bool(uint32_t, uint8_t*, tmsize_t)>& read,
                                         const std::function<void(uint8_t*, uint64_t, uint64_t)>& convert,
                                         vrx_tile_pixels& out, uint64_t& requested)
{
    const uint64_t bytes = r.tile_bytes * r.planes;
    // Conversion happens in place and may need more room than the decoded tile, so the buffer is
    // sized for the larger form from the start.
    const uint64_t room = vrx_converted_room(r.samples, bytes, uint64_t(r.geometry.tile_width) * r.geometry.tile_length);
    // Set before allocating, so that the caller can report the size that could not be had.
    requested = room;
    if (r.tile_bytes == 0 || !out.data.allocate(room))
        return vrx_tile_outcome::no_memory;
    if (r.planes == 1) {
        if (!read(tile, out.data.get(), static_cast<tmsize_t>(r.tile_bytes)))
            return vrx_tile_outcome::damaged;
    } else {
        vrx_buffer plane;
        if (!plane.allocate(bytes))
            return vrx_tile_outcome::no_memory;
        // With 4 tiles to a plane, tile 2 is gathered from stored tiles 2, 6 and 10, laid one
        // after another and then interleaved by pixel.
        for (uint16_t m = 0; m < r.planes; ++m)
            if (!read(tile + m * r.per_plane, plane.get() + m * r.tile_bytes, static_cast<tmsize_t>(r.tile_bytes)))
                return vrx_tile_outcome::damaged;
        vrx_sample_planar_separate_to_contig(out.data.get(), plane.get(), bytes, r.planes);
    }
    const vrx_tile_set& set = r.geometry;
    // The whole tile is converted, padding included, because the rows still have their full width
    // here; trimming first would break the row layout.
    convert(out.data.get(), bytes, uint64_t(set.tile_width) * set.tile_length);

    // Rows of the converted tile, then only the part inside the image.
    const bool right = vrx_tile_is_right_edge(set, tile) != 0, bottom = vrx_tile_is_bottom_edge(set, tile) != 0;
    out.width = right ? set.edge_width : set.tile_width;
    out.length = bottom ? set.edge_length : set.tile_length;
    // Rows end on whole bytes: 20 pixels of 1 bit take 3.
    const uint64_t row = (set.tile_width * r.bits_per_pixel + 7) / 8;
    uint64_t packed_row = row;
    // Only the right edge needs bytes moved; at the bottom the surplus rows are simply not
    // counted. A tile 256 wide at 24 bits with 100 columns and 50 rows inside shrinks from 768 to
    // 300 bytes a row, 15000 in all.
    if (out.width != set.tile_width)
        packed_row = vrx_tile_collapse_left(out.data.get(), row, (out.width * r.bits_per_pixel + 7) / 8,
                                            set.tile_length);
    out.bytes = packed_row * out.length;
    return vrx_tile_outcome::ready;
}

uint64_t vrx_readwrite_pdf_image_tile(vrx_state& state, TIFF* input, TIFF* output, uint32_t tile)
{
    // The choice is made for the page, not for the single tile, since one filter describes its
    // image data.
    if (vrx_tiles_stored_whole(state))
        return state.page_filter == FILTER_DCT ? copy_jpeg_tile(state, input, output, tile)
                                               : copy_raw_tile(state, input, output, tile);
    return reencode_tile(state, input, output, tile);
}
