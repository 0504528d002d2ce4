/*
 * Carries decoded image data to the PDF: it allocates buffers, converts samples in place and
 * compresses the result. Flate data is compressed by the deflate code and written through vrx_put,
 * while Group 4 data is written by libtiff's encoder through the output handle, so its size is
 * measured from the handle's count. An image can be encoded in one call or in bands through
 * vrx_band_encoder. Encoding functions return the bytes written, or 0 after reporting a failure.
 * The output is muted while libtiff's own bookkeeping must stay out of the PDF.
 */
#include "image_io.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "output.h"
#include "samples.h"
#include "workers.h"

// The old buffer is released first, so after a failure the object is empty rather than holding its
// former contents. A request for 0 bytes counts as a failure.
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
    // Any other single-sample image, a palette one included, goes as min-is-black.
    if (samples == 1)
        return state.input_photometric == PHOTOMETRIC_MINISWHITE ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;
    return samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_SEPARATED;
}

// A refusal of the PDF's file is the output's problem; an encoder that
// gave up with the file sound ran out of memory.
void report_write_failure(vrx_state& state, TIFF* output, bool tile)
{
    // This has to be asked before anything else is written, since the handle's state decides which
    // problem is named.
    const vrx_output& out = *vrx_output::of(output);
    const int kind = out.failed() ? VRX_PROBLEM_OUTPUT : VRX_PROBLEM_MEMORY;
    if (tile)
        vrx_fail(state, kind, out.error_number(), "Error writing encoded tile to output PDF %s", TIFFFileName(output));
    else
        vrx_fail(state, kind, out.error_number(), "Error writing encoded strip to output PDF %s",
                 TIFFFileName(output));
}

}  // namespace

void vrx_fail_allocation(vrx_state& state, uint64_t bytes, bool tile)
{
    vrx_fail(state, VRX_PROBLEM_MEMORY, 0, "Can't allocate %llu bytes of memory for %s, %s",
             static_cast<unsigned long long>(bytes), tile ? "vrx_readwrite_pdf_image_tile" : "vrx_readwrite_pdf_image",
             vrx_page_name(state));
}

// A size of 0 also returns 0 with no problem recorded, so the return value alone doesn't tell a
// failure from empty data.
uint64_t vrx_put_encoded(vrx_state& state, TIFF* output, const uint8_t* data, uint64_t size, bool tile)
{
    const uint64_t written = vrx_put(output, data, size);
    if (written != size || vrx_output::of(output)->failed()) {
        report_write_failure(state, output, tile);
        return 0;
    }
    return written;
}

vrx_deflate_params vrx_reencode_deflate(const vrx_state& state, uint32_t width, uint16_t samples)
{
    // Rows are padded to whole bytes: 10 pixels of one 1-bit sample take 2 bytes. The product is
    // formed in 64 bits.
    const uint64_t row = (uint64_t(width) * samples * state.bits_per_sample + 7) / 8;
    // The PNG filters work on bytes, a pixel's width apart: on 16-bit
    // samples as on 8-bit ones, not on samples packed into bytes.
    const uint16_t pixel_bytes = static_cast<uint16_t>(samples * (state.bits_per_sample == 16 ? 2 : 1));
    vrx_deflate_params params = vrx_image_deflate_params(pixel_bytes, row);
    // Samples packed into bytes have no whole-byte distance between pixels, so prediction is
    // switched off for them.
    if (state.bits_per_sample != 8 && state.bits_per_sample != 16)
        params.predictor = vrx_deflate_params::none;
    return params;
}

namespace {

uint64_t deflate_strip(vrx_state& state, TIFF* output, const uint8_t* buffer, uint64_t bytes, uint32_t width,
                       uint16_t samples, bool tile)
{
    uint64_t written = 0;
    // The callback adds up what was really written and returns false on a short write, so the
    // compressor learns that the output stopped taking data.
    const bool ok = vrx_deflate_chunked(buffer, bytes, vrx_reencode_deflate(state, width, samples), state.workers,
                                        [&](const uint8_t* piece, size_t n) {
                                            const uint64_t put = vrx_put(output, piece, n);
                                            written += put;
                                            return put == n;
                                        });
    if (!ok || vrx_output::of(output)->failed()) {
        report_write_failure(state, output, tile);
        return 0;
    }
    return written;
}

}  // namespace

