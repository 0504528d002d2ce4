// The colour decisions of a page: its colour space, the sample conversions
// its data needs, its palette, and its calibration.
#include "decisions.h"

#include <algorithm>
#include <cmath>

#include "directory.h"

namespace {

// The default chromaticities: D65 white and the ITU-R BT.709 primaries.
constexpr float kD65[2] = {0.3127f, 0.3290f};
constexpr float kBT709[6] = {0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f};

bool usable_white(const float* w) { return std::isfinite(w[0]) && std::isfinite(w[1]) && w[1] > 0; }

// Primaries are usable when every y is positive and they span a triangle
// (the CalRGB matrix divides by both).
bool usable_primaries(const float* p, const float* w)
{
    for (int k = 0; k < 6; ++k)
        if (!std::isfinite(p[k]))
            return false;
    if (p[1] <= 0 || p[3] <= 0 || p[5] <= 0)
        return false;
    double d = w[1] * (p[1] * (p[2] - p[4]) - p[3] * (p[0] - p[4]) + p[5] * (p[0] - p[2]));
    return std::fabs(d) > 1e-9;
}

// Coefficients and reference values libtiff's YCbCr conversion can work
// with: finite, a non-zero green coefficient, reference values within the
// range its tables take and no empty range.
bool usable_ycbcr_fields(TIFF* input)
{
    float* luma = nullptr;
    float* reference = nullptr;
    if (TIFFGetFieldDefaulted(input, TIFFTAG_YCBCRCOEFFICIENTS, &luma) != 1 ||
        TIFFGetFieldDefaulted(input, TIFFTAG_REFERENCEBLACKWHITE, &reference) != 1 || luma == nullptr ||
        reference == nullptr)
        return false;
    for (int k = 0; k < 3; ++k)
        if (!std::isfinite(luma[k]))
            return false;
    if (luma[1] == 0)
        return false;
    constexpr float limit = float(0x7FFFFFFF) / 128.0f;
    for (int k = 0; k < 6; ++k)
        if (!std::isfinite(reference[k]) || !(reference[k] > -limit && reference[k] < limit))
            return false;
    return reference[1] != reference[0] && reference[3] != reference[2] && reference[5] != reference[4];
}

// The conversion a page's one extra sample asks for: none of stated meaning
// is dropped, associated alpha stays associated, and anything else is taken
// for unassociated alpha (with a warning when the value is not one TIFF
// defines): "<kind> image <name> has <samples> samples per pixel, assuming
// <assumed>".
uint32_t one_extra_sample_ops(uint16_t extra, const char* kind, const char* name, unsigned samples,
                              const char* assumed)
{
    if (extra == EXTRASAMPLE_UNSPECIFIED)
        return SAMPLES_DROP_EXTRA;
    if (extra == EXTRASAMPLE_ASSOCALPHA)
        return SAMPLES_ASSOC_ALPHA;
    if (extra != EXTRASAMPLE_UNASSALPHA)
        vrx_warning("%s image %s has %u samples per pixel, assuming %s", kind, name, samples, assumed);
    return SAMPLES_UNASSOC_ALPHA;
}

// The conversions that also work on samples of 16 bits: an extra sample
// dropped, and alpha when it goes into the soft mask.
bool wide_extra_ok(uint32_t ops, bool soft_mask)
{
    if (ops & (SAMPLES_LAB_UNSIGN | SAMPLES_YCBCR_DECODE))
        return false;
    return soft_mask || (ops & (SAMPLES_UNASSOC_ALPHA | SAMPLES_ASSOC_ALPHA)) == 0;
}

}  // namespace

