#include "verify.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>

#include <new>
#include <vector>

#include <libdeflate.h>
#include <zlib.h>

#include "analysis.h"
#include "g4_check.h"
#include "tiles.h"
#include "verify_ahead.h"

namespace {

// Bytes that libdeflate's whole inflations may hold at once, over all
// verifying threads: beyond that the data takes zlib's streaming way, which
// needs 64 KiB whatever the size.
constexpr uint64_t kWholeInflationBudget = uint64_t(64) << 20;
std::atomic<uint64_t> whole_inflation_bytes{0};

// The quick way for sound data: libdeflate inflates a complete zlib stream
// of exactly the expected bytes, its checksum right, several times faster
// than zlib. Anything else (damage, a stream longer or shorter, no room in
// the budget) goes the way below, which decides and gives zlib's reason.
bool inflates_whole(const uint8_t* data, uint64_t size, uint64_t expected)
{
    struct cached {
        libdeflate_decompressor* d = libdeflate_alloc_decompressor();
        ~cached() { libdeflate_free_decompressor(d); }
    };
    thread_local cached c;
    if (c.d == nullptr || expected == 0 || expected > kWholeInflationBudget)
        return false;
    if (whole_inflation_bytes.fetch_add(expected) + expected > kWholeInflationBudget) {
        whole_inflation_bytes.fetch_sub(expected);
        return false;
    }
    bool sound = false;
    {
        std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[static_cast<size_t>(expected)]);
        size_t in_used = 0, out_made = 0;
        sound = out && libdeflate_zlib_decompress_ex(c.d, data, static_cast<size_t>(size), out.get(),
                                                     static_cast<size_t>(expected), &in_used,
                                                     &out_made) == LIBDEFLATE_SUCCESS &&
                out_made == expected;
    }
    whole_inflation_bytes.fetch_sub(expected);
    return sound;
}

