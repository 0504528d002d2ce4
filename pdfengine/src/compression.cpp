// The compression decision of a page: its stored data passed through, or
// decoded and re-encoded, and the PDF filter it gets.
#include "decisions.h"

#include "directory.h"
#include "jpeg_join.h"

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

    if (state.input_compression == COMPRESSION_JPEG && state.planar_config == PLANARCONFIG_SEPARATE) {
        vrx_error(state, "No support for %s with JPEG compression and separated planar configuration",
                  vrx_page_name(state));
        return false;
    }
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
    return true;
}
