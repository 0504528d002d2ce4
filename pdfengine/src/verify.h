// Verification of stored image data by decoding it: data that goes into the
// PDF unchanged must be data a reader can decode, and a damaged page is
// refused with the decoder's reason instead of showing only as far as the
// damage.
#pragma once

#include <string>

#include "image_io.h"
#include "state.h"

// Decodes stored strip or tile `index` with libtiff into `scratch` (grown
// to one strip or tile as needed). False when libtiff reports the data
// damaged; `reason` then holds libtiff's message.
bool vrx_decode_stored(TIFF* input, vrx_state& state, bool tiled, uint32_t index, vrx_buffer& scratch,
                       std::string& reason);
