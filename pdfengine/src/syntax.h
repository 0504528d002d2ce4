// The small PDF syntax writers. Each returns the number of bytes the output
// accepted (the size of what it wrote); object offsets come from the sink's
// own count, never from these.
#pragma once

#include <cstdint>
#include <string_view>

#include "state.h"

uint64_t vrx_write_pdf_header(vrx_state& state, TIFF* output);
uint64_t vrx_write_pdf_obj_start(uint32_t number, TIFF* output);
uint64_t vrx_write_pdf_obj_end(TIFF* output);
uint64_t vrx_write_pdf_string(std::string_view text, TIFF* output);
uint64_t vrx_write_pdf_stream_start(TIFF* output);
uint64_t vrx_write_pdf_stream_end(TIFF* output);
uint64_t vrx_write_pdf_stream_length(uint64_t length, TIFF* output);
uint64_t vrx_write_pdf_stream_dict(uint64_t length, uint32_t number, TIFF* output);
uint64_t vrx_write_pdf_stream_dict_start(TIFF* output);
uint64_t vrx_write_pdf_stream_dict_end(TIFF* output);
uint64_t vrx_write_pdf_catalog(vrx_state& state, TIFF* output);
uint64_t vrx_write_pdf_info(vrx_state& state, TIFF* input, TIFF* output);
uint64_t vrx_write_pdf_pages(vrx_state& state, TIFF* output);
uint64_t vrx_write_pdf_xreftable(vrx_state& state, TIFF* output);
uint64_t vrx_write_pdf_trailer(vrx_state& state, TIFF* output);