// Colour-space decision by photometric interpretation; false on refusal.
bool vrx_decide_color_space(vrx_state& state, TIFF* input)
{
    const char* name = vrx_page_name(state);
    const uint16_t samples = state.samples_per_pixel, bits = state.bits_per_sample;
    uint16_t indexed = 0;
    const bool indexed_tag = vrx_tag_u16(input, TIFFTAG_INDEXED, indexed) && indexed == 1;
    uint16_t extra_count = 0;
    const uint16_t* extra = nullptr;
    const bool one_extra = TIFFGetField(input, TIFFTAG_EXTRASAMPLES, &extra_count, &extra) == 1 &&
                           extra_count == 1 && extra != nullptr;
    // An extra sample of no stated meaning is no alpha: it is dropped.
    const bool one_unspecified = one_extra && extra[0] == EXTRASAMPLE_UNSPECIFIED;
    bool palette = false;
    bool cmyk_palette = false;

    switch (state.input_photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        state.color_space = bits == 1 ? COLOR_BILEVEL : COLOR_GRAY;
        if (state.input_photometric == PHOTOMETRIC_MINISWHITE)
            state.invert ^= 1;
        if (samples == 2 && (bits == 8 || bits == 16) && one_extra) {
            // Gray with alpha: the alpha is folded onto white.
            state.sample_ops = one_extra_sample_ops(extra[0], "Gray", name, samples, "gray with alpha");
        } else if (samples != 1) {
            vrx_unsupported(state, "gray image ", " with ", "%u samples per pixel", unsigned(samples));
            return false;
        }
        break;
    case PHOTOMETRIC_RGB:
        if (samples == 3) {
            state.color_space = COLOR_RGB;
        } else if (indexed_tag) {
            palette = true;
        } else if (samples == 4 && one_extra) {
            state.color_space = COLOR_RGB;
            state.sample_ops = one_extra_sample_ops(extra[0], "RGB", name, samples, "RGBA");
        } else if (samples == 4) {
            state.color_space = COLOR_CMYK;
            state.invert ^= 1;
            vrx_warning("RGB image %s has 4 samples per pixel, assuming inverse CMYK", name);
        } else {
            vrx_unsupported(state, "RGB image ", " with ", "%u samples per pixel", unsigned(samples));
            return false;
        }
        break;
    case PHOTOMETRIC_PALETTE:
        palette = true;
        break;
    case PHOTOMETRIC_SEPARATED: {
        uint16_t inkset = 0;
        if (indexed_tag) {
            if (samples != 1) {
                vrx_unsupported(state, "palettized CMYK image ", " with ", "not one sample per pixel");
                return false;
            }
            palette = cmyk_palette = true;
        } else if (vrx_tag_u16(input, TIFFTAG_INKSET, inkset) && inkset != INKSET_CMYK) {
            vrx_unsupported(state, "", " because ", "its inkset is not CMYK");
            return false;
        } else if (samples == 4) {
            state.color_space = COLOR_CMYK;
        } else {
            vrx_unsupported(state, "", " because it has ", "%u samples per pixel", unsigned(samples));
            return false;
        }
        break;
    }
    case PHOTOMETRIC_YCBCR:
        if (samples == 1) {
            state.input_photometric = PHOTOMETRIC_MINISBLACK;
            state.color_space = COLOR_GRAY;
        } else {
            state.color_space = COLOR_RGB;
            state.sample_ops = SAMPLES_YCBCR_DECODE;
            if (state.input_compression != COMPRESSION_JPEG && !usable_ycbcr_fields(input)) {
                vrx_unsupported(state, "", ": ", "its YCbCr coefficients or reference black and white are not usable");
                return false;
            }
        }
        break;
    case PHOTOMETRIC_CIELAB:
        state.color_space = COLOR_LAB;
        state.sample_ops = SAMPLES_LAB_UNSIGN;
        state.lab_a_min = -127; state.lab_a_max = 127; state.lab_b_min = -127; state.lab_b_max = 127;
        break;
    case PHOTOMETRIC_ICCLAB:
        // a* and b* are stored unsigned with 128 as zero.
        state.color_space = COLOR_LAB;
        state.lab_a_min = -128; state.lab_a_max = 127; state.lab_b_min = -128; state.lab_b_max = 127;
        break;
    case PHOTOMETRIC_ITULAB:
        // a* and b* are stored unsigned, spread over their ranges.
        state.color_space = COLOR_LAB;
        state.lab_a_min = -85; state.lab_a_max = 85; state.lab_b_min = -75; state.lab_b_max = 124;
        break;
    case PHOTOMETRIC_LOGL:
    case PHOTOMETRIC_LOGLUV:
        vrx_unsupported(state, "", " with ", "photometric interpretation LogL/LogLuv");
        return false;
    default:
        vrx_unsupported(state, "", " with ", "photometric interpretation %u", unsigned(state.input_photometric));
        return false;
    }

    if (palette) {
        // An indexed colour space has at most 256 entries.
        if (bits > 8) {
            vrx_unsupported(state, "palettized image ", " with ", "%u bits per sample", unsigned(state.decoded_bits));
            return false;
        }
        if (samples == 2 && one_unspecified) {
            state.sample_ops = SAMPLES_DROP_EXTRA;
        } else if (samples != 1) {
            vrx_unsupported(state, "palettized image ", " with ", "not one sample per pixel");
            return false;
        }
        const uint32_t entries = 1u << bits;
        uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (TIFFGetField(input, TIFFTAG_COLORMAP, &red, &green, &blue) != 1 || red == nullptr) {
            vrx_fail_because(state, VRX_PROBLEM_DAMAGED, "it has a palette but no colour map", "",
                             "Palettized image %s has no color map", name);
            return false;
        }
        // Maps whose values all fit in 8 bits were written as 8-bit maps.
        bool eight_bit = true;
        for (uint32_t j = 0; j < entries && eight_bit; ++j)
            eight_bit = red[j] < 256 && green[j] < 256 && blue[j] < 256;
        auto component = [eight_bit](uint16_t v) { return static_cast<uint8_t>(eight_bit ? v : v >> 8); };
        const uint32_t width = cmyk_palette ? 4 : 3;
        state.palette.assign(size_t(entries) * width, 0);
        for (uint32_t j = 0; j < entries; ++j) {
            uint8_t* p = &state.palette[size_t(j) * width];
            p[0] = component(red[j]);
            p[1] = component(green[j]);
            p[2] = component(blue[j]);
            // libtiff's colour map carries three components; a CMYK
            // palette gets no black.
            if (cmyk_palette)
                p[3] = 0;
        }
        state.palette_size = static_cast<uint16_t>(state.palette.size());
        state.color_space = (cmyk_palette ? COLOR_CMYK : COLOR_RGB) | COLOR_INDEXED;
    }

    const bool soft_mask = state.page_list[state.current_page].soft_mask;
    // The byte-wise conversions work on 8-bit samples only; Lab samples
    // wider than 8 bits have no exact PDF range.
    if (((state.sample_ops & (SAMPLES_UNASSOC_ALPHA | SAMPLES_ASSOC_ALPHA | SAMPLES_DROP_EXTRA |
                              SAMPLES_LAB_UNSIGN | SAMPLES_YCBCR_DECODE)) ||
         (state.color_space & COLOR_LAB)) &&
        bits != 8 && !(bits == 16 && (state.color_space & COLOR_LAB) == 0 && wide_extra_ok(state.sample_ops, soft_mask))) {
        vrx_unsupported(state, "", " with ", "photometric interpretation %u and %u bits per sample",
                        unsigned(state.input_photometric), unsigned(state.decoded_bits));
        return false;
    }
    if (bits == 16)
        state.sample_ops |= SAMPLES_SIXTEEN_BITS;
    state.soft_mask = soft_mask && (state.sample_ops & (SAMPLES_UNASSOC_ALPHA | SAMPLES_ASSOC_ALPHA)) != 0;
    if ((state.color_space & COLOR_LAB) && samples != 3) {
        vrx_unsupported(state, "", " because it has ", "%u samples per pixel", unsigned(samples));
        return false;
    }
    return true;
}

