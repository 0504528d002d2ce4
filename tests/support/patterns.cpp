/*
 * Builds test images as unpacked 16-bit samples and converts them to and from packed TIFF rows.
 * The variation comes from pattern_hash, which depends on nothing but position and seed, so equal
 * arguments give equal images on each run. The generators return a new Samples, while
 * fill_alpha_channel overwrites one channel of an existing one. Packing and unpacking both take
 * their row stride from packed_row_bytes, so they agree on where each row starts.
 */
#include "patterns.h"

#include <cstring>
#include <stdexcept>

namespace vrxtest {

uint32_t pattern_hash(uint32_t x, uint32_t y, uint32_t seed)
{
    // The offset on y keeps position 0, 0 with seed 0 from hashing to 0, since the shifts and
    // multiplications below map 0 to itself. Unsigned overflow wraps by definition, so the result
    // is the same on every platform.
    uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

Samples make_pattern(uint32_t width, uint32_t height, uint16_t channels, uint16_t bits, uint32_t seed)
{
    if (bits < 1 || bits > 16)
        throw std::invalid_argument("make_pattern: bits must be 1..16");
    Samples s;
    s.width = width;
    s.height = height;
    s.channels = channels;
    s.values.resize(static_cast<size_t>(width) * height * channels);
    const uint32_t max = (1u << bits) - 1;
    // The last column and row reach exactly 1.0 in the gradients; an image one pixel wide or high
    // divides by 1 instead of 0.
    const double wx = width > 1 ? width - 1 : 1;
    const double hy = height > 1 ? height - 1 : 1;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            for (uint16_t c = 0; c < channels; ++c) {
                // Each channel leans on a different gradient direction, plus a
                // quarter of noise so neighbouring pixels always differ.
                double g;
                // A fifth channel repeats the gradient of the first, but seed + c still gives it
                // different noise.
                switch (c % 4) {
                case 0: g = x / wx; break;
                case 1: g = y / hy; break;
                case 2: g = 1.0 - (x / wx + y / hy) / 2; break;
                default: g = (x / wx) * (1.0 - y / hy); break;
                }
                const double noise = (pattern_hash(x, y, seed + c) & 0xFFFF) / 65535.0;
                // Both parts lie in 0 to 1 and the weights add up to 1, so v does too. At 8 bits,
                // g = 1 with noise 0 gives 0.75 * 255 + 0.5 = 191.75, stored as 191.
                double v = 0.75 * g + 0.25 * noise;
                uint32_t q = static_cast<uint32_t>(v * max + 0.5);
                // One-bit images use blocks of 3 x 2 pixels instead of the gradient. About a
                // quarter of the blocks hash to 0, and the exclusive or makes the left half mostly
                // 1 and the right half mostly 0, so a mirrored or inverted image still shows.
                if (bits == 1)
                    q = ((pattern_hash(x / 3, y / 2, seed + c) & 3) == 0) ^ (x * 2 < width) ? 1 : 0;
                s.at(x, y, c) = static_cast<uint16_t>(q > max ? max : q);
            }
        }
    }
    return s;
}

Samples make_text_bilevel(uint32_t width, uint32_t height, uint32_t seed)
{
    Samples s;
    s.width = width;
    s.height = height;
    s.channels = 1;
    s.values.assign(static_cast<size_t>(width) * height, 0);
    // Text lines of 12-pixel glyph cells with 20-pixel line pitch (at a
    // smaller scale for tiny images), margins of about 1/12 of the page.
    const uint32_t cell = width >= 600 ? 24 : 6;
    const uint32_t pitch = cell * 2;
    const uint32_t mx = width / 12, my = height / 12;
    // Adding the margin to y avoids an unsigned subtraction. A height of 600 gives rows 50 to 549;
    // under 12 pixels the margin is 0.
    for (uint32_t y = my; y + my < height; ++y) {
        const uint32_t line = (y - my) / pitch;
        const uint32_t in_line = (y - my) % pitch;
        if (in_line >= cell)
            continue;  // leading between lines
        for (uint32_t x = mx; x + mx < width; ++x) {
            const uint32_t glyph = (x - mx) / cell;
            const uint32_t gx = (x - mx) % cell, gy = in_line;
            // All pixels of a cell share this hash, so they agree on the glyph's strokes. The
            // lowest three bits decide on a gap, about one cell in eight, and bits 3 to 8 each
            // switch one stroke on.
            const uint32_t h = pattern_hash(glyph, line, seed);
            if ((h & 7) == 0)
                continue;  // word gap
            // A glyph is a few strokes chosen by its hash: verticals,
            // horizontals and a diagonal, inside a cell with one empty column.
            if (gx == cell - 1 || gx == 0)
                continue;
            // Gives 5 pixels in a cell of 24 and 2 in a cell of 6.
            const uint32_t stroke = cell / 6 + 1;
            bool ink = false;
            // Column 0 stays empty, so a stroke of 5 covers columns 1 to 5, and its counterpart on
            // the right covers 18 to 22.
            if ((h >> 3) & 1) ink |= gx < 1 + stroke;
            if ((h >> 4) & 1) ink |= gx >= cell - 1 - stroke;
            if ((h >> 5) & 1) ink |= gy < stroke;
            if ((h >> 6) & 1) ink |= gy >= cell - stroke;
            // In a cell of 24 the middle bar covers rows 10 to 14; the rounded-up half keeps its
            // full thickness when the stroke is odd.
            if ((h >> 7) & 1) ink |= gy >= cell / 2 - stroke / 2 && gy < cell / 2 + (stroke + 1) / 2;
            // The larger coordinate comes first because an unsigned difference would wrap below
            // zero.
            if ((h >> 8) & 1) ink |= (gx > gy ? gx - gy : gy - gx) < stroke;
            s.values[static_cast<size_t>(y) * width + x] = ink ? 1 : 0;
        }
    }
    return s;
}

