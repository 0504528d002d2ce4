#include "analysis.h"

#include <algorithm>
#include <cmath>

#include "geometry.h"
#include "numbering.h"
#include "strips.h"

namespace {


// Objects a page needs besides its standard five; decided in one place so
// that the object count, the page tree and the objects written agree.
struct page_extras {
    bool palette = false;
    uint16_t transfer_count = 0;
    const uint16_t* transfer_tables[3] = {nullptr, nullptr, nullptr};
    bool icc = false;
    uint32_t icc_size = 0;
    const uint8_t* icc_profile = nullptr;

    uint32_t objects() const
    {
        return (palette ? 1u : 0u) + (icc ? 1u : 0u) + (transfer_count == 1 ? 2u : transfer_count == 3 ? 4u : 0u);
    }
};

bool tag_u16(TIFF* tif, uint32_t tag, uint16_t& value) { return TIFFGetField(tif, tag, &value) == 1; }

// A page is indexed when its samples are palette indices.
bool is_indexed(TIFF* tif)
{
    uint16_t photometric = 0, indexed = 0, samples = 1;
    if (!tag_u16(tif, TIFFTAG_PHOTOMETRIC, photometric))
        return false;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    bool indexed_tag = tag_u16(tif, TIFFTAG_INDEXED, indexed) && indexed == 1;
    return photometric == PHOTOMETRIC_PALETTE || (photometric == PHOTOMETRIC_RGB && samples != 3 && indexed_tag) ||
           (photometric == PHOTOMETRIC_SEPARATED && indexed_tag);
}

page_extras read_extras(TIFF* tif)
{
    page_extras extras;
    extras.palette = is_indexed(tif);

    uint16_t bits = 0;
    const uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    // libtiff's tables hold 2^BitsPerSample entries; without a real bit
    // depth there is no table of known length to write.
    if (tag_u16(tif, TIFFTAG_BITSPERSAMPLE, bits) && bits >= 1 && bits <= 8 &&
        TIFFGetField(tif, TIFFTAG_TRANSFERFUNCTION, &r, &g, &b) == 1 && r != nullptr) {
        uint16_t samples = 1, extra_count = 0;
        const uint16_t* extra = nullptr;
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
        bool three = samples - extra_count > 1 && g != nullptr && b != nullptr;
        extras.transfer_count = three ? 3 : 1;
        extras.transfer_tables[0] = r;
        extras.transfer_tables[1] = three ? g : nullptr;
        extras.transfer_tables[2] = three ? b : nullptr;
    }

    uint32_t icc_size = 0;
    const void* icc = nullptr;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &icc_size, &icc) == 1 && icc != nullptr && icc_size > 0) {
        extras.icc = true;
        extras.icc_size = icc_size;
        extras.icc_profile = static_cast<const uint8_t*>(icc);
    }
    return extras;
}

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

// Makes directory `index` the current one. Pages mostly come in file
// order, so stepping to the next directory avoids walking the chain from the
// first one each time.
bool select_directory(TIFF* input, uint16_t index)
{
    const tdir_t current = TIFFCurrentDirectory(input);
    if (current == index)
        return true;
    if (current != static_cast<tdir_t>(-1) && current + 1 == index && TIFFReadDirectory(input) &&
        TIFFCurrentDirectory(input) == index)
        return true;
    return TIFFSetDirectory(input, index) == 1;
}

bool multiply(uint64_t a, uint64_t b, uint64_t& out) { return !__builtin_mul_overflow(a, b, &out); }

void fail_too_large(vrx_state& state)
{
    vrx_error(state, "No support for %s: its image data is too large for this converter", vrx_page_name(state));
}

}  // namespace

int vrx_cmp_vrx_page(const vrx_page_entry& a, const vrx_page_entry& b)
{
    if (a.page_number < b.page_number) return -1;
    return a.page_number > b.page_number ? 1 : 0;
}

