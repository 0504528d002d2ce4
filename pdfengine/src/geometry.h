// Page geometry: page size, media box, image placement and tile boxes for
// all eight orientations; the page object and its content stream.
#pragma once

#include "state.h"

// PDF pages are 3 to 14400 units a side. A page's resolution that puts it
// further outside those limits than the default resolution would is taken
// for nonsense, as readers take it: the page gets the default resolution,
// with a warning naming it.
constexpr double VRX_SMALLEST_PAGE_SIDE = 3, VRX_LARGEST_PAGE_SIDE = 14400;
void vrx_settle_resolution(vrx_state& state);
// The resolution the page of the current directory of `input` is laid out
// at, in pixels per inch in each direction, by the rules above and
// vrx_read_resolution's, without the warning: what text recognition reads
// the page at, wherever the page's analysis is.
void vrx_layout_resolution(const vrx_state& state, TIFF* input, double& x, double& y);
void vrx_compose_pdf_page(vrx_state& state);
void vrx_compose_pdf_page_orient(vrx_box& box, uint16_t orientation);
void vrx_compose_pdf_page_orient_flip(vrx_box& box, uint16_t orientation);
uint64_t vrx_write_pdf_page(uint32_t object, vrx_state& state, TIFF* output);
// The current page's /Rotate: 0, 90, 180 or 270, the caller's turn and
// the turn its text was read upright with.
int vrx_page_turn(const vrx_state& state);
uint64_t vrx_write_pdf_page_content_stream(vrx_state& state, TIFF* output);
