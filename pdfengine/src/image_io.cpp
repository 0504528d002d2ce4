#include "image_io.h"

#include <cstdlib>
#include <cstring>

#include "output.h"
#include "samples.h"

bool vrx_buffer::allocate(uint64_t bytes)
{
    data.reset();
    size = 0;
    if (bytes == 0 || bytes > static_cast<uint64_t>(INT64_MAX))
        return false;
    // calloc: large buffers come zeroed without touching every page.
    auto* p = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(bytes)));
    if (p == nullptr)
        return false;
    data.reset(p);
    size = bytes;
    return true;
}

namespace {

// The photometric interpretation the encoder is told: only the sample
// layout matters to it, so decoded YCbCr, palettes and Lab go as plain data.
uint16_t encoder_photometric(const vrx_state& state, uint16_t samples)
{
    if (samples == 1)
        return state.input_photometric == PHOTOMETRIC_MINISWHITE ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;
    return samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_SEPARATED;
}

void report_write_failure(vrx_state& state, TIFF* output, bool tile)
{
    if (tile)
        vrx_error(state, "Error writing encoded tile to output PDF %s", TIFFFileName(output));
    else
        vrx_error(state, "Error writing encoded strip to output PDF %s", TIFFFileName(output));
}

}  // namespace

uint64_t vrx_encode_strip(vrx_state& state, TIFF* output, uint8_t* buffer, uint64_t bytes, uint32_t width,
                          uint32_t length, uint16_t samples, bool tile)
{
    vrx_output* out = vrx_output::of(output);
    const uint16_t compression =
        state.page_filter == FILTER_CCITT_G4 ? COMPRESSION_CCITTFAX4 : COMPRESSION_ADOBE_DEFLATE;
    // Nothing can reach the PDF while the fields are set; a field that is
    // not taken would encode this image with the last one's settings.
    out->mute();
    bool ok = TIFFSetField(output, TIFFTAG_PHOTOMETRIC, encoder_photometric(state, samples)) == 1 &&
              TIFFSetField(output, TIFFTAG_BITSPERSAMPLE, state.bits_per_sample) == 1 &&
              TIFFSetField(output, TIFFTAG_SAMPLESPERPIXEL, samples) == 1 &&
              TIFFSetField(output, TIFFTAG_IMAGEWIDTH, width) == 1 &&
              TIFFSetField(output, TIFFTAG_IMAGELENGTH, length) == 1 &&
              TIFFSetField(output, TIFFTAG_ROWSPERSTRIP, length) == 1 &&
              TIFFSetField(output, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1 &&
              TIFFSetField(output, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) == 1 &&
              TIFFSetField(output, TIFFTAG_COMPRESSION, compression) == 1;
    out->unmute();
    if (!ok) {
        report_write_failure(state, output, tile);
        return 0;
    }
    const uint64_t before = out->written();
    if (TIFFWriteEncodedStrip(output, 0, buffer, static_cast<tmsize_t>(bytes)) == -1 || out->failed()) {
        report_write_failure(state, output, tile);
        return 0;
    }
    return out->written() - before;
}

void vrx_write_advance_directory(vrx_state& state, TIFF* output)
{
    vrx_output* out = vrx_output::of(output);
    out->mute();
    if (!TIFFWriteDirectory(output)) {
        vrx_error(state, "Error writing virtual directory to output PDF %s", TIFFFileName(output));
        return;
    }
    out->unmute();
}

uint64_t vrx_input_size(TIFF* input)
{
    TIFFSizeProc size = TIFFGetSizeProc(input);
    return size != nullptr ? static_cast<uint64_t>(size(TIFFClientdata(input))) : 0;
}

uint64_t vrx_convert_samples(vrx_state& state, uint8_t* data, uint64_t bytes, uint64_t pixels)
{
    // Gray stored min-is-white has its white at 0.
    const bool white_is_zero = state.input_photometric == PHOTOMETRIC_MINISWHITE;
    const uint16_t colours = state.samples_per_pixel - 1;
    if (state.sample_ops & SAMPLES_UNASSOC_ALPHA)
        bytes = vrx_sample_rgba_to_rgb(data, pixels, colours, white_is_zero);
    else if (state.sample_ops & SAMPLES_ASSOC_ALPHA)
        bytes = vrx_sample_rgbaa_to_rgb(data, pixels, colours, white_is_zero);
    else if (state.sample_ops & SAMPLES_DROP_EXTRA)
        bytes = vrx_sample_drop_extra(data, pixels, colours, state.samples_per_pixel);
    if (state.sample_ops & SAMPLES_LAB_UNSIGN)
        bytes = vrx_sample_lab_signed_to_unsigned(data, pixels);
    return bytes;
}