// White point, primaries and ICC profile, read afresh for every page.
void vrx_decide_calibration(vrx_state& state, TIFF* input)
{
    float* white = nullptr;
    float* primaries = nullptr;
    bool has_white = TIFFGetField(input, TIFFTAG_WHITEPOINT, &white) == 1 && white != nullptr && usable_white(white);
    state.white_x = has_white ? white[0] : kD65[0];
    state.white_y = has_white ? white[1] : kD65[1];
    const float w[2] = {state.white_x, state.white_y};
    bool has_primaries = TIFFGetField(input, TIFFTAG_PRIMARYCHROMATICITIES, &primaries) == 1 &&
                         primaries != nullptr && usable_primaries(primaries, w);
    std::copy(has_primaries ? primaries : kBT709, (has_primaries ? primaries : kBT709) + 6, state.primaries);

    if (has_white && (state.color_space & COLOR_GRAY))
        state.color_space |= COLOR_CALIBRATED_GRAY;
    if ((has_white || has_primaries) && (state.color_space & COLOR_RGB))
        state.color_space |= COLOR_CALIBRATED_RGB;
    if (state.color_space & COLOR_LAB) {
        state.white_x = has_white ? white[0] : 0.3457f;
        state.white_y = has_white ? white[1] : 0.3585f;
    }
}
