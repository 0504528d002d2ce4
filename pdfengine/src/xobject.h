// Image XObject dictionaries, colour spaces and the objects they refer to:
// ICC profile and palette streams, the ExtGState with transfer functions.
#pragma once

#include "state.h"

uint64_t vrx_write_pdf_xobject_stream_dict(uint32_t tile, vrx_state& state, TIFF* output);
// The dictionary of the soft mask of the image (page or tile), whose
// parent has `colours` colour components; written while `mask_pass` is set.
uint64_t vrx_write_pdf_soft_mask_dict(uint32_t tile, vrx_state& state, TIFF* output, uint16_t colours);
uint64_t vrx_write_pdf_xobject_decode(vrx_state& state, TIFF* output);
uint64_t vrx_write_pdf_xobject_stream_filter(uint32_t tile, vrx_state& state, TIFF* output);
uint64_t vrx_write_pdf_xobject_cs(vrx_state& state, TIFF* output);
uint64_t vrx_write_pdf_xobject_calcs(vrx_state& state, TIFF* output);
uint64_t vrx_write_pdf_xobject_icccs(vrx_state& state, TIFF* output);
uint64_t vrx_write_pdf_xobject_icccs_dict(vrx_state& state, TIFF* output);
uint64_t vrx_write_pdf_xobject_icccs_stream(vrx_state& state, TIFF* output);
uint64_t vrx_write_pdf_xobject_palettecs_stream(vrx_state& state, TIFF* output);
// An archival PDF's space for device RGB or CMYK data (`family`
// COLOR_RGB or COLOR_CMYK): the device space when it is the output
// intent's family (the first page's choice), else the other family's
// ICC profile.
std::string vrx_archival_device_cs(vrx_state& state, uint32_t family);
uint64_t vrx_write_pdf_transfer(vrx_state& state, TIFF* output);
uint64_t vrx_write_pdf_transfer_dict(vrx_state& state, TIFF* output, uint16_t index);
uint64_t vrx_write_pdf_transfer_stream(vrx_state& state, TIFF* output, uint16_t index);

// Width and height of the image or of tile `tile` (1-based; 0 for the page).
uint32_t vrx_xobject_width(const vrx_state& state, uint32_t tile);
uint32_t vrx_xobject_height(const vrx_state& state, uint32_t tile);
