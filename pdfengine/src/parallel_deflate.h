// Deflate for the PDF's re-encoded images: one zlib stream made of
// independently compressed chunks of fixed size, each ended on a full flush
// (an empty stored block, byte-aligned), so that the chunks can be
// compressed on any number of threads and the stream's bytes never depend
// on how many there were.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class vrx_workers;

struct vrx_deflate_params {
    enum encoder_kind { libdeflate, zlib };
    // libdeflate (its final-block flag cleared and a full-flush marker
    // added after every chunk but the last) or zlib (ending every chunk
    // but the last on a full flush).
    encoder_kind encoder = libdeflate;
    int level = 1;
    // Bytes of input per chunk; a fixed constant of the format, never
    // derived from the number of threads. With a row predictor a chunk is
    // the whole rows that fit (at least one).
    size_t chunk = size_t(1) << 20;
    // Prediction of 8-bit samples before compression: horizontal
    // differencing (the TIFF predictor, PDF predictor 2), or PNG filters
    // (PDF predictors 10 and up: each row starts with its filter type): one
    // for every row, or for each row the one whose residuals are smallest.
    enum predictor_kind { none, horizontal, png_up, png_average, png_paeth, png_adaptive };
    predictor_kind predictor = none;
    // Bytes per pixel (at least 1) and per row, for a predictor.
    uint16_t colors = 0;
    uint64_t row = 0;
};

// The settings 8-bit images are re-encoded with (`colors` bytes per pixel,
// `row` bytes per row), and the PDF predictor number they need declared
// (1: none).
vrx_deflate_params vrx_image_deflate_params(uint16_t colors, uint64_t row);
unsigned vrx_pdf_predictor(const vrx_deflate_params& params);

// Compresses `size` bytes at `data` into one zlib stream and hands its
// pieces, in order, to `put`, which returns false to stop. Chunks are
// compressed on `pool` (null: on the calling thread). False when the
// compressor fails or `put` refused.
bool vrx_deflate_chunked(const uint8_t* data, uint64_t size, const vrx_deflate_params& params, vrx_workers* pool,
                         const std::function<bool(const uint8_t*, size_t)>& put);

// The same stream made from data handed over piece by piece (bands of an
// image, in order): the chunks are cut at the same places of the image
// whatever the pieces, so the bytes are those of vrx_deflate_chunked over
// the whole. Only a chunk's worth of data is kept between pieces.
class vrx_deflate_stream {
public:
    using put_fn = std::function<bool(const uint8_t*, size_t)>;
    // `size`: the bytes of the whole image, handed over by add() in total.
    vrx_deflate_stream(const vrx_deflate_params& params, uint64_t size, vrx_workers* pool, put_fn put);
    // The next `size` bytes of the image; false once anything failed.
    bool add(const uint8_t* data, uint64_t size);
    // Ends the stream once all of the image was added; false on failure.
    bool finish();
    // Bytes per chunk: pieces of whole chunks are compressed without a copy.
    uint64_t chunk() const { return chunk_; }

private:
    bool start();
    // Compresses the chunks held by `pieces`, in order, on the pool.
    struct piece {
        const uint8_t* data;
        uint64_t length;
        const uint8_t* before;  // the history_ bytes before it, or null
        uint64_t offset;        // in the image
    };
    bool compress(const std::vector<piece>& pieces);

    vrx_deflate_params params_;
    uint64_t size_ = 0, chunk_ = 0, history_ = 0;
    size_t chunks_ = 0, next_chunk_ = 0;
    vrx_workers* pool_;
    put_fn put_;
    bool ok_ = true, started_ = false;
    uint64_t taken_ = 0;  // bytes of the image handed to chunks
    uint32_t adler_ = 1;
    // A chunk begun but not complete: the bytes before it that prediction
    // looks back at (held_history_ of them), then its bytes so far.
    std::vector<uint8_t> held_;
    uint64_t held_history_ = 0;
    // The last history_ bytes handed over.
    std::vector<uint8_t> tail_;
};
