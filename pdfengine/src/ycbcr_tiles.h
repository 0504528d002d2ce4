// Subsampled YCbCr pages stored in tiles (not JPEG), decoded tile by tile
// into RGB with libtiff's YCbCr conversion, as its RGBA reader converts
// them: that reader fails on small uncompressed tiles of such pages.
#pragma once

#include "state.h"

// Fills `rgb` (image width x length x 3 bytes) in stored row order; false
// after an error naming the page.
bool vrx_read_ycbcr_tiles(vrx_state& state, TIFF* input, uint8_t* rgb);