namespace {

// Tells the output handle the image's fields for libtiff's Group 4 encoder.
// Nothing can reach the PDF while the fields are set; a field that is not
// taken would encode this image with the last one's settings.
bool set_g4_fields(vrx_state& state, TIFF* output, uint32_t width, uint32_t length, uint16_t samples)
{
    // The output is unmuted whether or not a field was refused; an early return between the two
    // calls would silence everything written later.
    vrx_output* out = vrx_output::of(output);
    out->mute();
    // The chain stops at the first field refused. Rows per strip equals the length, which makes
    // the whole image one strip, as the callers writing strip 0 expect.
    const bool ok = TIFFSetField(output, TIFFTAG_PHOTOMETRIC, encoder_photometric(state, samples)) == 1 &&
                    TIFFSetField(output, TIFFTAG_BITSPERSAMPLE, state.bits_per_sample) == 1 &&
                    TIFFSetField(output, TIFFTAG_SAMPLESPERPIXEL, samples) == 1 &&
                    TIFFSetField(output, TIFFTAG_IMAGEWIDTH, width) == 1 &&
                    TIFFSetField(output, TIFFTAG_IMAGELENGTH, length) == 1 &&
                    TIFFSetField(output, TIFFTAG_ROWSPERSTRIP, length) == 1 &&
                    TIFFSetField(output, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1 &&
                    TIFFSetField(output, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) == 1 &&
                    TIFFSetField(output, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4) == 1;
    out->unmute();
    return ok;
}

}  // namespace

uint64_t vrx_encode_strip(vrx_state& state, TIFF* output, uint8_t* buffer, uint64_t bytes, uint32_t width,
                          uint32_t length, uint16_t samples, bool tile)
{
    // Every filter other than Flate falls through to Group 4.
    if (state.page_filter == FILTER_FLATE)
        return deflate_strip(state, output, buffer, bytes, width, samples, tile);
    vrx_output* out = vrx_output::of(output);
    if (!set_g4_fields(state, output, width, length, samples)) {
        report_write_failure(state, output, tile);
        return 0;
    }
    // libtiff writes the strip itself, so the size is the growth of the handle's count. It is
    // taken after the fields are set, just before encoding.
    const uint64_t before = out->written();
    if (TIFFWriteEncodedStrip(output, 0, buffer, static_cast<tmsize_t>(bytes)) == -1 || out->failed()) {
        report_write_failure(state, output, tile);
        return 0;
    }
    return out->written() - before;
}

vrx_band_encoder::vrx_band_encoder(vrx_state& state, TIFF* output, uint32_t width, uint32_t length,
                                   uint16_t samples)
    : state_(state), output_(output), row_((uint64_t(width) * samples * state.bits_per_sample + 7) / 8),
      length_(length)
{
    // The stream is told the total size at the start. Its callback holds this object's address, so
    // the encoder must stay in place while the stream is in use.
    if (state.page_filter == FILTER_FLATE) {
        deflate_.reset(new vrx_deflate_stream(vrx_reencode_deflate(state, width, samples), row_ * length,
                                              state.workers, [this](const uint8_t* piece, size_t n) {
                                                  const uint64_t put = vrx_put(output_, piece, n);
                                                  written_ += put;
                                                  return put == n;
                                              }));
        return;
    }
    // Group 4 rows go one by one into the page's single strip.
    before_ = vrx_output::of(output)->written();
    // add() steps through its data by row_, so libtiff's idea of a row must have the same size;
    // otherwise rows would be read from the wrong places.
    ok_ = set_g4_fields(state, output, width, length, samples) && uint64_t(TIFFScanlineSize64(output)) == row_;
    if (!ok_)
        fail();
}

// Reports only if no error is recorded yet, so the first cause is kept. From then on the encoder
// refuses further work; returning false lets callers pass the result straight on.
bool vrx_band_encoder::fail()
{
    if (state_.error_flag == 0)
        report_write_failure(state_, output_, false);
    ok_ = false;
    return false;
}

bool vrx_band_encoder::add(const uint8_t* data, uint32_t rows)
{
    if (!ok_)
        return false;
    // row_at_ never exceeds length_, so the subtraction can't wrap, whereas adding rows to row_at_
    // might.
    if (rows > length_ - row_at_)
        return fail();
    if (deflate_) {
        if (!deflate_->add(data, row_ * rows) || vrx_output::of(output_)->failed())
            return fail();
    } else {
        // Group 4 codes each row against the one above, so rows have to go in order; row_at_
        // carries the position from one band to the next.
        for (uint32_t r = 0; r < rows; ++r)
            if (TIFFWriteScanline(output_, const_cast<uint8_t*>(data + r * row_), row_at_ + r, 0) != 1)
                return fail();
        if (vrx_output::of(output_)->failed())
            return fail();
    }
    row_at_ += rows;
    return true;
}

uint64_t vrx_band_encoder::finish()
{
    // Missing rows are a failure too: the image's declared height would not match its data.
    if (!ok_ || row_at_ != length_) {
        fail();
        return 0;
    }
    vrx_output* out = vrx_output::of(output_);
    if (deflate_) {
        // Finishing may still send data through the callback, so written_ is complete only
        // afterwards.
        if (!deflate_->finish() || out->failed()) {
            fail();
            return 0;
        }
        return written_;
    }
    // The encoder's last bits and the end of the strip's data.
    if (TIFFFlushData(output_) != 1 || out->failed()) {
        fail();
        return 0;
    }
    // The count includes what the flush just wrote, which is why it is read last.
    return out->written() - before_;
}

void vrx_write_advance_directory(vrx_state& state, TIFF* output)
{
    // Writing a directory makes libtiff start a fresh one for the next image. The directory's
    // bytes have no place in a PDF, so the output is muted meanwhile.
    vrx_output* out = vrx_output::of(output);
    out->mute();
    if (!TIFFWriteDirectory(output)) {
        vrx_fail(state, out->failed() ? VRX_PROBLEM_OUTPUT : VRX_PROBLEM_MEMORY, out->error_number(),
                 "Error writing virtual directory to output PDF %s", TIFFFileName(output));
        return;
    }
    out->unmute();
}

uint64_t vrx_input_size(TIFF* input)
{
    TIFFSizeProc size = TIFFGetSizeProc(input);
    // A result of 0 can mean that the handle has no size function, not only that the input is
    // empty.
    return size != nullptr ? static_cast<uint64_t>(size(TIFFClientdata(input))) : 0;
}

namespace {

}  // namespace

// Copies out the few fields a conversion needs, so that pieces can be converted on several threads
// without touching the state. In a mask pass the alpha is kept instead of the colours.
vrx_sample_recipe vrx_sample_recipe_of(const vrx_state& state)
{
    return {state.sample_ops | (state.mask_pass ? uint32_t(SAMPLES_ALPHA_ONLY) : 0u), state.input_photometric,
            state.samples_per_pixel, state.decoded_bits, state.image_width};
}

// Tells how large the buffer must be before converting in place. Only samples narrower than 16
// bits grow: 100 pixels of three 8-bit samples go from 300 bytes to 600.
uint64_t vrx_converted_room(const vrx_sample_recipe& recipe, uint64_t bytes, uint64_t pixels)
{
    if (!(recipe.ops & SAMPLES_SIXTEEN_BITS) || recipe.bits >= 16)
        return bytes;
    return std::max(bytes, pixels * recipe.samples_per_pixel * 2);
}

// Converts in place and returns the new length. When samples are widened, the buffer must have the
// room vrx_converted_room gives.
uint64_t vrx_convert_pixels(const vrx_sample_recipe& recipe, uint8_t* data, uint64_t bytes, uint64_t pixels)
{
    if (recipe.ops & SAMPLES_SIXTEEN_BITS) {
        // 16-bit samples are converted as they come, narrower ones row by row.
        const uint16_t samples = recipe.samples_per_pixel;
        // Samples that already have 16 bits can go as one long row. Narrower ones need the real
        // rows, because packed rows end on a byte boundary.
        if (recipe.bits == 16)
            bytes = vrx_sample_to_16_bits(data, 1, bytes / 2, 16);
        else if (recipe.width != 0)
            bytes = vrx_sample_to_16_bits(data, pixels / recipe.width, uint64_t(recipe.width) * samples, recipe.bits);
        // The extra sample: alpha for the soft mask, or dropped.
        if (recipe.ops & (SAMPLES_UNASSOC_ALPHA | SAMPLES_ASSOC_ALPHA | SAMPLES_DROP_EXTRA)) {
            // The extra sample is taken to be the last of the pixel: with four samples, the mask
            // keeps the one at index 3 and the image keeps the three from index 0.
            const uint16_t colours = static_cast<uint16_t>(samples - 1);
            bytes = (recipe.ops & SAMPLES_ALPHA_ONLY) ? vrx_sample_keep_16_bits(data, pixels, colours, 1, samples)
                                                      : vrx_sample_keep_16_bits(data, pixels, 0, colours, samples);
        }
        // Sixteen-bit output is finished here and doesn't reach the steps below.
        return bytes;
    }
    // Gray stored min-is-white has its white at 0.
    const bool white_is_zero = recipe.photometric == PHOTOMETRIC_MINISWHITE;
    const uint16_t colours = recipe.samples_per_pixel - 1;
    // At most one of these three applies, with unassociated alpha taking precedence. Each may
    // shorten the data.
    if (recipe.ops & SAMPLES_UNASSOC_ALPHA)
        bytes = vrx_sample_rgba_to_rgb(data, pixels, colours, white_is_zero);
    else if (recipe.ops & SAMPLES_ASSOC_ALPHA)
        bytes = vrx_sample_rgbaa_to_rgb(data, pixels, colours, white_is_zero);
    else if (recipe.ops & SAMPLES_DROP_EXTRA)
        bytes = vrx_sample_drop_extra(data, pixels, colours, recipe.samples_per_pixel);
    // Runs after the extra sample is gone, on the pixels as the step above left them.
    if (recipe.ops & SAMPLES_LAB_UNSIGN)
        bytes = vrx_sample_lab_signed_to_unsigned(data, pixels);
    return bytes;
}

uint64_t vrx_convert_samples(vrx_state& state, uint8_t* data, uint64_t bytes, uint64_t pixels)
{
    constexpr uint64_t piece_bytes = uint64_t(1) << 20;
    const vrx_sample_recipe recipe = vrx_sample_recipe_of(state);
    // Without any of these operations there is nothing to share out among threads.
    const bool converts = (recipe.ops & (SAMPLES_UNASSOC_ALPHA | SAMPLES_ASSOC_ALPHA | SAMPLES_DROP_EXTRA |
                                         SAMPLES_LAB_UNSIGN | SAMPLES_SIXTEEN_BITS)) != 0;
    // Samples that grow are converted in place row by row, on this thread.
    const bool grows = vrx_converted_room(recipe, bytes, pixels) > bytes;
    // Pieces are cut at pixel boundaries, which needs a whole number of bytes per pixel and no row
    // padding. The product test below catches both: 9 bytes for 4 pixels gives 2, and 2 * 4 is not
    // 9. Data under two pieces also stays on this thread.
    const uint64_t pixel_bytes = pixels != 0 ? bytes / pixels : 0;
    if (!converts || grows || state.workers == nullptr || state.workers->threads() < 2 || bytes < 2 * piece_bytes ||
        pixel_bytes == 0 || pixel_bytes * pixels != bytes)
        return vrx_convert_pixels(recipe, data, bytes, pixels);

    // On the workers, piece by piece: each piece is converted in place at
    // its own start, then moved down to follow the pieces before it. A
    // converted piece is never longer than it was, so the move never
    // reaches a piece still being converted.
    const uint64_t piece_pixels = std::max<uint64_t>(1, piece_bytes / pixel_bytes);
    // Rounded up to take in a short last piece: a million 3-byte pixels at 349525 a piece make 3
    // pieces, the last of 300950 pixels.
    const size_t pieces = static_cast<size_t>((pixels + piece_pixels - 1) / piece_pixels);
    // Each worker writes only its own piece's slot, so the slots need no lock.
    std::vector<uint64_t> converted(pieces, 0);
    uint64_t done = 0;
    state.workers->ordered(
        pieces, state.workers->default_window(),
        [&](size_t k) {
            const uint64_t first = k * piece_pixels, count = std::min(piece_pixels, pixels - first);
            converted[k] = vrx_convert_pixels(recipe, data + first * pixel_bytes, count * pixel_bytes, count);
            return true;
        },
        [&](size_t k) {
            // The moves must run in piece order, since done is the sum of the pieces before. Going
            // from 4 bytes a pixel to 3, piece 1 moves from 1048576 down to 786432. Source and
            // target can overlap, hence memmove.
            std::memmove(data + done, data + k * piece_pixels * pixel_bytes, static_cast<size_t>(converted[k]));
            done += converted[k];
            return true;
        });
    return done;
}
