// The page analysis: for each page, just before it is written, everything
// the writers need, decided step by step; every refusal stops it.
#include "analysis.h"

#include <algorithm>
#include <cmath>

#include "decisions.h"
#include "directory.h"
#include "geometry.h"
#include "palette_gray.h"

namespace {

// Fills the shared page state with what the writers need for one page, through a fixed chain of
// steps that read TIFF tags and then adjust, default or refuse them. vrx_read_tiff_data drives the
// chain: it clears the previous page's decisions, selects the directory, and takes size, samples,
// colour and planes before resolution, compression and output. Later steps read what earlier ones
// stored in the state, so their order matters. A step that returns false ends the analysis and
// leaves the remaining fields undecided.
void reset_page(vrx_state& state)
{
    // Re-encoding is the starting point: vrx_decide_compression switches to pass-through only for
    // stored data that qualifies, and picks the default filter while this value stands.
    state.transcode = DATA_REENCODE;
    // The colour decision toggles this with ^= 1 instead of assigning it, so a 1 left from the
    // page before would turn a min-is-white page back to 0.
    state.invert = 0;
    state.sample_ops = 0;
    state.soft_mask = false;
    state.color_space = 0;
    state.transfer_count = 0;
    state.icc_size = 0;
    state.icc_profile = nullptr;
    state.joined_jpeg.clear();
}

// Image size and codec.
bool read_size_and_codec(vrx_state& state, TIFF* input)
{
    // TIFFGetField leaves its target untouched when the tag is absent, so the zero set first sends
    // a missing width and a stored 0 to the same refusal.
    state.image_width = 0;
    TIFFGetField(input, TIFFTAG_IMAGEWIDTH, &state.image_width);
    if (state.image_width == 0) {
        vrx_unsupported(state, "", " with ", "zero width");
        return false;
    }
    state.image_length = 0;
    TIFFGetField(input, TIFFTAG_IMAGELENGTH, &state.image_length);
    if (state.image_length == 0) {
        vrx_unsupported(state, "", " with ", "zero length");
        return false;
    }
    if (!vrx_tag_u16(input, TIFFTAG_COMPRESSION, state.input_compression)) {
        vrx_unsupported(state, "", " with ", "no compression tag");
        return false;
    }
    if (!TIFFIsCODECConfigured(state.input_compression)) {
        vrx_unsupported(state, "", " with ", "compression type %u:  not configured", unsigned(state.input_compression));
        return false;
    }
    return true;
}

// Bit depth, samples per pixel, sample format, fill order and the
// photometric interpretation.
bool read_samples(vrx_state& state, TIFF* input)
{
    const char* name = vrx_page_name(state);
    // Numbers that are not unsigned integers have no PDF sample of their
    // own: the reason is given whatever their width.
    uint16_t sample_format = 0;
    // An absent tag, a stored 0 and SAMPLEFORMAT_VOID all go on as unsigned integers.
    if (vrx_tag_u16(input, TIFFTAG_SAMPLEFORMAT, sample_format) && sample_format != 0 &&
        sample_format != SAMPLEFORMAT_UINT && sample_format != SAMPLEFORMAT_VOID) {
        if (sample_format == SAMPLEFORMAT_IEEEFP)
            vrx_unsupported(state, "", " with ", "floating-point samples");
        else if (sample_format == SAMPLEFORMAT_INT)
            vrx_unsupported(state, "", " with ", "signed integer samples");
        else
            vrx_unsupported(state, "", " with ", "sample format %u", unsigned(sample_format));
        return false;
    }

    TIFFGetFieldDefaulted(input, TIFFTAG_BITSPERSAMPLE, &state.bits_per_sample);
    // Keeps the depth of the file's own samples, while bits_per_sample becomes the depth written:
    // a 12-bit page ends with 12 here and 16 there.
    state.decoded_bits = state.bits_per_sample;
    // Wider samples are written with 16 bits; JPEG data of such depths is
    // not decoded by this libtiff.
    const bool jpeg = state.input_compression == COMPRESSION_JPEG || state.input_compression == COMPRESSION_OJPEG;
    switch (state.bits_per_sample) {
    case 1: case 2: case 4: case 8: break;
    case 0:
        vrx_warning("Image %s has 0 bits per sample, assuming 1", name);
        state.bits_per_sample = state.decoded_bits = 1;
        break;
    default:
        // Depths 9 to 16 pass unless the data is JPEG; 3, 5, 6, 7 and anything above 16 are
        // refused.
        if (state.bits_per_sample < 9 || state.bits_per_sample > 16 || jpeg) {
            vrx_unsupported(state, "", " with ", "%u bits per sample", unsigned(state.bits_per_sample));
            return false;
        }
        state.bits_per_sample = 16;
        break;
    }

    TIFFGetFieldDefaulted(input, TIFFTAG_SAMPLESPERPIXEL, &state.samples_per_pixel);
    if (state.samples_per_pixel > 4) {
        vrx_unsupported(state, "", " with ", "%u samples per pixel", unsigned(state.samples_per_pixel));
        return false;
    }
    if (state.samples_per_pixel == 0) {
        vrx_warning("Image %s has 0 samples per pixel, assuming 1", name);
        state.samples_per_pixel = 1;
    }

    TIFFGetFieldDefaulted(input, TIFFTAG_FILLORDER, &state.input_fill_order);

    if (!vrx_tag_u16(input, TIFFTAG_PHOTOMETRIC, state.input_photometric)) {
        vrx_unsupported(state, "", " with ", "no photometric interpretation tag");
        return false;
    }
    if (vrx_palette_read_as_gray(input))
        vrx_warning("Palettized image %s has no color map, assuming gray", name);
    return true;
}

// Has to run after vrx_decide_color_space: that step assigns sample_ops outright, which would wipe
// the interleave bit set here, and it sets the YCbCr bit tested here.
bool read_planar_config(vrx_state& state, TIFF* input)
{
    const char* name = vrx_page_name(state);
    state.planar_config = PLANARCONFIG_CONTIG;
    uint16_t planar = 0;
    if (!vrx_tag_u16(input, TIFFTAG_PLANARCONFIG, planar))
        return true;
    state.planar_config = planar;
    if (planar == 0) {
        vrx_warning("Image %s has planar configuration 0, assuming 1", name);
        state.planar_config = PLANARCONFIG_CONTIG;
    } else if (planar == PLANARCONFIG_SEPARATE) {
        // The planes are interleaved first; the page's other conversions
        // then apply as for contiguous data. The RGBA reader behind YCbCr
        // decoding handles planes itself.
        if (!(state.sample_ops & SAMPLES_YCBCR_DECODE))
            state.sample_ops |= SAMPLES_PLANES_INTERLEAVE;
        // Tests the file's depth, not the written one, so 16-bit and 1-bit planes are refused
        // alike, even with one sample per pixel.
        if (state.decoded_bits != 8) {
            vrx_unsupported(state, "", " with ", "separated planar configuration and %u bits per sample",
                            unsigned(state.decoded_bits));
            return false;
        }
    } else if (planar != PLANARCONFIG_CONTIG) {
        vrx_unsupported(state, "", " with ", "planar configuration %u", unsigned(planar));
        return false;
    }
    return true;
}

// A bad orientation never refuses the page. Values above 8 become 0 with a warning and a 0 passes
// silently, so users of the field must accept 0 to 8.
void read_orientation(vrx_state& state, TIFF* input)
{
    TIFFGetFieldDefaulted(input, TIFFTAG_ORIENTATION, &state.page_orientation);
    if (state.page_orientation > 8) {
        vrx_warning("Image %s has orientation %u, assuming 0", vrx_page_name(state), unsigned(state.page_orientation));
        state.page_orientation = 0;
    }
}

void read_resolution(vrx_state& state, TIFF* input)
{
    const vrx_resolution r = vrx_read_resolution(state, input);
    state.x_resolution = r.x;
    state.y_resolution = r.y;
    state.resolution_unit = r.unit;
}

// Transfer functions, calibration and ICC profile.
void read_colour_extras(vrx_state& state, TIFF* input)
{
    vrx_page_extras extras = vrx_read_extras(input);
    if (extras.transfer_count != 0 && state.options.pdfa != 0) {
        vrx_warning("%s: its transfer function is left out, as an archival PDF has none", vrx_page_name(state));
        // Only the count is cleared; the three table entries are still copied below, so the count
        // alone tells whether they apply.
        extras.transfer_count = 0;
    }
    state.transfer_count = extras.transfer_count;
    std::copy(extras.transfer_tables, extras.transfer_tables + 3, state.transfer_tables);
    // Adds calibration bits according to the base colour space already decided. The ICC bit below
    // is added independently, so a page can carry both.
    vrx_decide_calibration(state, input);
    if (extras.icc) {
        state.icc_size = extras.icc_size;
        state.icc_profile = extras.icc_profile;
        state.color_space |= COLOR_ICC;
    }
}

// The filter of one-bit pages and the samples of the data as written.
void decide_output(vrx_state& state)
{
    // One-bit pages are written with Group 4, except Deflate data passed
    // through, which stays Deflate.
    if (state.bits_per_sample == 1 && state.samples_per_pixel == 1 &&
        !(state.transcode == DATA_PASS_THROUGH && state.page_filter == FILTER_FLATE))
        state.page_filter = FILTER_CCITT_G4;

    // Alpha is folded away and YCbCr becomes RGB.
    state.output_samples = state.samples_per_pixel;
    // Passed-through data keeps its stored sample count whatever sample_ops says. Re-encoded RGBA
    // gives 4 - 1 = 3 and gray with alpha 2 - 1 = 1, also when the alpha goes into a soft mask.
    if (state.transcode == DATA_REENCODE) {
        if (state.sample_ops & (SAMPLES_UNASSOC_ALPHA | SAMPLES_ASSOC_ALPHA | SAMPLES_DROP_EXTRA))
            state.output_samples = state.samples_per_pixel - 1;
        if (state.sample_ops & SAMPLES_YCBCR_DECODE)
            state.output_samples = 3;
    }
}

}  // namespace

