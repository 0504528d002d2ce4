// Document assembly: numbers every object, records where each begins, and
// writes header, document objects, pages, cross-reference table and trailer.
#pragma once

#include "recogniser.h"
#include "state.h"

// Writes the whole PDF; returns the bytes written, 0 when it stopped early
// (then `error_flag` is set).
uint64_t vrx_write_pdf(vrx_state& state, TIFF* input, TIFF* output);
// The same, with the pages' text recognised by recognisers from `factory`
// when the options ask for a text layer.
uint64_t vrx_write_pdf(vrx_state& state, TIFF* input, TIFF* output, vrx_recogniser_factory factory);
