/*
 * Rearranges and rescales decoded pixel data, mostly inside the caller's own buffer, and returns
 * the byte count of the result. Conversions that shrink a pixel run from the front, because the
 * write position never overtakes the read position. The widening to 16 bits runs from the last row
 * back, so its buffer must already have room for the larger result. Nothing is kept between calls.
 */
#include "samples.h"

#include <cstring>
#include <vector>

uint64_t vrx_sample_planar_separate_to_contig(uint8_t* out, const uint8_t* planar, uint64_t bytes, uint16_t planes)
{
    // Bytes beyond a whole multiple of `planes` are left out: 10 bytes in 3 planes give a stride
    // of 3 and a result of 9. `planes` must not be zero, and the two buffers must not overlap.
    const uint64_t stride = bytes / planes;
    for (uint64_t k = 0; k < stride; ++k)
        for (uint16_t m = 0; m < planes; ++m)
            out[k * planes + m] = planar[k + m * stride];
    return stride * planes;
}

namespace {

// Replaces each pixel's colours and alpha by `colours` composited values.
template <typename Composite>
uint64_t fold_alpha(uint8_t* data, uint64_t pixels, uint16_t colours, Composite composite)
{
    // `colours` may be at most 4, the size of `converted` below.
    const uint16_t in_width = colours + 1;
    for (uint64_t k = 0; k < pixels; ++k) {
        // Each pixel is read whole before its shorter result is written.
        const uint8_t* in = data + k * in_width;
        const unsigned alpha = in[colours];
        uint8_t converted[4] = {0, 0, 0, 0};
        for (uint16_t c = 0; c < colours; ++c)
            converted[c] = static_cast<uint8_t>(composite(in[c], alpha));
        std::memcpy(data + k * colours, converted, colours);
    }
    return pixels * colours;
}

}  // namespace

uint64_t vrx_sample_rgba_to_rgb(uint8_t* data, uint64_t pixels, uint16_t colours, bool white_is_zero)
{
    return fold_alpha(data, pixels, colours, [white_is_zero](unsigned value, unsigned alpha) {
        // Adding 127 rounds to nearest. Value 100 at alpha 128 gives 12927 / 255 = 50, and on
        // white 50 + 255 - 128 = 177. `covered` never exceeds alpha, so the sum stays within 255.
        unsigned covered = (value * alpha + 127) / 255;
        return white_is_zero ? covered : covered + 255 - alpha;
    });
}

uint64_t vrx_sample_rgbaa_to_rgb(uint8_t* data, uint64_t pixels, uint16_t colours, bool white_is_zero)
{
    return fold_alpha(data, pixels, colours, [white_is_zero](unsigned value, unsigned alpha) {
        // A colour larger than its alpha would pass 255, so the result is capped: 200 at alpha 100
        // gives 355, stored as 255.
        unsigned result = white_is_zero ? value : value + 255 - alpha;
        return result > 255 ? 255u : result;
    });
}

uint64_t vrx_sample_abgr_to_rgb(uint8_t* data, uint64_t pixels)
{
    for (uint64_t k = 0; k < pixels; ++k) {
        // Shifting the copied word, rather than indexing bytes, gives the same colours on machines
        // of either byte order. The top byte, alpha, is dropped.
        uint32_t word;
        std::memcpy(&word, data + 4 * k, 4);
        data[3 * k] = static_cast<uint8_t>(word & 0xFF);
        data[3 * k + 1] = static_cast<uint8_t>((word >> 8) & 0xFF);
        data[3 * k + 2] = static_cast<uint8_t>((word >> 16) & 0xFF);
    }
    return pixels * 3;
}

uint64_t vrx_sample_lab_signed_to_unsigned(uint8_t* data, uint64_t pixels)
{
    for (uint64_t k = 0; k < pixels; ++k) {
        // Flipping the top bit adds 128: -128 becomes 0, 0 becomes 128 and 127 becomes 255.
        data[3 * k + 1] ^= 0x80;
        data[3 * k + 2] ^= 0x80;
    }
    return pixels * 3;
}

uint64_t vrx_sample_drop_extra(uint8_t* data, uint64_t pixels, uint16_t kept, uint16_t samples)
{
    // Needs `kept` <= `samples`, or writes would overtake reads.
    for (uint64_t p = 0; p < pixels; ++p)
        for (uint16_t c = 0; c < kept; ++c)
            data[p * kept + c] = data[p * samples + c];
    return pixels * kept;
}

uint16_t vrx_sample_scale_to_16_bits(uint32_t value, uint16_t bits)
{
    // Rounded to nearest; 65535 and 2^bits - 1 are odd, so there are no ties.
    const uint64_t top = (uint64_t(1) << bits) - 1;
    // Doubling both sides lets half the divisor be added in whole numbers. For 12 bits, 2048 gives
    // 268435455 / 8190 = 32776.
    return static_cast<uint16_t>((uint64_t(value) * 65535u * 2 + top) / (2 * top));
}

uint64_t vrx_sample_to_16_bits(uint8_t* data, uint64_t rows, uint64_t row_samples, uint16_t bits)
{
    const uint64_t out_row = row_samples * 2;
    if (bits == 16) {
        const uint16_t probe = 1;
        uint8_t low_first = 0;
        std::memcpy(&low_first, &probe, 1);
        if (low_first != 0)
            for (uint64_t k = 0; k < rows * row_samples; ++k) {
                const uint8_t low = data[2 * k];
                data[2 * k] = data[2 * k + 1];
                data[2 * k + 1] = low;
            }
        return rows * out_row;
    }
    // Each row grows: the rows are done from the last, each from a copy of
    // itself, so that no row is overwritten before it is read.
    const uint64_t in_row = (row_samples * bits + 7) / 8;
    const uint32_t top = (1u << bits) - 1;
    // One entry per possible value, at most 32768, so the division is not repeated for each
    // sample.
    std::vector<uint16_t> scaled(size_t(top) + 1);
    for (uint32_t v = 0; v <= top; ++v)
        scaled[v] = vrx_sample_scale_to_16_bits(v, bits);
    // The two spare bytes keep the three-byte read below inside the buffer at the row's last
    // samples.
    std::vector<uint8_t> row(static_cast<size_t>(in_row) + 2, 0);
    for (uint64_t r = rows; r-- > 0;) {
        std::memcpy(row.data(), data + r * in_row, static_cast<size_t>(in_row));
        uint8_t* out = data + r * out_row;
        uint64_t bit = 0;
        for (uint64_t k = 0; k < row_samples; ++k, bit += bits) {
            // A sample of up to 15 bits spans at most three bytes.
            const uint8_t* p = row.data() + bit / 8;
            const uint32_t word = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
            // For the second 12-bit sample, `bit` is 12: reading starts at byte 1 and the shift is
            // 24 - 12 - 4 = 8, leaving that byte's low four bits and the whole next byte.
            const uint16_t v = scaled[(word >> (24 - bits - bit % 8)) & top];
            out[2 * k] = static_cast<uint8_t>(v >> 8);
            out[2 * k + 1] = static_cast<uint8_t>(v & 0xFF);
        }
    }
    return rows * out_row;
}

uint64_t vrx_sample_keep_16_bits(uint8_t* data, uint64_t pixels, uint16_t first, uint16_t count, uint16_t samples)
{
    // Every sample moves towards the front, never past one not yet read.
    for (uint64_t p = 0; p < pixels; ++p)
        std::memmove(data + 2 * p * count, data + 2 * (p * samples + first), size_t(2) * count);
    return pixels * count * 2;
}