void vrx_read_tiff_init(vrx_state& state, TIFF* input)
{
    tdir_t directories = TIFFNumberOfDirectories(input);
    if (directories > 65535) {
        vrx_error(state, "No support for %s with more than 65535 directories", TIFFFileName(input));
        return;
    }
    const uint16_t n = static_cast<uint16_t>(directories);
    state.page_list.assign(n, vrx_page_entry());
    state.tile_sets.assign(n, vrx_tile_set());

    // First pass: pick the pages and their sort keys.
    uint32_t untagged = 0;
    for (uint16_t i = 0; i < n; ++i) {
        if (!select_directory(input, i)) {
            vrx_name_directory(state, input, i);
            vrx_error(state, "Can't read the directory of %s", vrx_page_name(state));
            return;
        }
        uint16_t page = 0, total = 0;
        uint32_t subfile = 0;
        uint16_t osubfile = 0;
        bool is_page = true;
        uint32_t number = 0;
        if (TIFFGetField(input, TIFFTAG_PAGENUMBER, &page, &total) == 1) {
            number = (total != 0 && total < page) ? total : page;
        } else {
            if (TIFFGetField(input, TIFFTAG_SUBFILETYPE, &subfile) == 1)
                is_page = (subfile & FILETYPE_PAGE) != 0 || subfile == 0;
            else if (TIFFGetField(input, TIFFTAG_OSUBFILETYPE, &osubfile) == 1)
                is_page = osubfile == 0 || osubfile == OFILETYPE_IMAGE || osubfile == OFILETYPE_PAGE;
            if (!is_page)
                continue;
            number = untagged++;
        }
        vrx_page_entry& entry = state.page_list[state.page_count++];
        entry.directory = i;
        entry.page_number = number;
        entry.tile_count = TIFFIsTiled(input) ? TIFFNumberOfTiles(input) : 0;
    }
    // Equal keys keep their directory order, so the page order is fixed.
    std::stable_sort(state.page_list.begin(), state.page_list.begin() + state.page_count,
                     [](const vrx_page_entry& a, const vrx_page_entry& b) { return vrx_cmp_vrx_page(a, b) < 0; });

    // Second pass: count the objects of every page.
    uint64_t objects = state.object_count;
    for (uint16_t k = 0; k < state.page_count; ++k) {
        vrx_page_entry& entry = state.page_list[k];
        vrx_name_directory(state, input, entry.directory);
        if (!select_directory(input, entry.directory)) {
            vrx_error(state, "Can't read the directory of %s", vrx_page_name(state));
            return;
        }
        page_extras extras = read_extras(input);
        entry.extra_objects = extras.objects();
        if (extras.icc && state.pdf_minor_version <= 2)
            state.pdf_minor_version = 3;
        if (extras.transfer_count != 0 && state.pdf_minor_version <= 1)
            state.pdf_minor_version = 2;

        vrx_tile_set& set = state.tile_sets[k];
        set.tile_count = entry.tile_count;
        uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
        if (tag_u16(input, TIFFTAG_PLANARCONFIG, planar) && planar == PLANARCONFIG_SEPARATE) {
            TIFFGetFieldDefaulted(input, TIFFTAG_SAMPLESPERPIXEL, &samples);
            set.tile_count = samples != 0 ? set.tile_count / samples : 0;
        }
        objects += vrx_page_object_span(entry, set);
        if (set.tile_count != 0) {
            TIFFGetField(input, TIFFTAG_TILEWIDTH, &set.tile_width);
            TIFFGetField(input, TIFFTAG_TILELENGTH, &set.tile_length);
            uint64_t bytes = uint64_t(set.tile_count) * sizeof(vrx_box);
            if (bytes > (1ull << 31)) {
                vrx_error(state, "Can't allocate %llu bytes of memory for vrx_read_tiff_init, %s",
                          static_cast<unsigned long long>(bytes), vrx_page_name(state));
                return;
            }
            set.tiles.assign(set.tile_count, vrx_box());
        }
        // A PDF cross-reference section holds at most 8388607 objects.
        if (objects > 8388607) {
            vrx_error(state, "No support for %s: the PDF would need more than 8388607 objects", TIFFFileName(input));
            return;
        }
    }
    state.object_count = static_cast<uint32_t>(objects);
}

