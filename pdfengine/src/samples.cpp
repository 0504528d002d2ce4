#include "samples.h"

#include <cstring>

uint64_t vrx_sample_planar_separate_to_contig(uint8_t* out, const uint8_t* planar, uint64_t bytes, uint16_t planes)
{
    const uint64_t stride = bytes / planes;
    for (uint64_t k = 0; k < stride; ++k)
        for (uint16_t m = 0; m < planes; ++m)
            out[k * planes + m] = planar[k + m * stride];
    return stride * planes;
}

uint64_t vrx_sample_rgba_to_rgb(uint8_t* data, uint64_t pixels, uint16_t colours, bool white_is_zero)
{
    const uint16_t in_width = colours + 1;
    for (uint64_t k = 0; k < pixels; ++k) {
        const uint8_t* in = data + k * in_width;
        uint8_t* out = data + k * colours;
        const unsigned alpha = in[colours];
        uint8_t converted[4];
        for (uint16_t c = 0; c < colours; ++c) {
            unsigned covered = (in[c] * alpha + 127) / 255;
            converted[c] = static_cast<uint8_t>(white_is_zero ? covered : covered + 255 - alpha);
        }
        std::memcpy(out, converted, colours);
    }
    return pixels * colours;
}

uint64_t vrx_sample_rgbaa_to_rgb(uint8_t* data, uint64_t pixels, uint16_t colours, bool white_is_zero)
{
    const uint16_t in_width = colours + 1;
    for (uint64_t k = 0; k < pixels; ++k) {
        const uint8_t* in = data + k * in_width;
        uint8_t* out = data + k * colours;
        const unsigned alpha = in[colours];
        uint8_t converted[4];
        for (uint16_t c = 0; c < colours; ++c) {
            unsigned value = white_is_zero ? in[c] : in[c] + 255 - alpha;
            converted[c] = static_cast<uint8_t>(value > 255 ? 255 : value);
        }
        std::memcpy(out, converted, colours);
    }
    return pixels * colours;
}

uint64_t vrx_sample_abgr_to_rgb(uint8_t* data, uint64_t pixels)
{
    for (uint64_t k = 0; k < pixels; ++k) {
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
        data[3 * k + 1] ^= 0x80;
        data[3 * k + 2] ^= 0x80;
    }
    return pixels * 3;
}
