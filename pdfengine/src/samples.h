// Sample conversions applied in place to decoded image data. Each returns
// the size of the converted data in bytes.
#pragma once

#include <cstdint>

// Interleaves `planes` planes of `bytes / planes` bytes each (from `planar`)
// into pixels at `out`.
uint64_t vrx_sample_planar_separate_to_contig(uint8_t* out, const uint8_t* planar, uint64_t bytes, uint16_t planes);

// Composites colour plus unassociated alpha onto white: C' = round(C*A/255)
// + 255 - A, or round(C*A/255) when the colour's white is 0.
uint64_t vrx_sample_rgba_to_rgb(uint8_t* data, uint64_t pixels, uint16_t colours, bool white_is_zero);
// Composites colour already multiplied by alpha onto white:
// C' = min(255, C + 255 - A), or C when the colour's white is 0.
uint64_t vrx_sample_rgbaa_to_rgb(uint8_t* data, uint64_t pixels, uint16_t colours, bool white_is_zero);
// Packs libtiff's RGBA rendering (red in the low byte of each 32-bit word)
// into RGB bytes.
uint64_t vrx_sample_abgr_to_rgb(uint8_t* data, uint64_t pixels);
// Keeps the first `kept` of every pixel's `samples` 8-bit samples.
uint64_t vrx_sample_drop_extra(uint8_t* data, uint64_t pixels, uint16_t kept, uint16_t samples);
// Makes the signed a* and b* bytes of 3-byte Lab pixels unsigned.
uint64_t vrx_sample_lab_signed_to_unsigned(uint8_t* data, uint64_t pixels);
