// The decisions of the page analysis, each in the file of its subject:
// colour (color.cpp), compression (compression.cpp), tile layout and sizes
// (sizes.cpp). Each reports its refusal and returns false, or returns
// true with its part of the state filled.
#pragma once

#include "state.h"

// Colour space, sample conversions and palette, by photometric
// interpretation.
bool vrx_decide_color_space(vrx_state& state, TIFF* input);
// White point, primaries and the calibrated colour spaces they give.
void vrx_decide_calibration(vrx_state& state, TIFF* input);
// Pass-through or re-encode, and the page's filter.
bool vrx_decide_compression(vrx_state& state, TIFF* input, bool tiled);
// The tile layout against the image size.
bool vrx_check_tiles(vrx_state& state, TIFF* input);
// Refuses a page whose stored data is too short for the image it declares.
bool vrx_check_stored_size(vrx_state& state, TIFF* input);

// Refuses the page as too large for the engine's buffers.
void vrx_fail_too_large(vrx_state& state);
