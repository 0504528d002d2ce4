// Shared pieces of the image writers: checked buffers, direct writes of
// stored data, encoding one strip through the output handle, and the
// directory reset after every image.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "parallel_deflate.h"
#include "state.h"

// A zero-filled buffer.
struct vrx_buffer {
    struct release { void operator()(uint8_t* p) const { std::free(p); } };
    std::unique_ptr<uint8_t[], release> data;
    uint64_t size = 0;

    bool allocate(uint64_t bytes);
    uint8_t* get() const { return data.get(); }
};

// Reports that `bytes` of memory for the page's image (or tile's) data
// could not be had, as a memory problem of the page: the one report of a
// buffer of image data that cannot be allocated, whichever step wanted it.
void vrx_fail_allocation(vrx_state& state, uint64_t bytes, bool tile);

// Encodes `bytes` bytes of `buffer` (rows of width x length pixels of
// `samples` samples) as one strip with the page's filter; the compressed
// bytes land in the PDF. Returns the bytes appended, or 0 on failure.
// Deflate goes through the chunked compressor on the conversion's workers,
// Group 4 through libtiff's encoder.
uint64_t vrx_encode_strip(vrx_state& state, TIFF* output, uint8_t* buffer, uint64_t bytes, uint32_t width,
                          uint32_t length, uint16_t samples, bool tile);

// Encodes an image handed over in bands of whole rows as one strip with the
// page's filter, the compressed bytes landing in the PDF as they come: the
// same bytes as vrx_encode_strip over the whole image, with only a band in
// memory. Deflate goes through the chunked compressor on the workers,
// Group 4 row by row through libtiff's encoder.
class vrx_band_encoder {
public:
    // `width` x `length` pixels of `samples` samples of the page's depth.
    vrx_band_encoder(vrx_state& state, TIFF* output, uint32_t width, uint32_t length, uint16_t samples);
    // The next `rows` rows, `row_bytes()` bytes each; false (reported) on
    // failure.
    bool add(const uint8_t* data, uint32_t rows);
    // Ends the image: the bytes appended to the PDF, 0 on failure (reported).
    uint64_t finish();
    uint64_t row_bytes() const { return row_; }

private:
    bool fail();

    vrx_state& state_;
    TIFF* output_;
    uint64_t row_ = 0;
    uint32_t length_ = 0, row_at_ = 0;
    uint64_t written_ = 0, before_ = 0;
    bool ok_ = true;
    std::unique_ptr<vrx_deflate_stream> deflate_;
};

// The Deflate settings of a re-encoded image `width` pixels wide with
// `samples` samples of the page's depth; its /DecodeParms follow from them.
vrx_deflate_params vrx_reencode_deflate(const vrx_state& state, uint32_t width, uint16_t samples);

// Closes the output handle's open directory with nothing reaching the PDF.
void vrx_write_advance_directory(vrx_state& state, TIFF* output);

// Size of the input file, for checking stored byte counts against it.
uint64_t vrx_input_size(TIFF* input);

// Applies the page's colour conversions to decoded, contiguous samples of
// `pixels` pixels; returns the converted size. Large images are converted
// on the workers.
uint64_t vrx_convert_samples(vrx_state& state, uint8_t* data, uint64_t bytes, uint64_t pixels);

// What the colour conversions of a page need to know, taken from the state
// so that workers can convert while the writer goes on.
struct vrx_sample_recipe {
    uint32_t ops = 0;  // SAMPLES_* of the page
    uint16_t photometric = 0;
    uint16_t samples_per_pixel = 1;
    uint16_t bits = 8;    // bits per sample as decoded
    uint32_t width = 0;   // pixels per row of the data converted
};
// The recipe for rows of the page's width (a tile's recipe takes the tile
// width instead).
vrx_sample_recipe vrx_sample_recipe_of(const vrx_state& state);
// The bytes a buffer of `bytes` decoded bytes of `pixels` pixels needs to
// hold them converted: samples narrower than 16 bits grow.
uint64_t vrx_converted_room(const vrx_sample_recipe& recipe, uint64_t bytes, uint64_t pixels);
// The conversions of `recipe` on `pixels` contiguous pixels of `bytes`
// bytes, in place, on the calling thread; returns the converted size.
uint64_t vrx_convert_pixels(const vrx_sample_recipe& recipe, uint8_t* data, uint64_t bytes, uint64_t pixels);

// Hands image data already encoded to the PDF; its byte count, or 0
// (reported as a write failure of a strip or tile) when it did not all
// land.
uint64_t vrx_put_encoded(vrx_state& state, TIFF* output, const uint8_t* data, uint64_t size, bool tile);