Samples make_noise_bilevel(uint32_t width, uint32_t height, uint32_t seed)
{
    Samples s;
    s.width = width;
    s.height = height;
    s.channels = 1;
    s.values.resize(static_cast<size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            s.values[static_cast<size_t>(y) * width + x] = (pattern_hash(x, y, seed) >> 7) & 1;
    return s;
}

void fill_alpha_channel(Samples& s, uint32_t seed)
{
    const uint16_t c = s.channels - 1;
    for (uint32_t y = 0; y < s.height; ++y) {
        for (uint32_t x = 0; x < s.width; ++x) {
            const uint32_t h = pattern_hash(x, y, seed);
            uint16_t a;
            // About a quarter of the pixels become fully transparent and a quarter opaque; the
            // rest take a byte from bits that play no part in this choice.
            switch (h & 3) {
            case 0: a = 0; break;
            case 1: a = 255; break;
            default: a = static_cast<uint16_t>((h >> 8) & 0xFF); break;
            }
            s.at(x, y, c) = a;
        }
    }
}

size_t packed_row_bytes(uint32_t width, uint16_t channels, uint16_t bits)
{
    // Ten one-bit pixels need 2 bytes. Widening before the multiplication keeps large widths from
    // overflowing 32 bits.
    return (static_cast<size_t>(width) * channels * bits + 7) / 8;
}

std::vector<uint8_t> pack_samples(const Samples& s, uint16_t bits)
{
    const size_t row = packed_row_bytes(s.width, s.channels, bits);
    // The sub-byte branch only sets bits, so it needs a zeroed buffer; this also leaves the
    // padding at the end of a row zero.
    std::vector<uint8_t> out(row * s.height, 0);
    const size_t per_row = static_cast<size_t>(s.width) * s.channels;
    for (uint32_t y = 0; y < s.height; ++y) {
        uint8_t* dst = out.data() + row * y;
        const uint16_t* src = s.values.data() + per_row * y;
        if (bits == 8) {
            for (size_t i = 0; i < per_row; ++i)
                dst[i] = static_cast<uint8_t>(src[i]);
        } else if (bits == 16) {
            std::memcpy(dst, src, per_row * 2);
        } else if (bits >= 1 && bits < 16) {
            // High bit first, a sample crossing bytes as it comes.
            for (size_t i = 0; i < per_row; ++i)
                for (uint16_t b = 0; b < bits; ++b)
                    if (src[i] & (1u << (bits - 1 - b))) {
                        // At 12 bits, the top bit of sample 1 is bit 12 of the row: byte 1, mask
                        // 0x08.
                        const size_t bit = i * bits + b;
                        dst[bit / 8] |= static_cast<uint8_t>(0x80u >> (bit % 8));
                    }
        } else {
            throw std::invalid_argument("pack_samples: bits must be 1 to 16");
        }
    }
    return out;
}

Samples unpack_samples(const std::vector<uint8_t>& bytes, uint32_t width, uint32_t height, uint16_t channels,
                       uint16_t bits)
{
    Samples s;
    s.width = width;
    s.height = height;
    s.channels = channels;
    const size_t row = packed_row_bytes(width, channels, bits);
    // Checked before any row is read; bytes beyond the last row are ignored.
    if (bytes.size() < row * height)
        throw std::invalid_argument("unpack_samples: too few bytes");
    const size_t per_row = static_cast<size_t>(width) * channels;
    s.values.resize(per_row * height);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* src = bytes.data() + row * y;
        uint16_t* dst = s.values.data() + per_row * y;
        if (bits == 8) {
            for (size_t i = 0; i < per_row; ++i)
                dst[i] = src[i];
        } else if (bits == 16) {
            std::memcpy(dst, src, per_row * 2);
        } else {
            for (size_t i = 0; i < per_row; ++i) {
                unsigned v = 0;
                // Collects the bits highest first: at 4 bits, sample 1 of a row starting with 0x3A
                // becomes binary 1010, which is 10.
                for (uint16_t b = 0; b < bits; ++b) {
                    const size_t bit = i * bits + b;
                    v = (v << 1) | ((src[bit / 8] >> (7 - bit % 8)) & 1u);
                }
                dst[i] = static_cast<uint16_t>(v);
            }
        }
    }
    return s;
}

}  // namespace vrxtest