namespace {

// Colour-space decision by photometric interpretation; false on refusal.
bool decide_color_space(vrx_state& state, TIFF* input)
{
    const char* name = vrx_page_name(state);
    const uint16_t samples = state.samples_per_pixel, bits = state.bits_per_sample;
    uint16_t indexed = 0;
    const bool indexed_tag = tag_u16(input, TIFFTAG_INDEXED, indexed) && indexed == 1;
    uint16_t extra_count = 0;
    const uint16_t* extra = nullptr;
    const bool one_extra = TIFFGetField(input, TIFFTAG_EXTRASAMPLES, &extra_count, &extra) == 1 &&
                           extra_count == 1 && extra != nullptr;
    bool palette = false;
    bool cmyk_palette = false;

    switch (state.input_photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        state.color_space = bits == 1 ? COLOR_BILEVEL : COLOR_GRAY;
        if (state.input_photometric == PHOTOMETRIC_MINISWHITE)
            state.invert ^= 1;
        if (samples == 2 && bits == 8 && one_extra) {
            // Gray with alpha: the alpha is folded onto white.
            if (extra[0] == EXTRASAMPLE_ASSOCALPHA) {
                state.sample_ops = SAMPLES_ASSOC_ALPHA;
            } else {
                if (extra[0] != EXTRASAMPLE_UNASSALPHA)
                    vrx_warning("Gray image %s has 2 samples per pixel, assuming gray with alpha", name);
                state.sample_ops = SAMPLES_UNASSOC_ALPHA;
            }
        } else if (samples != 1) {
            vrx_error(state, "No support for gray image %s with %u samples per pixel", name, unsigned(samples));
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
            if (extra[0] == EXTRASAMPLE_ASSOCALPHA) {
                state.sample_ops = SAMPLES_ASSOC_ALPHA;
            } else {
                if (extra[0] != EXTRASAMPLE_UNASSALPHA)
                    vrx_warning("RGB image %s has 4 samples per pixel, assuming RGBA", name);
                state.sample_ops = SAMPLES_UNASSOC_ALPHA;
            }
        } else if (samples == 4) {
            state.color_space = COLOR_CMYK;
            state.invert ^= 1;
            vrx_warning("RGB image %s has 4 samples per pixel, assuming inverse CMYK", name);
        } else {
            vrx_error(state, "No support for RGB image %s with %u samples per pixel", name, unsigned(samples));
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
                vrx_error(state, "No support for palettized CMYK image %s with not one sample per pixel", name);
                return false;
            }
            palette = cmyk_palette = true;
        } else if (tag_u16(input, TIFFTAG_INKSET, inkset) && inkset != INKSET_CMYK) {
            vrx_error(state, "No support for %s because its inkset is not CMYK", name);
            return false;
        } else if (samples == 4) {
            state.color_space = COLOR_CMYK;
        } else {
            vrx_error(state, "No support for %s because it has %u samples per pixel", name, unsigned(samples));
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
        vrx_error(state, "No support for %s with photometric interpretation LogL/LogLuv", name);
        return false;
    default:
        vrx_error(state, "No support for %s with photometric interpretation %u", name,
                  unsigned(state.input_photometric));
        return false;
    }

    if (palette) {
        if (samples != 1) {
            vrx_error(state, "No support for palettized image %s with not one sample per pixel", name);
            return false;
        }
        const uint32_t entries = 1u << bits;
        uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (TIFFGetField(input, TIFFTAG_COLORMAP, &red, &green, &blue) != 1 || red == nullptr) {
            vrx_error(state, "Palettized image %s has no color map", name);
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

    // The byte-wise conversions work on 8-bit samples only.
    if ((state.sample_ops & (SAMPLES_UNASSOC_ALPHA | SAMPLES_ASSOC_ALPHA | SAMPLES_LAB_UNSIGN |
                             SAMPLES_YCBCR_DECODE)) && bits != 8) {
        vrx_error(state, "No support for %s with photometric interpretation %u and %u bits per sample", name,
                  unsigned(state.input_photometric), unsigned(bits));
        return false;
    }
    if ((state.color_space & COLOR_LAB) && samples != 3) {
        vrx_error(state, "No support for %s because it has %u samples per pixel", name, unsigned(samples));
        return false;
    }
    return true;
}

// Pass-through or re-encode, and the page's filter.
void decide_compression(vrx_state& state, TIFF* input, bool tiled)
{
    const bool single = tiled || TIFFNumberOfStrips(input) == 1;
    state.input_predictor = 1;
    if (state.input_compression == COMPRESSION_CCITTFAX4 && single) {
        uint32_t options = 0;
        TIFFGetField(input, TIFFTAG_GROUP4OPTIONS, &options);
        // PDF readers do not expect uncompressed-mode runs.
        if (!(options & GROUP4OPT_UNCOMPRESSED)) {
            state.transcode = DATA_PASS_THROUGH;
            state.page_filter = FILTER_CCITT_G4;
        }
    } else if ((state.input_compression == COMPRESSION_ADOBE_DEFLATE ||
                state.input_compression == COMPRESSION_DEFLATE) && single && state.sample_ops == 0 &&
               state.input_fill_order != FILLORDER_LSB2MSB) {
        // Stored Deflate bytes are usable when they need no sample
        // conversion and no predictor other than horizontal differencing,
        // which PDF's /Predictor 2 undoes.
        uint16_t predictor = PREDICTOR_NONE;
        TIFFGetField(input, TIFFTAG_PREDICTOR, &predictor);
        if (predictor == PREDICTOR_NONE || predictor == PREDICTOR_HORIZONTAL) {
            state.transcode = DATA_PASS_THROUGH;
            state.page_filter = FILTER_FLATE;
            state.input_predictor = predictor;
        }
    } else if (state.input_compression == COMPRESSION_JPEG &&
               !(state.sample_ops & (SAMPLES_UNASSOC_ALPHA | SAMPLES_ASSOC_ALPHA))) {
        state.transcode = DATA_PASS_THROUGH;
        state.page_filter = FILTER_DCT;
    }
    if (state.transcode == DATA_REENCODE)
        state.page_filter = state.default_compression;
}

// White point, primaries and ICC profile, read afresh for every page.
void decide_calibration(vrx_state& state, TIFF* input)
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

// Checks the tile layout against the image size.
bool check_tiles(vrx_state& state, TIFF*)
{
    vrx_tile_set& set = state.tile_sets[state.current_page];
    if (set.tile_count == 0)
        return true;
    uint64_t across = set.tile_width ? (uint64_t(state.image_width) + set.tile_width - 1) / set.tile_width : 0;
    uint64_t down = set.tile_length ? (uint64_t(state.image_length) + set.tile_length - 1) / set.tile_length : 0;
    if (set.tile_width == 0 || set.tile_length == 0 || across * down != set.tile_count ||
        set.tiles.size() != set.tile_count) {
        vrx_error(state, "No support for %s with an inconsistent tile layout", vrx_page_name(state));
        return false;
    }
    return true;
}

}  // namespace

void vrx_read_tiff_data(vrx_state& state, TIFF* input)
{
    const vrx_page_entry& entry = state.page_list[state.current_page];
    vrx_name_directory(state, input, entry.directory);
    const char* name = vrx_page_name(state);
    state.transcode = DATA_REENCODE;
    state.invert = 0;
    state.sample_ops = 0;
    state.color_space = 0;
    state.transfer_count = 0;
    state.icc_size = 0;
    state.icc_profile = nullptr;
    if (!select_directory(input, entry.directory)) {
        vrx_error(state, "Can't read the directory of %s", name);
        return;
    }

    state.image_width = 0;
    TIFFGetField(input, TIFFTAG_IMAGEWIDTH, &state.image_width);
    if (state.image_width == 0) {
        vrx_error(state, "No support for %s with zero width", name);
        return;
    }
    state.image_length = 0;
    TIFFGetField(input, TIFFTAG_IMAGELENGTH, &state.image_length);
    if (state.image_length == 0) {
        vrx_error(state, "No support for %s with zero length", name);
        return;
    }
    if (!tag_u16(input, TIFFTAG_COMPRESSION, state.input_compression)) {
        vrx_error(state, "No support for %s with no compression tag", name);
        return;
    }
    if (!TIFFIsCODECConfigured(state.input_compression)) {
        vrx_error(state, "No support for %s with compression type %u:  not configured", name,
                  unsigned(state.input_compression));
        return;
    }

    TIFFGetFieldDefaulted(input, TIFFTAG_BITSPERSAMPLE, &state.bits_per_sample);
    switch (state.bits_per_sample) {
    case 1: case 2: case 4: case 8: break;
    case 0:
        vrx_warning("Image %s has 0 bits per sample, assuming 1", name);
        state.bits_per_sample = 1;
        break;
    default:
        vrx_error(state, "No support for %s with %u bits per sample", name, unsigned(state.bits_per_sample));
        return;
    }

    TIFFGetFieldDefaulted(input, TIFFTAG_SAMPLESPERPIXEL, &state.samples_per_pixel);
    if (state.samples_per_pixel > 4) {
        vrx_error(state, "No support for %s with %u samples per pixel", name, unsigned(state.samples_per_pixel));
        return;
    }
    if (state.samples_per_pixel == 0) {
        vrx_warning("Image %s has 0 samples per pixel, assuming 1", name);
        state.samples_per_pixel = 1;
    }

    uint16_t sample_format = 0;
    if (tag_u16(input, TIFFTAG_SAMPLEFORMAT, sample_format) && sample_format != 0 &&
        sample_format != SAMPLEFORMAT_UINT && sample_format != SAMPLEFORMAT_VOID) {
        vrx_error(state, "No support for %s with sample format %u", name, unsigned(sample_format));
        return;
    }
    TIFFGetFieldDefaulted(input, TIFFTAG_FILLORDER, &state.input_fill_order);

    if (!tag_u16(input, TIFFTAG_PHOTOMETRIC, state.input_photometric)) {
        vrx_error(state, "No support for %s with no photometric interpretation tag", name);
        return;
    }
    if (!decide_color_space(state, input))
        return;

    state.planar_config = PLANARCONFIG_CONTIG;
    uint16_t planar = 0;
    if (tag_u16(input, TIFFTAG_PLANARCONFIG, planar)) {
        state.planar_config = planar;
        if (planar == 0) {
            vrx_warning("Image %s has planar configuration 0, assuming 1", name);
            state.planar_config = PLANARCONFIG_CONTIG;
        } else if (planar == PLANARCONFIG_SEPARATE) {
            // The planes are interleaved first; the page's other
            // conversions then apply as for contiguous data. The RGBA
            // reader behind YCbCr decoding handles planes itself.
            if (!(state.sample_ops & SAMPLES_YCBCR_DECODE))
                state.sample_ops |= SAMPLES_PLANES_INTERLEAVE;
            if (state.bits_per_sample != 8) {
                vrx_error(state, "No support for %s with separated planar configuration and %u bits per sample",
                          name, unsigned(state.bits_per_sample));
                return;
            }
        } else if (planar != PLANARCONFIG_CONTIG) {
            vrx_error(state, "No support for %s with planar configuration %u", name, unsigned(planar));
            return;
        }
    }

    TIFFGetFieldDefaulted(input, TIFFTAG_ORIENTATION, &state.page_orientation);
    if (state.page_orientation > 8) {
        vrx_warning("Image %s has orientation %u, assuming 0", name, unsigned(state.page_orientation));
        state.page_orientation = 0;
    }

    // Resolutions that are absent, not positive or not numbers count as
    // absent: the page then gets the default resolution.
    state.x_resolution = state.y_resolution = 0;
    TIFFGetField(input, TIFFTAG_XRESOLUTION, &state.x_resolution);
    TIFFGetField(input, TIFFTAG_YRESOLUTION, &state.y_resolution);
    if (!(state.x_resolution > 0) || !std::isfinite(state.x_resolution)) state.x_resolution = 0;
    if (!(state.y_resolution > 0) || !std::isfinite(state.y_resolution)) state.y_resolution = 0;
    TIFFGetFieldDefaulted(input, TIFFTAG_RESOLUTIONUNIT, &state.resolution_unit);
    if (state.resolution_unit == RESUNIT_CENTIMETER) {
        state.x_resolution *= 2.54f;
        state.y_resolution *= 2.54f;
    } else if (state.resolution_unit == RESUNIT_NONE) {
        // Without a unit the resolutions give only the pixel aspect ratio.
        if (state.x_resolution > 0 && state.y_resolution > 0) {
            state.x_resolution = state.default_x_resolution * state.x_resolution / state.y_resolution;
            state.y_resolution = state.default_y_resolution;
        } else {
            state.x_resolution = state.y_resolution = 0;
        }
    }

    if (!check_tiles(state, input))
        return;
    decide_compression(state, input, entry.tile_count != 0);
    state.joined_jpeg.clear();
    if (state.transcode == DATA_PASS_THROUGH && state.page_filter == FILTER_DCT && entry.tile_count == 0 &&
        state.planar_config != PLANARCONFIG_SEPARATE) {
        // JPEG strips that are sound but cannot form one stream (tables that
        // change between strips, say) are decoded and re-encoded instead.
        switch (vrx_join_jpeg_strips(state, input, state.joined_jpeg)) {
        case vrx_jpeg_result::joined: break;
        case vrx_jpeg_result::failed: return;
        case vrx_jpeg_result::unjoinable:
            state.transcode = DATA_REENCODE;
            state.page_filter = state.default_compression;
            break;
        }
    }
    vrx_compose_pdf_page(state);
    if (state.input_compression == COMPRESSION_JPEG && state.planar_config == PLANARCONFIG_SEPARATE) {
        vrx_error(state, "No support for %s with JPEG compression and separated planar configuration", name);
        return;
    }

    page_extras extras = read_extras(input);
    state.transfer_count = extras.transfer_count;
    std::copy(extras.transfer_tables, extras.transfer_tables + 3, state.transfer_tables);
    decide_calibration(state, input);
    if (extras.icc) {
        state.icc_size = extras.icc_size;
        state.icc_profile = extras.icc_profile;
        state.color_space |= COLOR_ICC;
    }

    // One-bit pages are written with Group 4, except Deflate data passed
    // through, which stays Deflate.
    if (state.bits_per_sample == 1 && state.samples_per_pixel == 1 &&
        !(state.transcode == DATA_PASS_THROUGH && state.page_filter == FILTER_FLATE))
        state.page_filter = FILTER_CCITT_G4;

    // Samples per pixel of the data as written: alpha is folded away and
    // YCbCr becomes RGB.
    state.output_samples = state.samples_per_pixel;
    if (state.transcode == DATA_REENCODE) {
        if (state.sample_ops & (SAMPLES_UNASSOC_ALPHA | SAMPLES_ASSOC_ALPHA))
            state.output_samples = state.samples_per_pixel - 1;
        if (state.sample_ops & SAMPLES_YCBCR_DECODE)
            state.output_samples = 3;
    }
}

void vrx_read_tiff_size(vrx_state& state, TIFF* input)
{
    if (state.transcode == DATA_PASS_THROUGH &&
        (state.page_filter == FILTER_CCITT_G4 || state.page_filter == FILTER_FLATE)) {
        uint64_t* counts = nullptr;
        if (TIFFGetField(input, TIFFTAG_STRIPBYTECOUNTS, &counts) != 1 || counts == nullptr) {
            vrx_error(state, "Input file %s missing field: TIFFTAG_STRIPBYTECOUNTS", vrx_page_name(state));
            return;
        }
        state.data_size = counts[0];
        return;
    }
    if (state.transcode == DATA_PASS_THROUGH && state.input_compression == COMPRESSION_JPEG) {
        uint64_t* counts = nullptr;
        if (TIFFGetField(input, TIFFTAG_STRIPBYTECOUNTS, &counts) != 1 || counts == nullptr) {
            vrx_error(state, "Input file %s missing field: TIFFTAG_STRIPBYTECOUNTS", vrx_page_name(state));
            return;
        }
    }
    uint64_t size = 0;
    if (state.sample_ops & SAMPLES_YCBCR_DECODE) {
        // The RGBA rendering: four bytes per pixel.
        if (!multiply(uint64_t(state.image_width) * state.image_length, 4, size) || size > VRX_MAX_BUFFER)
            return fail_too_large(state);
    } else {
        uint64_t row = TIFFScanlineSize64(input);
        if (row == 0 || !multiply(row, state.image_length, size) ||
            (state.planar_config == PLANARCONFIG_SEPARATE && !multiply(size, state.samples_per_pixel, size)) ||
            size > VRX_MAX_BUFFER)
            return fail_too_large(state);
    }
    state.data_size = size;
}

int vrx_tile_is_right_edge(const vrx_tile_set& set, uint32_t tile)
{
    return set.tiles_across != 0 && (uint64_t(tile) + 1) % set.tiles_across == 0 && set.edge_width != 0;
}

int vrx_tile_is_bottom_edge(const vrx_tile_set& set, uint32_t tile)
{
    return uint64_t(tile) + 1 > uint64_t(set.tile_count) - set.tiles_across && set.edge_length != 0;
}

int vrx_tile_is_edge(const vrx_tile_set& set, uint32_t tile)
{
    return vrx_tile_is_right_edge(set, tile) || vrx_tile_is_bottom_edge(set, tile);
}

int vrx_tile_is_corner_edge(const vrx_tile_set& set, uint32_t tile)
{
    return vrx_tile_is_right_edge(set, tile) && vrx_tile_is_bottom_edge(set, tile);
}

void vrx_read_tiff_size_tile(vrx_state& state, TIFF* input, uint32_t tile)
{
    const vrx_tile_set& set = state.tile_sets[state.current_page];
    if (state.transcode == DATA_PASS_THROUGH) {
        if (vrx_tile_is_edge(set, tile) && state.page_filter != FILTER_DCT) {
            state.data_size = TIFFTileSize64(input);
        } else {
            uint64_t* counts = nullptr;
            if (TIFFGetField(input, TIFFTAG_TILEBYTECOUNTS, &counts) != 1 || counts == nullptr) {
                vrx_error(state, "Input file %s missing field: TIFFTAG_TILEBYTECOUNTS", vrx_page_name(state));
                return;
            }
            state.data_size = counts[tile];
            uint32_t tables_size = 0;
            void* tables = nullptr;
            if (state.input_compression == COMPRESSION_JPEG &&
                TIFFGetField(input, TIFFTAG_JPEGTABLES, &tables_size, &tables) == 1 && tables_size > 4)
                state.data_size += tables_size - 4;
        }
    } else {
        uint64_t size = TIFFTileSize64(input);
        if (state.planar_config == PLANARCONFIG_SEPARATE && !multiply(size, state.samples_per_pixel, size))
            size = VRX_MAX_BUFFER + 1;
        state.data_size = size;
    }
    // A stored tile without bytes means the tile layout does not match the
    // image (or the file lost its data).
    if (state.data_size == 0)
        vrx_error(state, "No support for %s with an inconsistent tile layout: tile %u has no data", vrx_page_name(state),
                  tile);
    else if (state.data_size > VRX_MAX_BUFFER)
        fail_too_large(state);
}
