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

// Turns `rows` rows of `row_samples` samples of `bits` bits (9 to 16; rows
// packed high bit first, each starting on a byte; 16-bit samples in the
// machine's byte order) into 16-bit samples, high byte first, in place.
// Narrower samples are scaled to the 16-bit range exactly:
// v16 = round(v * 65535 / (2^bits - 1)).
uint64_t vrx_sample_to_16_bits(uint8_t* data, uint64_t rows, uint64_t row_samples, uint16_t bits);
// Keeps samples [first, first + count) of every pixel's `samples` 16-bit
// samples.
uint64_t vrx_sample_keep_16_bits(uint8_t* data, uint64_t pixels, uint16_t first, uint16_t count, uint16_t samples);
// The scaling of one sample of `bits` bits to 16 bits.
uint16_t vrx_sample_scale_to_16_bits(uint32_t value, uint16_t bits);
