// Verification of stored image data by decoding it: data that goes into the
// PDF unchanged must be data a reader can decode, and a damaged page is
// refused with the decoder's reason instead of showing only as far as the
// damage. Never more than one strip or tile is held.
#pragma once

#include <cstdarg>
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

// libtiff's errors about an input handle whose user data is the state:
// passed on to the process-wide handlers, except while the engine decodes
// data only to verify it (the decoder's reason is then kept and reported as
// part of the engine's own message, which names the page) and on handles
// that are silent.
int vrx_input_error(TIFF* tif, void* user_data, const char* module, const char* format, va_list ap);

// One check of stored strip or tile `index`: inflated to at least
// `expected` bytes, or else decoded into `scratch`. False with the reason
// when the data is damaged. `stored_bytes`, when given, receives the count
// of the item's stored bytes that `scratch` holds after a sound check (0
// when it holds decoded pixels instead).
bool vrx_check_stored(TIFF* input, vrx_state& state, bool tiled, uint32_t index, bool inflate, uint64_t expected,
                      vrx_buffer& scratch, std::string& reason, uint64_t* stored_bytes = nullptr);

// Bytes stored strip or tile `index` must inflate to, for an image of
// `image_length` rows.
uint64_t vrx_stored_bytes(TIFF* input, uint32_t image_length, bool tiled, uint32_t index);

// Decodes stored strip or tile `index` with libtiff into `scratch` (grown
// to one strip or tile as needed). False when libtiff reports the data
// damaged; `reason` then holds libtiff's message.
bool vrx_decode_stored(TIFF* input, vrx_state& state, bool tiled, uint32_t index, vrx_buffer& scratch,
                       std::string& reason);