// Rows of strip `index` (of any plane) of an image `image_length` rows long:
// the strip's rows, fewer in a plane's last strip.
uint32_t strip_rows(TIFF* input, uint32_t image_length, uint32_t index)
{
    uint32_t rows_per_strip = image_length;
    TIFFGetFieldDefaulted(input, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
    rows_per_strip = std::min(std::max(rows_per_strip, 1u), image_length);
    const uint32_t strips_per_plane = (image_length + rows_per_strip - 1) / std::max(rows_per_strip, 1u);
    const uint32_t first = index % std::max(strips_per_plane, 1u) * rows_per_strip;
    return std::min(rows_per_strip, image_length - std::min(first, image_length));
}

// Reads the stored bytes of strip or tile `index` into `stored`; their
// count in `size`.
bool read_stored(TIFF* input, bool tiled, uint32_t index, vrx_buffer& stored, uint64_t& size, std::string& reason)
{
    uint64_t* counts = nullptr;
    if (TIFFGetField(input, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) != 1 ||
        counts == nullptr || counts[index] == 0 || counts[index] > vrx_input_size(input)) {
        reason = "its stored size does not fit the file";
        return false;
    }
    size = counts[index];
    if (stored.size < size && !stored.allocate(size)) {
        reason = "no memory for " + std::to_string(size) + " bytes";
        return false;
    }
    const tmsize_t got = tiled ? TIFFReadRawTile(input, index, stored.get(), static_cast<tmsize_t>(size))
                               : TIFFReadRawStrip(input, index, stored.get(), static_cast<tmsize_t>(size));
    if (got != static_cast<tmsize_t>(size)) {
        reason = "it cannot be read";
        return false;
    }
    return true;
}

// Sound Group 4 data is recognised by the quick check of its codes; only
// what that check does not pass goes through libtiff's decoder. When it
// passes, `scratch` holds the `size` stored bytes.
bool g4_quickly_sound(TIFF* input, bool tiled, uint32_t index, vrx_buffer& scratch, uint64_t& size)
{
    uint16_t compression = COMPRESSION_NONE, fill_order = FILLORDER_MSB2LSB;
    TIFFGetFieldDefaulted(input, TIFFTAG_COMPRESSION, &compression);
    if (compression != COMPRESSION_CCITTFAX4)
        return false;
    TIFFGetFieldDefaulted(input, TIFFTAG_FILLORDER, &fill_order);
    uint16_t bits = 1, samples = 1;
    TIFFGetFieldDefaulted(input, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(input, TIFFTAG_SAMPLESPERPIXEL, &samples);
    if (bits != 1 || samples != 1)
        return false;
    uint32_t width = 0, rows = 0;
    if (tiled) {
        TIFFGetField(input, TIFFTAG_TILEWIDTH, &width);
        TIFFGetField(input, TIFFTAG_TILELENGTH, &rows);
    } else {
        uint32_t length = 0;
        TIFFGetField(input, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(input, TIFFTAG_IMAGELENGTH, &length);
        rows = strip_rows(input, length, index);
    }
    std::string unused;
    return read_stored(input, tiled, index, scratch, size, unused) &&
           vrx_g4_sound(scratch.get(), static_cast<size_t>(size), width, rows, fill_order == FILLORDER_LSB2MSB);
}

// Inflates stored Deflate data and checks it gives at least the bytes the
// strip or tile must hold; `stored` keeps the `size` stored bytes.
bool inflate_stored(TIFF* input, bool tiled, uint32_t index, uint64_t expected, vrx_buffer& stored,
                    uint64_t& size, std::string& reason)
{
    if (!read_stored(input, tiled, index, stored, size, reason))
        return false;
    if (inflates_whole(stored.get(), size, expected))
        return true;

    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        reason = "the inflater cannot start";
        return false;
    }
    static thread_local unsigned char out[1 << 16];
    uint64_t total = 0;
    int result = Z_OK;
    const uint8_t* next = stored.get();
    uint64_t left = size;
    while (result == Z_OK) {
        if (z.avail_in == 0 && left > 0) {
            const uint64_t chunk = std::min<uint64_t>(left, 1u << 30);
            z.next_in = const_cast<Bytef*>(next);
            z.avail_in = static_cast<uInt>(chunk);
            next += chunk;
            left -= chunk;
        }
        z.next_out = out;
        z.avail_out = sizeof out;
        result = inflate(&z, Z_NO_FLUSH);
        total += sizeof out - z.avail_out;
        if (result == Z_BUF_ERROR && z.avail_in == 0 && left == 0)
            break;  // the data ends without the stream's end
        // What follows the image's bytes is never shown; a stream that
        // would inflate far beyond them is not followed there.
        if (total >= expected)
            break;
    }
    const std::string message = z.msg != nullptr ? z.msg : "";
    inflateEnd(&z);
    if (result != Z_STREAM_END && result != Z_BUF_ERROR && result != Z_OK) {
        reason = "Deflate data " + (message.empty() ? std::string("is invalid") : message);
        return false;
    }
    if (total < expected) {
        reason = "Deflate data gives " + std::to_string(total) + " of " + std::to_string(expected) + " bytes";
        return false;
    }
    return true;
}

// Decoded strips larger than this are decoded row by row into one row.
constexpr uint64_t kWholeDecodeLimit = uint64_t(16) << 20;

// Decodes strip `index` row by row (libtiff reads its stored data a piece
// at a time), holding one row; false with libtiff's reason on damage. JPEG
// data, which libtiff gives row by row only under conditions of its own,
// is not decoded this way.
bool decode_rows(TIFF* input, vrx_state& state, uint32_t index, vrx_buffer& scratch, std::string& reason)
{
    uint32_t length = 0, rows_per_strip = 0;
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetField(input, TIFFTAG_IMAGELENGTH, &length);
    TIFFGetFieldDefaulted(input, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
    TIFFGetFieldDefaulted(input, TIFFTAG_PLANARCONFIG, &planar);
    rows_per_strip = std::min(std::max(rows_per_strip, 1u), std::max(length, 1u));
    const uint32_t per_plane = std::max((length + rows_per_strip - 1) / rows_per_strip, 1u);
    const uint16_t plane = planar == PLANARCONFIG_SEPARATE ? static_cast<uint16_t>(index / per_plane) : 0;
    const uint32_t first = index % per_plane * rows_per_strip;
    const uint32_t rows = strip_rows(input, length, index);
    const uint64_t row = TIFFScanlineSize64(input);
    if (row == 0 || (scratch.size < row && !scratch.allocate(row))) {
        reason = "no memory for " + std::to_string(row) + " bytes";
        return false;
    }
    const bool sound = vrx_read_capturing_errors(state, [&] {
        bool read = true;
        for (uint32_t r = first; read && r < first + rows; ++r)
            read = TIFFReadScanline(input, scratch.get(), r, plane) == 1 && state.input_error_text.empty();
        return read;
    });
    if (!sound)
        reason = state.input_error_text.empty() ? "the decoder gave up" : state.input_error_text;
    return sound;
}

// vrx_decode_stored; `stored` is the count of stored bytes left in
// `scratch` when the quick check passed them, else 0 (it holds pixels).
bool decode_stored(TIFF* input, vrx_state& state, bool tiled, uint32_t index, vrx_buffer& scratch,
                   std::string& reason, uint64_t& stored)
{
    stored = 0;
    const uint64_t size = tiled ? TIFFTileSize64(input) : TIFFStripSize64(input);
    if (size == 0) {
        reason = "the decoded size is zero";
        return false;
    }
    if (size > VRX_MAX_BUFFER) {
        reason = "the decoded size of " + std::to_string(size) + " bytes is above 4 GiB";
        return false;
    }
    if (g4_quickly_sound(input, tiled, index, scratch, stored))
        return true;
    stored = 0;
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(input, TIFFTAG_COMPRESSION, &compression);
    if (!tiled && size > kWholeDecodeLimit && compression != COMPRESSION_JPEG && compression != COMPRESSION_OJPEG)
        return decode_rows(input, state, index, scratch, reason);
    if (scratch.size < size && !scratch.allocate(size)) {
        reason = "no memory for " + std::to_string(size) + " bytes";
        return false;
    }
    const tmsize_t got = vrx_read_capturing_errors(state, [&] {
        return tiled ? TIFFReadEncodedTile(input, index, scratch.get(), static_cast<tmsize_t>(size))
                     : TIFFReadEncodedStrip(input, index, scratch.get(), static_cast<tmsize_t>(size));
    });
    if (got >= 0 && state.input_error_text.empty())
        return true;
    reason = state.input_error_text.empty() ? "the decoder gave up" : state.input_error_text;
    return false;
}

}  // namespace

int vrx_input_error(TIFF*, void* user_data, const char* module, const char* format, va_list ap)
{
    auto* state = static_cast<vrx_state*>(user_data);
    if (!state->capture_input_errors)
        return state->input_messages_silent ? 1 : 0;
    char text[512];
    static_cast<void>(std::vsnprintf(text, sizeof text, format, ap));  // a longer reason is cut
    if (state->input_error_text.empty())
        state->input_error_text = module != nullptr && *module != 0 ? std::string(module) + ": " + text : text;
    return 1;
}

uint64_t vrx_stored_bytes(TIFF* input, uint32_t image_length, bool tiled, uint32_t index)
{
    if (tiled)
        return TIFFTileSize64(input);
    return TIFFVStripSize64(input, strip_rows(input, image_length, index));
}

bool vrx_check_stored(TIFF* input, vrx_state& state, bool tiled, uint32_t index, bool inflate, uint64_t expected,
                      vrx_buffer& scratch, std::string& reason, uint64_t* stored_bytes)
{
    uint64_t stored = 0;
    const bool sound = inflate ? inflate_stored(input, tiled, index, expected, scratch, stored, reason)
                               : decode_stored(input, state, tiled, index, scratch, reason, stored);
    if (stored_bytes != nullptr)
        *stored_bytes = sound ? stored : 0;
    return sound;
}

void vrx_report_damaged(vrx_state& state, bool tiled, uint32_t index, const std::string& reason)
{
    vrx_fail_because(state, VRX_PROBLEM_DAMAGED, "", reason, "%s: the image data of %s %u is damaged: %s",
                     vrx_page_name(state), tiled ? "tile" : "strip", index, reason.c_str());
}

tmsize_t vrx_read_decoded(vrx_state& state, TIFF* input, bool tiled, uint32_t index, uint8_t* buffer, tmsize_t size)
{
    const tmsize_t got = vrx_read_capturing_errors(state, [&] {
        return tiled ? TIFFReadEncodedTile(input, index, buffer, size) : TIFFReadEncodedStrip(input, index, buffer, size);
    });
    if (got >= 0 && state.input_error_text.empty())
        return got;
    vrx_report_damaged(state, tiled, index,
                       state.input_error_text.empty() ? std::string("the decoder gave up") : state.input_error_text);
    return -1;
}

bool vrx_decode_stored(TIFF* input, vrx_state& state, bool tiled, uint32_t index, vrx_buffer& scratch,
                       std::string& reason)
{
    uint64_t stored = 0;
    return decode_stored(input, state, tiled, index, scratch, reason, stored);
}

bool vrx_verify_page(vrx_state& state, TIFF* input, bool everything)
{
    const vrx_tile_set& set = state.tile_sets[state.current_page];
    // A page read as one image may still be stored in tiles.
    const bool tiled = TIFFIsTiled(input) != 0;
    const uint32_t stored = tiled ? TIFFNumberOfTiles(input) : TIFFNumberOfStrips(input);
    const bool passes = state.transcode == DATA_PASS_THROUGH;
    vrx_buffer scratch;
    std::string reason;
    for (uint32_t k = 0; k < stored; ++k) {
        const bool copied = passes && (set.tile_count == 0 || (k < set.tile_count && vrx_tiles_stored_whole(state)));
        if (!copied && !everything)
            continue;
        const bool inflate = copied && state.page_filter == FILTER_FLATE;
        const uint64_t expected = inflate ? vrx_stored_bytes(input, state.image_length, tiled, k) : 0;
        // Checked ahead on the workers when there are any, the same way.
        bool sound = false;
        if (state.verifier == nullptr ||
            !state.verifier->outcome(state.current_page, k, inflate, expected, sound, reason))
            sound = vrx_check_stored(input, state, tiled, k, inflate, expected, scratch, reason);
        if (!sound) {
            vrx_report_damaged(state, tiled, k, reason);
            return false;
        }
    }
    return true;
}
