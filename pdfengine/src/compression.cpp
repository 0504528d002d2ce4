// The compression decision of a page: its stored data passed through, or
// decoded and re-encoded, and the PDF filter it gets.
#include "decisions.h"

#include "analysis.h"
#include "directory.h"
#include "jpeg_join.h"
#include "verify.h"

namespace {

// The stored bytes of strip or tile 0, checked against the file; false
// when they cannot be read.
bool read_first_stored(TIFF* input, bool tiled, vrx_buffer& buffer, uint64_t& size)
{
    uint64_t* counts = nullptr;
    if (TIFFGetField(input, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) != 1 ||
        counts == nullptr || counts[0] == 0 || counts[0] > vrx_input_size(input) || !buffer.allocate(counts[0]))
        return false;
    size = counts[0];
    const tmsize_t got = tiled ? TIFFReadRawTile(input, 0, buffer.get(), static_cast<tmsize_t>(size))
                               : TIFFReadRawStrip(input, 0, buffer.get(), static_cast<tmsize_t>(size));
    return got == static_cast<tmsize_t>(size);
}

// A JPEG frame PDF readers cannot decode (lossless, arithmetic coded, 12
// bits, ...) is decoded by libtiff and written losslessly instead, when
// libtiff can decode it; false (refused) when it cannot.
bool decide_jpeg_process(vrx_state& state, TIFF* input, bool tiled)
{
    vrx_buffer stored;
    uint64_t size = 0;
    uint8_t code = 0, precision = 0;
    // Data without a readable frame is refused later, as malformed.
    if (!read_first_stored(input, tiled, stored, size) ||
        !vrx_jpeg_find_frame(stored.get(), size, code, precision) || vrx_jpeg_frame_shown(code, precision))
        return true;
    vrx_buffer decoded;
    std::string reason;
    if (!vrx_decode_stored(input, state, tiled, 0, decoded, reason)) {
        vrx_unsupported(state, "", ": ", "its JPEG process cannot be shown in PDF");
        return false;
    }
    state.transcode = DATA_REENCODE;
    state.page_filter = state.default_compression;
    return true;
}

}  // namespace

bool vrx_decide_compression(vrx_state& state, TIFF* input, bool tiled)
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
        // which PDF's /Predictor 2 undoes. Samples wider than 8 bits are
        // always converted: PDF reads them high byte first.
        uint16_t predictor = PREDICTOR_NONE;
        TIFFGetField(input, TIFFTAG_PREDICTOR, &predictor);
        if (predictor == PREDICTOR_NONE || predictor == PREDICTOR_HORIZONTAL) {
            state.transcode = DATA_PASS_THROUGH;
            state.page_filter = FILTER_FLATE;
            state.input_predictor = predictor;
        }
    } else if (state.input_compression == COMPRESSION_JPEG &&
               !(state.sample_ops & (SAMPLES_UNASSOC_ALPHA | SAMPLES_ASSOC_ALPHA | SAMPLES_DROP_EXTRA))) {
        state.transcode = DATA_PASS_THROUGH;
        state.page_filter = FILTER_DCT;
    }
    if (state.transcode == DATA_REENCODE)
        state.page_filter = state.default_compression;

    if (state.input_compression == COMPRESSION_JPEG && state.planar_config == PLANARCONFIG_SEPARATE) {
        vrx_unsupported(state, "", " with ", "JPEG compression and separated planar configuration");
        return false;
    }
    if (state.transcode == DATA_PASS_THROUGH && state.page_filter == FILTER_DCT &&
        !decide_jpeg_process(state, input, tiled))
        return false;
    if (state.transcode == DATA_PASS_THROUGH && state.page_filter == FILTER_DCT && !tiled) {
        // JPEG strips that are sound but cannot form one stream (tables that
        // change between strips, say) are decoded and re-encoded instead.
        switch (vrx_join_jpeg_strips(state, input, state.joined_jpeg)) {
        case vrx_jpeg_result::joined: break;
        case vrx_jpeg_result::failed: return false;
        case vrx_jpeg_result::unjoinable:
            state.transcode = DATA_REENCODE;
            state.page_filter = state.default_compression;
            break;
        }
    }
    // Stored JPEG tiles take the shared tables in front of their own data:
    // tables that cannot be walked are refused here, so that a check of the
    // page refuses them as the conversion does.
    if (state.transcode == DATA_PASS_THROUGH && state.page_filter == FILTER_DCT && tiled) {
        uint32_t tables_size = 0;
        void* tables = nullptr;
        if (TIFFGetField(input, TIFFTAG_JPEGTABLES, &tables_size, &tables) == 1 && tables != nullptr &&
            tables_size > 4 && vrx_jpeg_tables_length(static_cast<const uint8_t*>(tables), tables_size) < 2) {
            vrx_fail(state, VRX_PROBLEM_DAMAGED, 0, "Can't process JPEG data in input file %s", vrx_page_name(state));
            return false;
        }
    }
    // Decoded JPEG tiles come from libjpeg as RGB; the RGBA reader that
    // converts YCbCr works on whole images only.
    if (state.input_compression == COMPRESSION_JPEG && state.transcode == DATA_REENCODE && tiled &&
        (state.sample_ops & SAMPLES_YCBCR_DECODE)) {
        if (TIFFSetField(input, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) != 1) {
            vrx_fail_because(state, VRX_PROBLEM_UNSUPPORTED, "YCbCr tiles libtiff cannot turn into RGB", "",
                             "No support for YCbCr to RGB in tile for %s", vrx_page_name(state));
            return false;
        }
        state.sample_ops &= ~uint32_t(SAMPLES_YCBCR_DECODE);
    }
    // Other YCbCr tiles are read as one image (vrx_read_whole): the page is
    // not tiled here. Contiguous ones are converted tile by tile; the rest
    // goes through libtiff's RGBA reader, whose refusals (subsampled planes,
    // say) come here, so that a check of the page refuses it as the
    // conversion does.
    if (state.transcode == DATA_REENCODE && (state.sample_ops & SAMPLES_YCBCR_DECODE) &&
        state.input_compression != COMPRESSION_JPEG &&
        !(TIFFIsTiled(input) && state.planar_config == PLANARCONFIG_CONTIG)) {
        TIFFRGBAImage image;
        char reason[1024] = {};
        if (!TIFFRGBAImageBegin(&image, input, 0, reason)) {
            vrx_unsupported(state, "", ": ", "libtiff's YCbCr conversion cannot read it (%s)", reason);
            return false;
        }
        TIFFRGBAImageEnd(&image);
    }
    return true;
}
