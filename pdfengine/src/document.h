// Document assembly: numbers every object, records where each begins, and
// writes header, document objects, pages, cross-reference table and trailer.
#pragma once

#include "state.h"

// Writes the whole PDF; returns the bytes written, 0 when it stopped early
// (then `error_flag` is set).
uint64_t vrx_write_pdf(vrx_state& state, TIFF* input, TIFF* output);
