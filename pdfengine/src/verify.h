// Verification of stored image data by decoding it: data that goes into the
// PDF unchanged must be data a reader can decode, and a damaged page is
// refused with the decoder's reason instead of showing only as far as the
// damage. Never more than one strip or tile is held.
#pragma once

#include <string>

#include "image_io.h"
#include "state.h"

// Verifies the current page's stored data that passes through: CCITT and
// JPEG data decoded by libtiff, Deflate data inflated to the size it must
// have. With `everything`, the data that would be decoded and re-encoded is
// decoded as well. False (reported, naming the page) when any is damaged.
bool vrx_verify_page(vrx_state& state, TIFF* input, bool everything);

// Decodes strip or tile `index` into `buffer` of `size` bytes as libtiff's
// TIFFReadEncodedStrip/Tile do; -1 (reported as damage, naming the page and
// giving libtiff's reason) when libtiff fails or reports an error, which
// some decoders do while still filling the buffer.
tmsize_t vrx_read_decoded(vrx_state& state, TIFF* input, bool tiled, uint32_t index, uint8_t* buffer, tmsize_t size);

// Reports damaged data of strip or tile `index` with the decoder's reason.
void vrx_report_damaged(vrx_state& state, bool tiled, uint32_t index, const std::string& reason);

// Decodes stored strip or tile `index` with libtiff into `scratch` (grown
// to one strip or tile as needed). False when libtiff reports the data
// damaged; `reason` then holds libtiff's message.
bool vrx_decode_stored(TIFF* input, vrx_state& state, bool tiled, uint32_t index, vrx_buffer& scratch,
                       std::string& reason);