// The caller sets current_page to a valid index of page_list first. Nothing is returned, so
// success has to be read from the state.
void vrx_read_tiff_data(vrx_state& state, TIFF* input)
{
    const vrx_page_entry& entry = state.page_list[state.current_page];
    vrx_name_directory(state, input, entry.directory);
    // Runs before the selection, so that even a page whose directory cannot be read keeps no
    // profile pointer or joined JPEG data of the page before.
    reset_page(state);
    if (!vrx_select_directory(input, entry.directory)) {
        vrx_fail(state, VRX_PROBLEM_DIRECTORY, 0, "Can't read the directory of %s", vrx_page_name(state));
        return;
    }
    // The chain stops at the first refusal. Samples need the codec, to refuse wide JPEG data, and
    // the colour decision needs the depth and sample count.
    if (!read_size_and_codec(state, input) || !read_samples(state, input) ||
        !vrx_decide_color_space(state, input) || !read_planar_config(state, input))
        return;
    read_orientation(state, input);
    read_resolution(state, input);
    vrx_settle_resolution(state);
    // Compression is decided only once sample_ops is complete, because Deflate data passes through
    // only when it is 0. The tile count comes from the page list, not the file: tiles read as one
    // image count as untiled.
    if (!vrx_check_tiles(state, input) || !vrx_check_stored_size(state, input) ||
        !vrx_decide_compression(state, input, entry.tile_count != 0))
        return;
    vrx_compose_pdf_page(state);
    read_colour_extras(state, input);
    // Comes last because vrx_decide_compression settles transcode and page_filter and may clear
    // the YCbCr bit for JPEG tiles.
    decide_output(state);
}

