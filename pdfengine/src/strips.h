// Image data of untiled pages: stored Group 4 and Deflate strips copied,
// JPEG strips joined, everything else decoded, converted and re-encoded.
#pragma once

#include "state.h"

#include <cstdint>

// Writes the page's image stream data; returns its byte count, 0 on failure.
uint64_t vrx_readwrite_pdf_image(vrx_state& state, TIFF* input, TIFF* output);
