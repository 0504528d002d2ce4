#include "verify.h"

bool vrx_decode_stored(TIFF* input, vrx_state& state, bool tiled, uint32_t index, vrx_buffer& scratch,
                       std::string& reason)
{
    const uint64_t size = tiled ? TIFFTileSize64(input) : TIFFStripSize64(input);
    if (size == 0) {
        reason = "the decoded size is zero";
        return false;
    }
    if (scratch.size < size && !scratch.allocate(size)) {
        reason = "no memory for " + std::to_string(size) + " bytes";
        return false;
    }
    state.input_error_text.clear();
    state.capture_input_errors = true;
    const tmsize_t got = tiled ? TIFFReadEncodedTile(input, index, scratch.get(), static_cast<tmsize_t>(size))
                               : TIFFReadEncodedStrip(input, index, scratch.get(), static_cast<tmsize_t>(size));
    state.capture_input_errors = false;
    if (got >= 0 && state.input_error_text.empty())
        return true;
    reason = state.input_error_text.empty() ? "the decoder gave up" : state.input_error_text;
    return false;
}
