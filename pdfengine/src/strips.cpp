#include "strips.h"

#include <algorithm>
#include <cstring>
#include <memory>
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


// The single stored strip, copied unchanged (bits reversed for fill order 2).
uint64_t copy_raw_strip(vrx_state& state, TIFF* input, TIFF* output)
{
    if (state.data_size == 0 || state.data_size > vrx_input_size(input)) {
        vrx_fail(state, VRX_PROBLEM_DAMAGED, 0, "Error on decoding strip %u of %s", 0u, vrx_page_name(state));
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
        vrx_fail_allocation(state, state.data_size, false);
        return 0;
    }
    tmsize_t got = TIFFReadRawStrip(input, 0, buffer.get(), static_cast<tmsize_t>(state.data_size));
    if (got != static_cast<tmsize_t>(state.data_size)) {
        vrx_fail(state, VRX_PROBLEM_DAMAGED, 0, "Error on decoding strip %u of %s", 0u, vrx_page_name(state));
        return 0;
    }
    if (state.input_fill_order == FILLORDER_LSB2MSB)
        TIFFReverseBits(buffer.get(), static_cast<tmsize_t>(state.data_size));
    return vrx_put(output, buffer.get(), state.data_size);
}

void fail_jpeg(vrx_state& state)
{
    vrx_fail(state, VRX_PROBLEM_DAMAGED, 0, "Can't process JPEG data in input file %s", vrx_page_name(state));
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

// Where strip s of a run of strips goes and how many bytes it holds.
struct strip_places {
    uint32_t first = 0;  // the run's first strip
    size_t count = 0;
    uint8_t* target = nullptr;  // strip `first` goes here, each next one
    uint64_t strip = 0;         // bytes further on
    uint64_t end = 0;           // bytes of the run's target in all
    uint8_t* at(size_t k) const { return target + k * strip; }
    tmsize_t limit(size_t k) const { return static_cast<tmsize_t>(std::min<uint64_t>(strip, end - k * strip)); }
};

// Decodes a run of strips of a contiguous page on the workers, each into
// its own place, and reports the outcome in strip order as the one-thread
// loop below would: its warnings, then the first damaged strip. Anything
// unusual (a handle that cannot be had, a strip of an unexpected size) and
// the run is decoded on the calling thread instead, nothing reported yet.
parallel_decode decode_strips_on_workers(vrx_state& state, const strip_places& run)
{
    if (state.workers == nullptr || state.input_handles == nullptr || run.count < 2 ||
        state.input_compression == COMPRESSION_JPEG || state.input_compression == COMPRESSION_OJPEG)
        return parallel_decode::not_done;
    const uint32_t directory = state.page_list[state.current_page].directory;
    std::vector<decoded_strip> results(run.count);
    state.workers->ordered(
        run.count, run.count,
        [&](size_t k) {
            decoded_strip& r = results[k];
            vrx_input_handle* h = state.input_handles->on(directory);
            if (h == nullptr) {
                r.unavailable = true;
                return false;
            }
            h->warnings.clear();
            r.got = vrx_read_capturing_errors(h->messages, [&] {
                return TIFFReadEncodedStrip(h->tif, run.first + static_cast<uint32_t>(k), run.at(k), run.limit(k));
            });
            r.damaged = r.got < 0 || !h->messages.input_error_text.empty();
            r.reason = h->messages.input_error_text;
            r.warnings.swap(h->warnings);
            return !r.damaged;
        },
        [](size_t) { return true; });
    // Only a strip of exactly its expected size, or a damaged one after
    // sound strips, is taken as the loop would have found it.
    for (size_t k = 0; k < run.count; ++k) {
        const decoded_strip& r = results[k];
        if (r.unavailable || (!r.damaged && r.got != run.limit(k)))
            return parallel_decode::not_done;
        if (r.damaged)
            break;
    }
    for (size_t k = 0; k < run.count; ++k) {
        const decoded_strip& r = results[k];
        vrx_replay_warnings(r.warnings);
        if (r.damaged) {
            vrx_report_damaged(state, false, run.first + static_cast<uint32_t>(k),
                               r.reason.empty() ? std::string("the decoder gave up") : r.reason);
            return parallel_decode::failed;
        }
    }
    return parallel_decode::done;
}

// Decodes a run of strips of a contiguous page; false on failure. A strip
// that gives fewer bytes than it holds leaves the rest of its place zero.
bool decode_strip_run(vrx_state& state, TIFF* input, const strip_places& run)
{
    switch (decode_strips_on_workers(state, run)) {
    case parallel_decode::done: return true;
    case parallel_decode::failed: return false;
    case parallel_decode::not_done: break;
    }
    for (size_t k = 0; k < run.count; ++k) {
        const tmsize_t limit = run.limit(k);
        const tmsize_t got =
            vrx_read_decoded(state, input, false, run.first + static_cast<uint32_t>(k), run.at(k), limit);
        if (got == -1)
            return false;
        if (got < limit)
            std::memset(run.at(k) + got, 0, static_cast<size_t>(limit - got));
    }
    return true;
}

// Decodes the strip rows [first, first + count) of a page of separate
// planes (`rows` strips per plane), each strip row's planes interleaved into
// pixels at `target`, `bytes` in all; false on failure.
bool decode_planar_strips(vrx_state& state, TIFF* input, uint32_t first, uint32_t count, uint32_t rows,
                          uint8_t* target, uint64_t bytes)
{
    const tmsize_t strip_size = TIFFStripSize(input);
    const uint16_t planes = state.samples_per_pixel;
    vrx_buffer plane;
    if (!plane.allocate(uint64_t(strip_size) * planes)) {
        vrx_fail_allocation(state, uint64_t(strip_size) * planes, false);
        return false;
    }
    uint64_t offset = 0;
    for (uint32_t g = first; g < first + count; ++g) {
        uint64_t read = 0;
        for (uint16_t m = 0; m < planes; ++m) {
            const uint32_t s = g + m * rows;
            tmsize_t got = vrx_read_decoded(state, input, false, s, plane.get() + read, strip_size);
            if (got == -1)
                return false;
            read += static_cast<uint64_t>(got);
        }
        if (read > bytes - offset)
            read = (bytes - offset) / planes * planes;
        offset += vrx_sample_planar_separate_to_contig(target + offset, plane.get(), read, planes);
    }
    return true;
}

// Decodes every strip into the first `bytes` bytes of `buffer` (planes
// interleaved); false on failure.
bool decode_strips(vrx_state& state, TIFF* input, vrx_buffer& buffer, uint64_t bytes)
{
    const uint32_t strips = TIFFNumberOfStrips(input);
    const tmsize_t strip_size = TIFFStripSize(input);
    if (!(state.sample_ops & SAMPLES_PLANES_INTERLEAVE)) {
        if (strip_size <= 0) {
            vrx_report_damaged(state, false, 0, "its decoded size is zero");
            return false;
        }
        strip_places run;
        run.count = static_cast<size_t>(std::min<uint64_t>(strips, (bytes + strip_size - 1) / strip_size));
        run.target = buffer.get();
        run.strip = uint64_t(strip_size);
        run.end = bytes;
        return decode_strip_run(state, input, run);
    }
    const uint32_t rows = strips / state.samples_per_pixel;
    return decode_planar_strips(state, input, 0, rows, rows, buffer.get(), bytes);
}

// libtiff's RGBA rendering of YCbCr data, kept in stored order: the page
// matrix applies the orientation.
class rgba_rendering {
public:
    rgba_rendering(vrx_state& state, TIFF* input) : state_(state), input_(input)
    {
        begun_ = TIFFRGBAImageOK(input, message_) == 1 && TIFFRGBAImageBegin(&image_, input, 0, message_) == 1;
        if (begun_)
            image_.req_orientation = static_cast<uint16_t>(
                state.page_orientation >= 1 && state.page_orientation <= 8 ? state.page_orientation
                                                                            : ORIENTATION_TOPLEFT);
    }
    ~rgba_rendering()
    {
        if (begun_)
            TIFFRGBAImageEnd(&image_);
    }
    rgba_rendering(const rgba_rendering&) = delete;
    rgba_rendering& operator=(const rgba_rendering&) = delete;

    // Rows [first, first + rows) as 32-bit pixels at `target`; false
    // (reported) when libtiff cannot render them.
    bool rows(uint8_t* target, uint32_t first, uint32_t rows)
    {
        const bool read = vrx_read_capturing_errors(state_, [&] {
            if (!begun_)
                return false;
            image_.row_offset = static_cast<int>(first);
            image_.col_offset = 0;
            return TIFFRGBAImageGet(&image_, reinterpret_cast<uint32_t*>(target), state_.image_width, rows) == 1;
        });
        if (!begun_ && state_.input_error_text.empty() && message_[0] != 0)
            state_.input_error_text = std::string(TIFFFileName(input_)) + ": " + message_;
        if (!read || !state_.input_error_text.empty()) {
            const std::string library = state_.input_error_text;
            vrx_fail_because(state_, VRX_PROBLEM_DAMAGED, "", library, "%s: the image data is damaged: %s",
                             vrx_page_name(state_), library.empty() ? "libtiff cannot read it" : library.c_str());
            return false;
        }
        return true;
    }

private:
    vrx_state& state_;
    TIFF* input_;
    TIFFRGBAImage image_{};
    bool begun_ = false;
    char message_[1024] = "";  // why libtiff cannot render the page
};

// Rows of a page whose strips are larger than a band, read one by one in
// order (libtiff decodes a strip row by row and reads its stored data a
// piece at a time). Separate planes are read through a handle of their own
// each, so that every plane is read straight through.
class row_reader {
public:
    row_reader(vrx_state& state, TIFF* input, uint64_t row_bytes)
        : state_(state), input_(input), row_(row_bytes)
    {
        if (state.sample_ops & SAMPLES_PLANES_INTERLEAVE) {
            planes_ = state.samples_per_pixel;
            handles_.reset(new vrx_input_handles(state.input_path, planes_, state.directory_offsets));
            plane_row_ = row_bytes / planes_;
        }
    }

    // Rows [first, first + rows) at `target`; false (reported) on failure.
    bool read(uint8_t* target, uint32_t first, uint32_t rows)
    {
        if (planes_ == 1) {
            for (uint32_t r = first; r < first + rows; ++r, target += row_)
                if (!read_row(input_, state_, nullptr, target, r, 0))
                    return false;
            return true;
        }
        if (!plane_rows_.allocate(row_)) {
            vrx_fail_allocation(state_, row_, false);
            return false;
        }
        const uint32_t directory = state_.page_list[state_.current_page].directory;
        for (uint32_t r = first; r < first + rows; ++r, target += row_) {
            for (uint16_t m = 0; m < planes_; ++m) {
                vrx_input_handle* h = handles_->of(m, directory);
                if (h == nullptr) {
                    vrx_report_damaged(state_, false, TIFFComputeStrip(input_, r, m), "the file cannot be read again");
                    return false;
                }
                if (!read_row(h->tif, h->messages, &h->warnings, plane_rows_.get() + m * plane_row_, r, m))
                    return false;
            }
            vrx_sample_planar_separate_to_contig(target, plane_rows_.get(), plane_row_ * planes_, planes_);
        }
        return true;
    }

private:
    bool read_row(TIFF* tif, vrx_state& messages, std::vector<std::pair<std::string, std::string>>* warnings,
                  uint8_t* target, uint32_t row, uint16_t plane)
    {
        if (warnings != nullptr)
            warnings->clear();
        const int got =
            vrx_read_capturing_errors(messages, [&] { return TIFFReadScanline(tif, target, row, plane); });
        if (warnings != nullptr)
            vrx_replay_warnings(*warnings);
        if (got == 1 && messages.input_error_text.empty())
            return true;
        vrx_report_damaged(state_, false, TIFFComputeStrip(input_, row, plane),
                           messages.input_error_text.empty() ? std::string("the decoder gave up")
                                                             : messages.input_error_text);
        return false;
    }

    vrx_state& state_;
    TIFF* input_;
    uint64_t row_;
    uint16_t planes_ = 1;
    uint64_t plane_row_ = 0;
    std::unique_ptr<vrx_input_handles> handles_;
    vrx_buffer plane_rows_;
};

// The decoded bytes one band of rows holds at most. On several threads a
// band is compressed in chunks on all of them and waits for its slowest
// chunk: 16 MiB per thread keep that wait short against the band's work
// (A4 and Letter pages at 300 ppi fit one band). One thread waits for
// nothing: a few MiB do.
uint64_t band_budget(const vrx_state& state)
{
    constexpr uint64_t one_thread = uint64_t(4) << 20, per_thread = uint64_t(16) << 20;
    constexpr uint64_t ceiling = uint64_t(64) << 20;
    if (state.workers == nullptr || state.workers->threads() < 2)
        return one_thread;
    return std::min(ceiling, per_thread * state.workers->threads());
}

uint32_t rows_per_strip(const vrx_state& state, TIFF* input)
{
    uint32_t rows = state.image_length;
    TIFFGetFieldDefaulted(input, TIFFTAG_ROWSPERSTRIP, &rows);
    return std::min(std::max(rows, 1u), std::max(state.image_length, 1u));
}

// The whole page decoded and converted in one buffer, encoded as one strip.
uint64_t reencode_whole(vrx_state& state, TIFF* input, TIFF* output)
{
    const uint64_t pixels = uint64_t(state.image_width) * state.image_length;
    const uint64_t room = vrx_converted_room(vrx_sample_recipe_of(state), state.data_size, pixels);
    vrx_buffer buffer;
    if (!buffer.allocate(room)) {
        vrx_fail_allocation(state, room, false);
        return 0;
    }
    if ((state.sample_ops & SAMPLES_YCBCR_DECODE) && TIFFIsTiled(input) &&
        state.planar_config == PLANARCONFIG_CONTIG) {
        if (!vrx_read_ycbcr_tiles(state, input, buffer.get()))
            return 0;
        state.data_size = pixels * 3;
    } else if (state.sample_ops & SAMPLES_YCBCR_DECODE) {
        rgba_rendering rendering(state, input);
        if (!rendering.rows(buffer.get(), 0, state.image_length))
            return 0;
        state.data_size = vrx_sample_abgr_to_rgb(buffer.get(), pixels);
    } else {
        if (!decode_strips(state, input, buffer, state.data_size))
            return 0;
        state.data_size = vrx_convert_samples(state, buffer.get(), state.data_size, pixels);
    }
    return vrx_encode_strip(state, output, buffer.get(), state.data_size, state.image_width, state.image_length,
                            state.output_samples, false);
}

// A page larger than a band, decoded, converted and compressed band by
// band: a run of whole strips at a time, or rows read one by one when a
// strip is larger than a band. The bytes are those of the whole page at
// once.
uint64_t reencode_in_bands(vrx_state& state, TIFF* input, TIFF* output, uint64_t band_rows, bool by_strips)
{
    const uint32_t length = state.image_length, width = state.image_width;
    const uint64_t row = state.data_size / length;  // decoded bytes per row, all planes
    const uint32_t strip_rows = rows_per_strip(state, input);
    const bool ycbcr = (state.sample_ops & SAMPLES_YCBCR_DECODE) != 0;
    const bool planar = (state.sample_ops & SAMPLES_PLANES_INTERLEAVE) != 0;
    const uint64_t room = vrx_converted_room(vrx_sample_recipe_of(state), band_rows * row, band_rows * width);
    vrx_buffer band;
    if (!band.allocate(room)) {
        vrx_fail_allocation(state, room, false);
        return 0;
    }
    std::unique_ptr<rgba_rendering> rendering;
    std::unique_ptr<row_reader> rows_one_by_one;
    if (ycbcr)
        rendering.reset(new rgba_rendering(state, input));
    else if (!by_strips)
        rows_one_by_one.reset(new row_reader(state, input, row));
    vrx_band_encoder encoder(state, output, width, length, state.output_samples);
    const uint32_t strips_per_plane = (length + strip_rows - 1) / strip_rows;
    for (uint32_t first = 0; first < length; first += static_cast<uint32_t>(band_rows)) {
        const uint32_t rows = static_cast<uint32_t>(std::min<uint64_t>(band_rows, length - first));
        const uint64_t bytes = uint64_t(rows) * row;
        const uint64_t pixels = uint64_t(width) * rows;
        bool read;
        if (ycbcr) {
            read = rendering->rows(band.get(), first, rows);
        } else if (!by_strips) {
            read = rows_one_by_one->read(band.get(), first, rows);
        } else if (planar) {
            read = decode_planar_strips(state, input, first / strip_rows, (rows + strip_rows - 1) / strip_rows,
                                        strips_per_plane, band.get(), bytes);
        } else {
            strip_places run;
            run.first = first / strip_rows;
            run.count = (rows + strip_rows - 1) / strip_rows;
            run.target = band.get();
            run.strip = uint64_t(strip_rows) * row;
            run.end = bytes;
            read = decode_strip_run(state, input, run);
        }
        if (!read)
            return 0;
        const uint64_t converted = ycbcr ? vrx_sample_abgr_to_rgb(band.get(), pixels)
                                         : vrx_convert_samples(state, band.get(), bytes, pixels);
        if (converted != encoder.row_bytes() * rows) {
            vrx_error(state, "Error writing encoded strip to output PDF %s", TIFFFileName(output));
            return 0;
        }
        if (!encoder.add(band.get(), rows))
            return 0;
    }
    return encoder.finish();
}

uint64_t reencode_image(vrx_state& state, TIFF* input, TIFF* output)
{
    // A page that fits in a band is done at once; so are YCbCr data whose
    // strips are larger than a band, which libtiff renders strip by strip,
    // and pages stored in tiles that are read as one image.
    const uint64_t budget = band_budget(state);
    const uint32_t length = state.image_length;
    if (state.data_size <= budget || length < 2 || state.data_size % length != 0 || TIFFIsTiled(input))
        return reencode_whole(state, input, output);
    const uint64_t row = state.data_size / length;
    const uint32_t strip_rows = rows_per_strip(state, input);
    uint64_t band_rows = std::max<uint64_t>(1, budget / row);
    const bool by_strips = strip_rows <= band_rows;
    if (by_strips)
        band_rows = band_rows / strip_rows * strip_rows;
    else if (state.sample_ops & SAMPLES_YCBCR_DECODE)
        return reencode_whole(state, input, output);
    return reencode_in_bands(state, input, output, band_rows, by_strips);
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
