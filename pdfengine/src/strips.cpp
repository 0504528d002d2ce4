#include "strips.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "analysis.h"
#include "image_io.h"
#include "input_handles.h"
#include "jpeg_join.h"
#include "output.h"
#include "samples.h"
#include "verify.h"
#include "verify_ahead.h"
#include "workers.h"
#include "ycbcr_tiles.h"

namespace {


void fail_allocation(vrx_state& state, uint64_t bytes)
{
    vrx_error(state, "Can't allocate %llu bytes of memory for vrx_readwrite_pdf_image, %s",
              static_cast<unsigned long long>(bytes), vrx_page_name(state));
}

// The single stored strip, copied unchanged (bits reversed for fill order 2).
uint64_t copy_raw_strip(vrx_state& state, TIFF* input, TIFF* output)
{
    if (state.data_size == 0 || state.data_size > vrx_input_size(input)) {
        vrx_error(state, "Error on decoding strip %u of %s", 0u, vrx_page_name(state));
        return 0;
    }
    // Read already, when the page was verified ahead.
    std::vector<uint8_t> kept;
    if (state.verifier != nullptr && state.verifier->take_stored(state.current_page, state.data_size, kept)) {
        if (state.input_fill_order == FILLORDER_LSB2MSB)
            TIFFReverseBits(kept.data(), static_cast<tmsize_t>(kept.size()));
        return vrx_put(output, kept.data(), kept.size());
    }
    vrx_buffer buffer;
    if (!buffer.allocate(state.data_size)) {
        fail_allocation(state, state.data_size);
        return 0;
    }
    tmsize_t got = TIFFReadRawStrip(input, 0, buffer.get(), static_cast<tmsize_t>(state.data_size));
    if (got != static_cast<tmsize_t>(state.data_size)) {
        vrx_error(state, "Error on decoding strip %u of %s", 0u, vrx_page_name(state));
        return 0;
    }
    if (state.input_fill_order == FILLORDER_LSB2MSB)
        TIFFReverseBits(buffer.get(), static_cast<tmsize_t>(state.data_size));
    return vrx_put(output, buffer.get(), state.data_size);
}

void fail_jpeg(vrx_state& state)
{
    vrx_error(state, "Can't process JPEG data in input file %s", vrx_page_name(state));
}


// What a worker found decoding one strip.
struct decoded_strip {
    tmsize_t got = -1;
    bool damaged = false;
    bool unavailable = false;
    std::string reason;
    std::vector<std::pair<std::string, std::string>> warnings;
};

enum class parallel_decode { done, failed, not_done };

// Decodes the strips of a contiguous page on the workers, each into its own
// place in `buffer`, and reports the outcome in strip order as the one-thread
// loop below would: its warnings, then the first damaged strip. Anything
// unusual (a handle that cannot be had, a strip of an unexpected size) and
// the page is decoded on the calling thread instead, nothing reported yet.
parallel_decode decode_strips_on_workers(vrx_state& state, TIFF* input, vrx_buffer& buffer)
{
    const uint32_t strips = TIFFNumberOfStrips(input);
    const tmsize_t strip_size = TIFFStripSize(input);
    if (state.workers == nullptr || state.input_handles == nullptr || strips < 2 || strip_size <= 0 ||
        state.input_compression == COMPRESSION_JPEG || state.input_compression == COMPRESSION_OJPEG)
        return parallel_decode::not_done;
    const uint64_t whole = uint64_t(strip_size);
    const size_t count = static_cast<size_t>(std::min<uint64_t>(strips, (buffer.size + whole - 1) / whole));
    const uint32_t directory = state.page_list[state.current_page].directory;
    std::vector<decoded_strip> results(count);
    auto limit = [&](size_t s) { return static_cast<tmsize_t>(std::min<uint64_t>(whole, buffer.size - s * whole)); };
    state.workers->ordered(
        count, count,
        [&](size_t s) {
            decoded_strip& r = results[s];
            vrx_input_handle* h = state.input_handles->on(directory);
            if (h == nullptr) {
                r.unavailable = true;
                return false;
            }
            h->warnings.clear();
            r.got = vrx_read_capturing_errors(h->messages, [&] {
                return TIFFReadEncodedStrip(h->tif, static_cast<uint32_t>(s), buffer.get() + s * whole, limit(s));
            });
            r.damaged = r.got < 0 || !h->messages.input_error_text.empty();
            r.reason = h->messages.input_error_text;
            r.warnings.swap(h->warnings);
            return !r.damaged;
        },
        [](size_t) { return true; });
    // Only a strip of exactly its expected size, or a damaged one after
    // sound strips, is taken as the loop would have found it.
    for (size_t s = 0; s < count; ++s) {
        const decoded_strip& r = results[s];
        if (r.unavailable || (!r.damaged && r.got != limit(s)))
            return parallel_decode::not_done;
        if (r.damaged)
            break;
    }
    for (size_t s = 0; s < count; ++s) {
        const decoded_strip& r = results[s];
        vrx_replay_warnings(r.warnings);
        if (r.damaged) {
            vrx_report_damaged(state, false, static_cast<uint32_t>(s),
                               r.reason.empty() ? std::string("the decoder gave up") : r.reason);
            return parallel_decode::failed;
        }
    }
    return parallel_decode::done;
}

// Decodes every strip into `buffer` (planes interleaved); false on failure.
bool decode_strips(vrx_state& state, TIFF* input, vrx_buffer& buffer)
{
    const uint32_t strips = TIFFNumberOfStrips(input);
    const tmsize_t strip_size = TIFFStripSize(input);
    uint64_t offset = 0;
    if (!(state.sample_ops & SAMPLES_PLANES_INTERLEAVE)) {
        switch (decode_strips_on_workers(state, input, buffer)) {
        case parallel_decode::done: return true;
        case parallel_decode::failed: return false;
        case parallel_decode::not_done: break;
        }
        for (uint32_t s = 0; s < strips && offset < buffer.size; ++s) {
            uint64_t room = buffer.size - offset;
            tmsize_t limit = static_cast<uint64_t>(strip_size) < room ? strip_size : static_cast<tmsize_t>(room);
            tmsize_t got = vrx_read_decoded(state, input, false, s, buffer.get() + offset, limit);
            if (got == -1)
                return false;
            offset += static_cast<uint64_t>(got);
        }
        return true;
    }
    const uint16_t planes = state.samples_per_pixel;
    const uint32_t rows = strips / planes;
    vrx_buffer plane;
    if (!plane.allocate(uint64_t(strip_size) * planes)) {
        fail_allocation(state, uint64_t(strip_size) * planes);
        return false;
    }
    for (uint32_t g = 0; g < rows; ++g) {
        uint64_t read = 0;
        for (uint16_t m = 0; m < planes; ++m) {
            const uint32_t s = g + m * rows;
            tmsize_t got = vrx_read_decoded(state, input, false, s, plane.get() + read, strip_size);
            if (got == -1)
                return false;
            read += static_cast<uint64_t>(got);
        }
        if (read > buffer.size - offset)
            read = (buffer.size - offset) / planes * planes;
        offset += vrx_sample_planar_separate_to_contig(buffer.get() + offset, plane.get(), read, planes);
    }
    return true;
}

uint64_t reencode_image(vrx_state& state, TIFF* input, TIFF* output)
{
    vrx_buffer buffer;
    if (!buffer.allocate(state.data_size)) {
        fail_allocation(state, state.data_size);
        return 0;
    }
    const uint64_t pixels = uint64_t(state.image_width) * state.image_length;
    if ((state.sample_ops & SAMPLES_YCBCR_DECODE) && TIFFIsTiled(input) &&
        state.planar_config == PLANARCONFIG_CONTIG) {
        if (!vrx_read_ycbcr_tiles(state, input, buffer.get()))
            return 0;
        state.data_size = pixels * 3;
    } else if (state.sample_ops & SAMPLES_YCBCR_DECODE) {
        // libtiff's RGBA rendering, kept in stored order: the page matrix
        // applies the orientation.
        const int stored = state.page_orientation >= 1 && state.page_orientation <= 8 ? state.page_orientation
                                                                                      : ORIENTATION_TOPLEFT;
        const int read = vrx_read_capturing_errors(state, [&] {
            return TIFFReadRGBAImageOriented(input, state.image_width, state.image_length,
                                             reinterpret_cast<uint32_t*>(buffer.get()), stored, 0);
        });
        if (!read || !state.input_error_text.empty()) {
            vrx_fail(state, VRX_PROBLEM_DAMAGED, 0, "%s: the image data is damaged: %s", vrx_page_name(state),
                     state.input_error_text.empty() ? "libtiff cannot read it" : state.input_error_text.c_str());
            return 0;
        }
        state.data_size = vrx_sample_abgr_to_rgb(buffer.get(), pixels);
    } else {
        if (!decode_strips(state, input, buffer))
            return 0;
        state.data_size = vrx_convert_samples(state, buffer.get(), state.data_size, pixels);
    }
    return vrx_encode_strip(state, output, buffer.get(), state.data_size, state.image_width, state.image_length,
                            state.output_samples, false);
}

}  // namespace

uint64_t vrx_readwrite_pdf_image(vrx_state& state, TIFF* input, TIFF* output)
{
    if (state.transcode == DATA_PASS_THROUGH &&
        (state.page_filter == FILTER_CCITT_G4 || state.page_filter == FILTER_FLATE))
        return copy_raw_strip(state, input, output);
    if (state.transcode == DATA_PASS_THROUGH && state.input_compression == COMPRESSION_JPEG) {
        // The analysis has joined the strips already; the stream is written
        // and let go.
        std::vector<uint8_t> joined;
        joined.swap(state.joined_jpeg);
        if (joined.empty() && vrx_join_jpeg_strips(state, input, joined) != vrx_jpeg_result::joined) {
            if (state.error_flag == 0)
                fail_jpeg(state);
            return 0;
        }
        return vrx_put(output, joined.data(), joined.size());
    }
    return reencode_image(state, input, output);
}