vrx_resolution vrx_read_resolution(const vrx_state& state, TIFF* input)
{
    vrx_resolution r;
    r.x = r.y = 0;
    TIFFGetField(input, TIFFTAG_XRESOLUTION, &r.x);
    TIFFGetField(input, TIFFTAG_YRESOLUTION, &r.y);
    // Written as a negated comparison so that NaN, which fails every comparison, is caught
    // together with zero and negative values; isfinite then catches infinity.
    if (!(r.x > 0) || !std::isfinite(r.x)) r.x = 0;
    if (!(r.y > 0) || !std::isfinite(r.y)) r.y = 0;
    TIFFGetFieldDefaulted(input, TIFFTAG_RESOLUTIONUNIT, &r.unit);
    // A resolution the caller sets for every page replaces the file's.
    if (state.options.dpi_override != 0 && state.options.dpi > 0) {
        // The caller's value is not returned here: zeros stand for the default resolution, and the
        // unit stays as the file gave it.
        r.x = r.y = 0;
        return r;
    }
    if (r.unit == RESUNIT_CENTIMETER) {
        // Pixels per centimetre become pixels per inch: 100 turns into 254. An absent value stays
        // 0.
        r.x *= 2.54f;
        r.y *= 2.54f;
    } else if (r.unit == RESUNIT_NONE) {
        // Without a unit the resolutions give only the pixel aspect ratio.
        if (r.x > 0 && r.y > 0) {
            // The vertical resolution takes the default and the horizontal one is scaled by the
            // ratio: stored values 2 and 1 with defaults of 300 give 300 * 2 / 1 = 600 by 300.
            r.x = state.default_x_resolution * r.x / r.y;
            r.y = state.default_y_resolution;
        } else {
            // One value alone gives no ratio, so both are dropped.
            r.x = r.y = 0;
        }
    }
    // With any other unit, inches included, the values are returned as stored.
    return r;
}
