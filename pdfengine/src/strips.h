// Image data of untiled pages: stored Group 4 and Deflate strips copied,
// JPEG strips joined, everything else decoded, converted and re-encoded.
#pragma once

#include "state.h"

#include <cstdint>
#include <vector>

// Writes the page's image stream data; returns its byte count, 0 on failure.
uint64_t vrx_readwrite_pdf_image(vrx_state& state, TIFF* input, TIFF* output);

enum class vrx_jpeg_result { joined, unjoinable, failed };

// Joins the page's JPEG strips into one stream. `unjoinable` (nothing
// reported) when sound strips cannot form one stream; `failed` (reported)
// when the data is malformed or memory runs out.
vrx_jpeg_result vrx_join_jpeg_strips(vrx_state& state, TIFF* input, std::vector<uint8_t>& joined);
