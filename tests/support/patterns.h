// Deterministic pixel patterns for TIFF fixtures. Every pattern is asymmetric
// in x and y and differs per channel, so an offset, a swapped channel, an
// inverted value, a flipped row or a seam between strips or tiles shows up
// as a pixel difference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vrxtest {

// A well-mixed 32-bit hash of a pixel position and a seed: the noise of
// every pattern (and of the benchmark sets).
uint32_t pattern_hash(uint32_t x, uint32_t y, uint32_t seed);

// Unpacked samples of an image: channels values per pixel, row by row from the
// top, each value in 0 .. 2^bits - 1 of the depth it was made for.
struct Samples {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t channels = 1;
    std::vector<uint16_t> values;

    uint16_t at(uint32_t x, uint32_t y, uint16_t c) const
    {
        return values[(static_cast<size_t>(y) * width + x) * channels + c];
    }
    uint16_t& at(uint32_t x, uint32_t y, uint16_t c)
    {
        return values[(static_cast<size_t>(y) * width + x) * channels + c];
    }
};

// Gradients mixed with hash noise, one different mix per channel; values use
// the full range of the given bit depth (1 to 16).
Samples make_pattern(uint32_t width, uint32_t height, uint16_t channels, uint16_t bits, uint32_t seed = 1);

// One-bit page with text-like structure: lines of glyph-sized blobs with
// strokes, white margins and word gaps (1 = ink). Compresses like a scanned
// letter under Group 4.
Samples make_text_bilevel(uint32_t width, uint32_t height, uint32_t seed = 1);

// One-bit halftone-like noise (1 = ink about half the time): the worst case
// for Group 4, whose output then grows beyond the raw size.
Samples make_noise_bilevel(uint32_t width, uint32_t height, uint32_t seed = 1);

// An 8-bit alpha channel for the last channel of s that visits 0, 255 and
// many values in between, including alphas below the colour values.
void fill_alpha_channel(Samples& s, uint32_t seed = 7);

// Packs samples into TIFF's contiguous layout: rows padded to whole bytes,
// sub-byte samples most significant bit first, 16-bit samples in host order
// (as libtiff expects decoded data).
std::vector<uint8_t> pack_samples(const Samples& s, uint16_t bits);

// The inverse of pack_samples.
Samples unpack_samples(const std::vector<uint8_t>& bytes, uint32_t width, uint32_t height, uint16_t channels,
                       uint16_t bits);

// Byte length of one packed row.
size_t packed_row_bytes(uint32_t width, uint16_t channels, uint16_t bits);

}  // namespace vrxtest
