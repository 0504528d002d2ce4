/*
 * Writes the PDF dictionaries and streams for a page image or one of its tiles: the image, its
 * soft mask, its colour space, the ICC profile and palette behind that space, and transfer
 * functions. The writers build their text from the shared state, put it out and add up what
 * vrx_put returns. Forward references are computed from state.object_count, so the objects must
 * follow in the order those numbers promise. The colour space writer is steered by flags in
 * state.color_space, which are cleared for the length of a nested call and then put back.
 */
#include "xobject.h"

#include <vector>

#include "analysis.h"
#include "format.h"
#include "image_io.h"
#include "output.h"
#include "syntax.h"
#include "tiles.h"

// Tiles count from 1 here but from 0 in the tile set, so tile 1 asks for entry 0. The test for 0
// has to come first, as tile - 1 would wrap around.
uint32_t vrx_xobject_width(const vrx_state& state, uint32_t tile)
{
    return tile == 0 ? state.image_width : vrx_tile_width(state, state.tile_sets[state.current_page], tile - 1);
}

uint32_t vrx_xobject_height(const vrx_state& state, uint32_t tile)
{
    return tile == 0 ? state.image_length : vrx_tile_length(state, state.tile_sets[state.current_page], tile - 1);
}

// The soft mask of an image: its alpha as gray. Colours stored multiplied
// by their alpha are colours blended with black (with white for gray
// stored min-is-white), which the mask's matte undoes.
uint64_t vrx_write_pdf_soft_mask_dict(uint32_t tile, vrx_state& state, TIFF* output, uint16_t colours)
{
    // The length is left to the next object, object_count + 1, since the size of the encoded data
    // is not known yet.
    uint64_t n = vrx_write_pdf_stream_dict(0, state.object_count + 1, output);
    vrx_text t;
    t.s("/Type /XObject \r/Subtype /Image \r/Width ").u(vrx_xobject_width(state, tile));
    t.s("\r/Height ").u(vrx_xobject_height(state, tile));
    t.s("\r/BitsPerComponent ").u(state.bits_per_sample);
    t.s("\r/ColorSpace /DeviceGray \r");
    // The matte needs one entry for each colour component of the parent image, not of the mask,
    // which is why the caller passes `colours`. Three colours stored without inversion give [ 0 0
    // 0 ], min-is-white gray gives [ 1 ].
    if (state.sample_ops & SAMPLES_ASSOC_ALPHA) {
        t.s("/Matte [ ");
        for (uint16_t k = 0; k < colours; ++k)
            t.s(state.invert != 0 ? "1 " : "0 ");
        t.s("]\r");
    }
    n += vrx_put(output, t.str());
    return n + vrx_write_pdf_xobject_stream_filter(tile, state, output);
}

uint64_t vrx_write_pdf_xobject_stream_dict(uint32_t tile, vrx_state& state, TIFF* output)
{
    uint64_t n = vrx_write_pdf_stream_dict(0, state.object_count + 1, output);
    vrx_text t;
    // Page and tile make up the name: on page index 0 the whole image is /Im1 and its third tile
    // /Im1_3.
    t.s("/Type /XObject \r/Subtype /Image \r/Name /Im").u(state.current_page + 1u);
    if (tile != 0)
        t.s("_").u(tile);
    t.s("\r/Width ").u(vrx_xobject_width(state, tile));
    t.s("\r/Height ").u(vrx_xobject_height(state, tile));
    t.s("\r/BitsPerComponent ").u(state.bits_per_sample);
    // The soft mask follows the image and its length.
    if (state.soft_mask)
        t.s("\r/SMask ").u(uint64_t(state.object_count) + 2).s(" 0 R");
    t.s("\r/ColorSpace ");
    n += vrx_put(output, t.str());
    // The key /ColorSpace must already be out at this point, because the colour space writer puts
    // its value straight into the output rather than into the text above.
    n += vrx_write_pdf_xobject_cs(state, output);
    // Group 4 data of one-bit gray carries its polarity in the CCITT
    // parameters (also under an ICC profile), not in a decode array.
    if (state.invert != 0 && !((state.color_space & COLOR_BILEVEL) && state.page_filter == FILTER_CCITT_G4))
        n += vrx_write_pdf_xobject_decode(state, output);
    n += vrx_write_pdf_xobject_stream_filter(tile, state, output);
    return n;
}

// Each "1 0" pair maps the lowest sample to full intensity and the highest to none, which inverts
// that component. The array needs a pair for each component written, so three output samples give
// [ 1 0 1 0 1 0 ].
uint64_t vrx_write_pdf_xobject_decode(vrx_state& state, TIFF* output)
{
    vrx_text t;
    t.s("/Decode [ ");
    for (uint16_t k = 0; k < state.output_samples; ++k)
        t.s("1 0 ");
    t.s("]\r");
    return vrx_put(output, t.str());
}

// The parameters must describe the data exactly as it was encoded, since a reader decodes by them
// alone. An image stored under a filter not listed here gets no /Filter entry and is read as raw
// samples.
uint64_t vrx_write_pdf_xobject_stream_filter(uint32_t tile, vrx_state& state, TIFF* output)
{
    vrx_text t;
    switch (state.page_filter) {
    case FILTER_CCITT_G4:
        t.s("/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns ").u(vrx_xobject_width(state, tile));
        t.s(" /Rows ").u(vrx_xobject_height(state, tile));
        // A reader turns black runs into 0 bits unless BlackIs1 is set. In DeviceGray 0 is black,
        // which suits inverted (min-is-white) data as it is; otherwise the runs coded as black
        // must come out as 1, which is white.
        if (state.invert == 0)
            t.s(" /BlackIs1 true ");
        t.s(">>\r");
        break;
    case FILTER_DCT:
        t.s("/Filter /DCTDecode ");
        // For three components a reader assumes YCbCr by default and would convert the colours, so
        // data of another photometric has to switch the transform off.
        if (state.input_photometric != PHOTOMETRIC_YCBCR)
            t.s("/DecodeParms << /ColorTransform 0 >>\r");
        break;
    case FILTER_FLATE: {
        t.s("/Filter /FlateDecode ");
        // Deflate data stored with horizontal differencing is passed
        // through with the predictor that undoes it.
        const bool stored = state.transcode == DATA_PASS_THROUGH;
        // Predictor 2 is PDF's name for TIFF's horizontal differencing. The stored bytes go out
        // untouched, so the colour count is that of the input, samples_per_pixel, not
        // output_samples.
        if (stored && state.input_predictor == PREDICTOR_HORIZONTAL) {
            t.s("/DecodeParms << /Predictor 2 /Colors ").u(state.samples_per_pixel);
            t.s(" /BitsPerComponent ").u(state.bits_per_sample);
            t.s(" /Columns ").u(vrx_xobject_width(state, tile)).s(" >>\r");
        }
        // Re-encoded data declares the predictor it was compressed with.
        if (!stored) {
            const uint32_t width = vrx_xobject_width(state, tile);
            // The predictor is derived from the settings for this same width and sample count;
            // different values here would make the reader undo the wrong row layout. Predictor 1
            // means none and is PDF's default, so it is left out.
            const unsigned predictor =
                vrx_pdf_predictor(vrx_reencode_deflate(state, width, state.output_samples));
            if (predictor != 1) {
                t.s("/DecodeParms << /Predictor ").u(predictor).s(" /Colors ").u(state.output_samples);
                t.s(" /BitsPerComponent ").u(state.bits_per_sample);
                t.s(" /Columns ").u(width).s(" >>\r");
            }
        }
        break;
    }
    default:
        break;
    }
    return vrx_put(output, t.str());
}

uint64_t vrx_write_pdf_xobject_cs(vrx_state& state, TIFF* output)
{
    // An indexed page's profile describes its palette, so the indexed
    // space comes first and the profile-based space is its base.
    if (state.color_space & COLOR_INDEXED) {
        uint64_t n = vrx_put(output, "[ /Indexed ");
        // The flag is cleared so that the nested call writes the base space; left set, the call
        // would come back here without end. It is restored because later writers still need to
        // know the page is indexed.
        state.color_space &= ~uint32_t(COLOR_INDEXED);
        n += vrx_write_pdf_xobject_cs(state, output);
        state.color_space |= COLOR_INDEXED;
        vrx_text t;
        // An indexed space states its highest index, not its number of entries: 8 bits give 255, 4
        // bits give 15.
        t.u((1u << state.bits_per_sample) - 1).s(" ").u(state.palette_object).s(" 0 R ]\r");
        return n + vrx_put(output, t.str());
    }
    if (state.color_space & COLOR_ICC)
        return vrx_write_pdf_xobject_icccs(state, output);
    uint64_t n = 0;
    const uint32_t cs = state.color_space;
    if (cs & COLOR_BILEVEL)
        n += vrx_put(output, "/DeviceGray \r");
    // Calibrated RGB is left out here because it does not depend on a device and may stand in an
    // archival PDF without a matching output intent.
    if (state.options.pdfa != 0 && (cs & (COLOR_RGB | COLOR_CMYK)) && !(cs & COLOR_CALIBRATED_RGB))
        return n + vrx_put(output, vrx_archival_device_cs(state, (cs & COLOR_RGB) ? COLOR_RGB : COLOR_CMYK));
    if (cs & COLOR_GRAY)
        n += (cs & COLOR_CALIBRATED_GRAY) ? vrx_write_pdf_xobject_calcs(state, output) : vrx_put(output, "/DeviceGray \r");
    if (cs & COLOR_RGB)
        n += (cs & COLOR_CALIBRATED_RGB) ? vrx_write_pdf_xobject_calcs(state, output) : vrx_put(output, "/DeviceRGB \r");
    if (cs & COLOR_CMYK)
        n += vrx_put(output, "/DeviceCMYK \r");
    if (cs & COLOR_LAB) {
        // The white point is kept as chromaticities x and y, and PDF wants XYZ with Y = 1: X = x /
        // y and Z = (1 - x - y) / y. For 0.3127 and 0.3290 that is about 0.9505, 1 and 1.089. wy
        // must not be 0.
        const float wx = state.white_x, wy = state.white_y;
        vrx_text t;
        t.s("[/Lab << \r/WhitePoint [").r(wx / wy).s(" ").r(1.0).s(" ").r((1.0f - (wx + wy)) / wy).s("] \r");
        t.s("/Range [").i(state.lab_a_min).s(" ").i(state.lab_a_max).s(" ").i(state.lab_b_min).s(" ");
        t.i(state.lab_b_max).s("] \r>>] \r");
        n += vrx_put(output, t.str());
    }
    return n;
}

std::string vrx_archival_device_cs(vrx_state& state, uint32_t family)
{
    // The first call settles the family for the whole document, so the order of calls matters: if
    // RGB comes first, RGB stays a device space and later CMYK data refers to an ICC profile.
    if (state.intent_family == 0)
        state.intent_family = family;
    if (family == state.intent_family)
        return family == COLOR_RGB ? "/DeviceRGB \r" : "/DeviceCMYK \r";
    // The other family's profile is expected two objects after the output intent: with the intent
    // at 12, the reference is 14 0 R.
    return vrx_text().s("[/ICCBased ").u(state.output_intent_object + 2u).s(" 0 R] \r").str();
}

uint64_t vrx_write_pdf_xobject_calcs(vrx_state& state, TIFF* output)
{
    vrx_text t;
    t.s("[");
    const float wx = state.white_x, wy = state.white_y;
    float X_w = wx / wy, Y_w = 1.0f, Z_w = (1.0f - (wx + wy)) / wy;
    float m[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    if (state.color_space & COLOR_CALIBRATED_GRAY)
        t.s("/CalGray ");
    if (state.color_space & COLOR_CALIBRATED_RGB) {
        t.s("/CalRGB ");
        const float* p = state.primaries;
        const float xr = p[0], yr = p[1], xg = p[2], yg = p[3], xb = p[4], yb = p[5];
        // Solves for the luminances Yr, Yg and Yb at which the three primaries add up to the white
        // point. D is the common determinant; it is 0 when the primaries lie on one line, so they
        // must span a triangle.
        const float D = wy * (yr * (xg - xb) - yg * (xr - xb) + yb * (xr - xg));
        const float Yr = yr * (yb * (wx - xg) + wy * (xg - xb) - yg * (wx - xb)) / D;
        const float Yg = -yg * (wy * (xr - xb) - yr * (wx - xb) + yb * (wx - xr)) / D;
        const float Yb = yb * (yg * (wx - xr) + wy * (xr - xg) - yr * (wx - xg)) / D;
        const float Y[3] = {Yr, Yg, Yb}, x[3] = {xr, xg, xb}, y[3] = {yr, yg, yb};
        for (size_t k = 0; k < 3; ++k) {
            // Three values in a row are the X, Y and Z of one primary, in the order /Matrix
            // expects: red, then green, then blue.
            m[3 * k] = Y[k] * x[k] / y[k];
            m[3 * k + 1] = Y[k];
            m[3 * k + 2] = ((1.0f - x[k]) / y[k] - 1.0f) * Y[k];
        }
        const float Ysum = Yr + Yg + Yb;
        // The white point is taken again from the sums of the matrix, so that full red, green and
        // blue together land on the white that is declared.
        X_w = (m[0] + m[3] + m[6]) / Ysum;
        Y_w = 1.0f;
        Z_w = (m[2] + m[5] + m[8]) / Ysum;
    }
    t.s("<< \r/WhitePoint [").r(X_w).s(" ").r(Y_w).s(" ").r(Z_w).s("] \r");
    if (state.color_space & COLOR_CALIBRATED_GRAY) {
        t.s("/Gamma 2.2 \r");
    } else {
        t.s("/Matrix [");
        for (int k = 0; k < 9; ++k)
            t.r(m[k]).s(k < 8 ? " " : "");
        t.s("] \r/Gamma [2.2 2.2 2.2] \r");
    }
    t.s(">>] \r");
    return vrx_put(output, t.str());
}

uint64_t vrx_write_pdf_xobject_icccs(vrx_state& state, TIFF* output)
{
    return vrx_put(output, vrx_text().s("[/ICCBased ").u(state.icc_object).s(" 0 R] \r").str());
}

uint64_t vrx_write_pdf_xobject_icccs_dict(vrx_state& state, TIFF* output)
{
    // The profile describes the data as written, alpha folded away.
    // The profile describes the colours as written: the palette's entries
    // for an indexed page, otherwise the samples with alpha folded away.
    const uint32_t cs = state.color_space;
    uint32_t components = state.output_samples;
    // The palette's colours count here, not the single index sample: an indexed RGB page has /N 3
    // though it stores one sample per pixel.
    if (cs & COLOR_INDEXED)
        components = (cs & COLOR_CMYK) ? 4 : 3;
    uint64_t n = vrx_put(output, vrx_text().s("/N ").u(components).s(" \r").str());
    // An archival PDF's profile needs no device space to fall back on.
    if (state.options.pdfa == 0) {
        n += vrx_put(output, "/Alternate ");
        // With the ICC flag left set, the alternate would refer back to the profile being
        // described; with the indexed flag, it would become an indexed space. Calibration flags
        // stay, so the alternate may be a calibrated space.
        state.color_space = cs & ~uint32_t(COLOR_ICC | COLOR_INDEXED);
        n += vrx_write_pdf_xobject_cs(state, output);
        state.color_space = cs;
    }
    // The profile's size is known beforehand, so the length is written directly, and the stream
    // must put out exactly icc_size bytes.
    return n + vrx_write_pdf_stream_dict(state.icc_size, 0, output);
}

uint64_t vrx_write_pdf_xobject_icccs_stream(vrx_state& state, TIFF* output)
{
    return vrx_put(output, state.icc_profile, state.icc_size);
}

uint64_t vrx_write_pdf_xobject_palettecs_stream(vrx_state& state, TIFF* output)
{
    return vrx_put(output, state.palette.data(), state.palette_size);
}

uint64_t vrx_write_pdf_transfer(vrx_state& state, TIFF* output)
{
    // The function objects must come directly after this one. With object_count at 20, a single
    // function is 21 0 R, and three are 21, 22 and 23, followed by /Identity for the fourth
    // component.
    const uint64_t n = state.object_count;
    vrx_text t;
    t.s("<< /Type /ExtGState \r/TR ");
    if (state.transfer_count == 1) {
        t.u(n + 1).s(" 0 R ");
    } else {
        t.s("[ ");
        for (uint64_t k = 1; k <= 3; ++k)
            t.u(n + k).s(" 0 R ");
        t.s("/Identity ] ");
    }
    t.s(" >> \r");
    return vrx_put(output, t.str());
}

uint64_t vrx_write_pdf_transfer_dict(vrx_state& state, TIFF* output, uint16_t)
{
    // One entry for each sample value as stored: samples scaled to 16 bits
    // meet the entry of their stored value over the domain [0 1].
    const uint32_t entries = 1u << state.decoded_bits;
    vrx_text t;
    t.s("/FunctionType 0 \r/Domain [0.0 1.0] \r/Range [0.0 1.0] \r/Size [").u(entries);
    t.s("] \r/BitsPerSample 16 \r");
    // Two bytes an entry: 8 decoded bits give 256 entries and 512 bytes. The stream writer
    // computes the same size, and the two must stay in step.
    return vrx_put(output, t.str()) + vrx_write_pdf_stream_dict(uint64_t(entries) * 2, 0, output);
}

uint64_t vrx_write_pdf_transfer_stream(vrx_state& state, TIFF* output, uint16_t index)
{
    // One entry for each sample value as stored: samples scaled to 16 bits
    // meet the entry of their stored value over the domain [0 1].
    const uint32_t entries = 1u << state.decoded_bits;
    const uint16_t* table = state.transfer_tables[index];
    std::vector<uint8_t> bytes(size_t(entries) * 2);
    for (size_t k = 0; k < entries; ++k) {
        // Sampled functions are read high byte first, so the value is split by hand, whatever the
        // machine's byte order: 0x1234 becomes 12 34.
        bytes[2 * k] = static_cast<uint8_t>(table[k] >> 8);
        bytes[2 * k + 1] = static_cast<uint8_t>(table[k] & 0xFF);
    }
    return vrx_put(output, bytes.data(), bytes.size());
}
