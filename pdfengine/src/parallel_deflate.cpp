#include "parallel_deflate.h"

#include <cstring>
#include <algorithm>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include <libdeflate.h>
#include <zlib.h>

#include "workers.h"

vrx_deflate_params vrx_image_deflate_params(uint16_t colors, uint64_t row)
{
    // Chosen by measurement over the benchmark sets: at level 5 with PNG
    // filters chosen per row the scan set's PDF is smaller than other
    // converters' (which spend zlib level 6), at a quarter of their time
    // per byte; lower levels or a single filter came out larger.
    vrx_deflate_params p;
    p.encoder = vrx_deflate_params::libdeflate;
    p.level = 5;
    p.predictor = vrx_deflate_params::png_adaptive;
    p.colors = colors;
    p.row = row;
    return p;
}

unsigned vrx_pdf_predictor(const vrx_deflate_params& params)
{
    switch (params.predictor) {
    case vrx_deflate_params::horizontal: return 2;
    case vrx_deflate_params::png_up: return 12;
    case vrx_deflate_params::png_average: return 13;
    case vrx_deflate_params::png_paeth: return 14;
    case vrx_deflate_params::png_adaptive: return 15;
    default: return 1;
    }
}

namespace {

struct chunk_result {
    std::vector<uint8_t> bytes;
    uint64_t length = 0;  // bytes compressed, after prediction
    uint32_t adler = 1;
    bool ok = false;
};

bool png_filter(vrx_deflate_params::predictor_kind p)
{
    return p == vrx_deflate_params::png_up || p == vrx_deflate_params::png_average ||
           p == vrx_deflate_params::png_paeth || p == vrx_deflate_params::png_adaptive;
}

// Horizontal differences of the `length` bytes at `in`, which start at
// `offset` in the image, each row on its own: a sample minus the same sample
// of the pixel before it. `before` holds the bytes just before `in`.
void difference(const uint8_t* in, uint64_t length, const uint8_t* before, uint64_t offset,
                const vrx_deflate_params& p, uint8_t* out)
{
    for (uint64_t k = 0; k < length; ++k) {
        const uint64_t in_row = (offset + k) % p.row;
        if (in_row < p.colors) {
            out[k] = in[k];
            continue;
        }
        // `before` holds the `colors` bytes before `in`.
        const uint8_t left = k >= p.colors ? in[k - p.colors] : before[k];
        out[k] = static_cast<uint8_t>(in[k] - left);
    }
}

// PNG's Paeth predictor, written without branches so the row loops
// vectorise.
inline int paeth(int a, int b, int c)
{
    const int pa = b > c ? b - c : c - b;
    const int pb = a > c ? a - c : c - a;
    const int sum = a + b - 2 * c;
    const int pc = sum < 0 ? -sum : sum;
    const int bc = pb <= pc ? b : c;
    return pa <= pb && pa <= pc ? a : bc;
}

inline unsigned magnitude(int residual)
{
    // The residual taken modulo 256 as a signed byte.
    const int byte = residual & 0xFF;
    const int r = byte >= 0x80 ? byte - 0x100 : byte;
    return static_cast<unsigned>(r < 0 ? -r : r);
}

// Row `x` behind PNG filter `type` (0 none, 1 left, 2 above, 3 their
// average, 4 Paeth) into `out`; `above` is null on the image's top row.
// Returns the sum of the residuals' magnitudes as signed bytes.
uint64_t png_filter_row(uint8_t type, const uint8_t* x, const uint8_t* above, uint64_t row, uint64_t bpp,
                        uint8_t* out)
{
    uint64_t sum = 0;
    const uint64_t lead = bpp < row ? bpp : row;
    // The first pixel has no left neighbour (taken as 0).
    for (uint64_t k = 0; k < lead; ++k) {
        const int b = above != nullptr ? above[k] : 0;
        int guess = 0;
        if (type == 2 || type == 4)
            guess = b;
        else if (type == 3)
            guess = b / 2;
        out[k] = static_cast<uint8_t>(x[k] - guess);
        sum += magnitude(out[k]);
    }
    switch (type) {
    case 0:
        for (uint64_t k = lead; k < row; ++k) {
            out[k] = x[k];
            sum += magnitude(x[k]);
        }
        break;
    case 1:
        for (uint64_t k = lead; k < row; ++k) {
            out[k] = static_cast<uint8_t>(x[k] - x[k - bpp]);
            sum += magnitude(out[k]);
        }
        break;
    case 2:
        for (uint64_t k = lead; k < row; ++k) {
            out[k] = static_cast<uint8_t>(x[k] - (above != nullptr ? above[k] : 0));
            sum += magnitude(out[k]);
        }
        break;
    case 3:
        for (uint64_t k = lead; k < row; ++k) {
            out[k] = static_cast<uint8_t>(x[k] - ((x[k - bpp] + (above != nullptr ? above[k] : 0)) >> 1));
            sum += magnitude(out[k]);
        }
        break;
    default:
        if (above == nullptr) {
            // Without a row above, Paeth predicts the left neighbour.
            for (uint64_t k = lead; k < row; ++k) {
                out[k] = static_cast<uint8_t>(x[k] - x[k - bpp]);
                sum += magnitude(out[k]);
            }
        } else {
            for (uint64_t k = lead; k < row; ++k) {
                out[k] = static_cast<uint8_t>(x[k] - paeth(x[k - bpp], above[k], above[k - bpp]));
                sum += magnitude(out[k]);
            }
        }
        break;
    }
    return sum;
}

// The whole rows of the `length` bytes at `in`, each behind its PNG filter
// type; the row above the first is `above` (null on the image's top row).
// The adaptive predictor takes, for each row, the filter whose residuals
// have the smallest sum of magnitudes (PNG's own heuristic).
void filter_rows(const uint8_t* in, uint64_t length, const uint8_t* above, const vrx_deflate_params& p,
                 uint8_t* out)
{
    const uint64_t row = p.row, bpp = p.colors;
    uint8_t type = 4;
    if (p.predictor == vrx_deflate_params::png_up)
        type = 2;
    else if (p.predictor == vrx_deflate_params::png_average)
        type = 3;
    std::vector<uint8_t> trial;
    if (p.predictor == vrx_deflate_params::png_adaptive)
        trial.resize(row);
    for (uint64_t at = 0; at < length; at += row) {
        const uint8_t* x = in + at;
        if (at != 0)
            above = x - row;
        if (p.predictor == vrx_deflate_params::png_adaptive) {
            uint64_t best = UINT64_MAX;
            for (uint8_t t = 0; t < 5; ++t) {
                const uint64_t sum = png_filter_row(t, x, above, row, bpp, trial.data());
                if (sum < best) {
                    best = sum;
                    type = t;
                }
            }
        }
        *out++ = type;
        png_filter_row(type, x, above, row, bpp, out);
        out += row;
    }
}

// libdeflate's compressor for a level, kept per thread.
libdeflate_compressor* compressor_for(int level)
{
    struct cached {
        int level = -1;
        libdeflate_compressor* c = nullptr;
        ~cached() { libdeflate_free_compressor(c); }
    };
    thread_local cached cache;
    if (cache.level != level) {
        libdeflate_free_compressor(cache.c);
        cache.c = libdeflate_alloc_compressor(level);
        cache.level = cache.c != nullptr ? level : -1;
    }
    return cache.c;
}

// libdeflate always ends its output with a final block. To let the next
// chunk follow, the stream is walked block by block (zlib's inflate stops at
// every block boundary and tells the bit position): the final block's flag
// is cleared, and an empty stored block aligns the end to a byte. Walking
// also checks that the chunk inflates to exactly its input.
bool make_joinable(std::vector<uint8_t>& bytes, size_t compressed, const uint8_t* input, size_t length, bool last)
{
    thread_local std::vector<uint8_t> scratch;
    try {
        scratch.resize(length + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK)
        return false;
    z.next_in = bytes.data();
    z.avail_in = static_cast<uInt>(compressed);
    z.next_out = scratch.data();
    z.avail_out = static_cast<uInt>(scratch.size());
    // At a block boundary data_type holds the bits left unread of the last
    // byte taken (+128), and +64 once the final block is done; past that
    // boundary inflate drops those bits, so the end is read there.
    uint64_t block_start = 0;
    unsigned unused = 0;
    int rc = Z_OK;
    while (rc == Z_OK) {
        const uLong before_in = z.total_in, before_out = z.total_out;
        rc = inflate(&z, Z_BLOCK);
        if (rc == Z_OK && (z.data_type & 128) != 0) {
            if ((z.data_type & 64) != 0)
                unused = static_cast<unsigned>(z.data_type & 7);
            else
                block_start = uint64_t(z.total_in) * 8 - (z.data_type & 7);
        } else if (rc == Z_OK && z.total_in == before_in && z.total_out == before_out) {
            rc = Z_DATA_ERROR;
        }
    }
    const bool whole = rc == Z_STREAM_END && z.total_in == compressed && z.total_out == length &&
                       (length == 0 || std::memcmp(scratch.data(), input, length) == 0);
    inflateEnd(&z);
    if (!whole)
        return false;
    bytes.resize(compressed);
    if (last)
        return true;
    bytes[block_start >> 3] &= static_cast<uint8_t>(~(1u << (block_start & 7)));
    // The empty stored block: three zero header bits (in the padding when
    // there is room), then LEN 0 and NLEN 0xFFFF from the next byte on.
    bytes[compressed - 1] &= static_cast<uint8_t>((1u << (8 - unused)) - 1);
    if (unused < 3)
        bytes.push_back(0);
    for (uint8_t b : {0x00, 0x00, 0xFF, 0xFF})
        bytes.push_back(b);
    return true;
}

bool compress_with_libdeflate(const uint8_t* input, size_t length, bool last, int level, chunk_result& out)
{
    libdeflate_compressor* c = compressor_for(level);
    if (c == nullptr)
        return false;
    try {
        out.bytes.resize(libdeflate_deflate_compress_bound(c, length) + 6);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const size_t n = libdeflate_deflate_compress(c, input, length, out.bytes.data(), out.bytes.size());
    return n != 0 && make_joinable(out.bytes, n, input, length, last);
}

bool compress_with_zlib(const uint8_t* input, size_t length, bool last, int level, chunk_result& out)
{
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    try {
        // The bound plus room for the flush marker.
        out.bytes.resize(deflateBound(&z, static_cast<uLong>(length)) + 16);
    } catch (const std::bad_alloc&) {
        deflateEnd(&z);
        return false;
    }
    z.next_in = const_cast<Bytef*>(input);
    z.avail_in = static_cast<uInt>(length);
    z.next_out = out.bytes.data();
    z.avail_out = static_cast<uInt>(out.bytes.size());
    const int rc = deflate(&z, last ? Z_FINISH : Z_FULL_FLUSH);
    const bool ok = last ? rc == Z_STREAM_END : rc == Z_OK && z.avail_in == 0 && z.avail_out != 0;
    out.bytes.resize(out.bytes.size() - z.avail_out);
    deflateEnd(&z);
    return ok;
}

// One chunk as raw Deflate with a fresh compressor (no dictionary), ended
// on a full flush, or finished when it is the last one. The chunk's
// `length` bytes start at `offset` in the image; `before` holds the bytes
// just before it that prediction looks back at (null at the image's start).
bool compress_chunk(const uint8_t* in, uint64_t length_in, const uint8_t* before, uint64_t offset, bool last,
                    const vrx_deflate_params& p, chunk_result& out)
{
    const uint8_t* input = in;
    std::unique_ptr<uint8_t[]> predicted;
    size_t length = static_cast<size_t>(length_in);
    if (p.predictor != vrx_deflate_params::none && length != 0) {
        const size_t predicted_length = png_filter(p.predictor) ? length / p.row * (p.row + 1) : length;
        predicted.reset(new (std::nothrow) uint8_t[predicted_length]);
        if (!predicted)
            return false;
        if (png_filter(p.predictor))
            filter_rows(in, length, offset != 0 ? before : nullptr, p, predicted.get());
        else
            difference(in, length, before, offset, p, predicted.get());
        input = predicted.get();
        length = predicted_length;
    }
    out.length = length;
    out.adler = libdeflate_adler32(1, input, length);
    return p.encoder == vrx_deflate_params::libdeflate ? compress_with_libdeflate(input, length, last, p.level, out)
                                                       : compress_with_zlib(input, length, last, p.level, out);
}

}  // namespace

vrx_deflate_stream::vrx_deflate_stream(const vrx_deflate_params& params, uint64_t size, vrx_workers* pool,
                                       put_fn put)
    : params_(params), size_(size), pool_(pool), put_(std::move(put))
{
    chunk_ = params.chunk == 0 ? 1 : params.chunk;
    if (params.predictor != vrx_deflate_params::none && (params.row == 0 || params.colors == 0)) {
        ok_ = false;
        return;
    }
    if (png_filter(params.predictor)) {
        if (size % params.row != 0) {
            ok_ = false;
            return;
        }
        chunk_ = chunk_ < params.row ? params.row : chunk_ / params.row * params.row;
        history_ = params.row;
    } else if (params.predictor == vrx_deflate_params::horizontal) {
        history_ = params.colors;
    }
    // An empty input is still one (empty) chunk, so the stream is complete.
    chunks_ = size == 0 ? 1 : static_cast<size_t>((size + chunk_ - 1) / chunk_);
}

bool vrx_deflate_stream::start()
{
    started_ = true;
    // zlib header: Deflate with a 32 KiB window, no dictionary; the check
    // bits make the 16-bit value a multiple of 31. The level hint is 0
    // (fastest) to 3 (best), as zlib writes it.
    const int hint = params_.level <= 1 ? 0 : params_.level < 6 ? 1 : params_.level == 6 ? 2 : 3;
    unsigned header = (0x78u << 8) | (unsigned(hint) << 6);
    header += (31 - header % 31) % 31;
    const uint8_t head[2] = {static_cast<uint8_t>(header >> 8), static_cast<uint8_t>(header)};
    ok_ = put_(head, 2);
    return ok_;
}

bool vrx_deflate_stream::compress(const std::vector<piece>& pieces)
{
    const size_t window = pool_ != nullptr ? pool_->default_window() : 1;
    std::vector<chunk_result> results(std::min(window, std::max<size_t>(pieces.size(), 1)));
    const size_t first = next_chunk_;
    const auto produce = [&](size_t i) {
        const piece& c = pieces[i];
        chunk_result& r = results[i % results.size()];
        r.ok = compress_chunk(c.data, c.length, c.before, c.offset, first + i + 1 == chunks_, params_, r);
        return r.ok;
    };
    const auto consume = [&](size_t i) {
        chunk_result& r = results[i % results.size()];
        adler_ = static_cast<uint32_t>(adler32_combine(adler_, r.adler, static_cast<z_off_t>(r.length)));
        const bool ok = r.ok && (r.bytes.empty() || put_(r.bytes.data(), r.bytes.size()));
        // The chunk's memory goes back before the slot is used again.
        std::vector<uint8_t>().swap(r.bytes);
        return ok;
    };
    bool ok;
    if (pool_ != nullptr) {
        ok = pool_->ordered(pieces.size(), results.size(), produce, consume);
    } else {
        ok = true;
        for (size_t i = 0; ok && i < pieces.size(); ++i)
            ok = produce(i) && consume(i);
    }
    next_chunk_ += pieces.size();
    return ok;
}

bool vrx_deflate_stream::add(const uint8_t* data, uint64_t size)
{
    if (!ok_ || (!started_ && !start()))
        return false;
    const uint64_t held_bytes = held_.size() - held_history_;
    if (size > size_ - taken_ - held_bytes) {
        ok_ = false;
        return false;
    }
    const auto chunk_length = [&](size_t i) { return std::min<uint64_t>(chunk_, size_ - uint64_t(i) * chunk_); };
    // The `history_` bytes of the image just before data + at: in the data,
    // or partly in what earlier pieces left in tail_.
    std::vector<std::vector<uint8_t>> befores;
    const auto before_at = [&](uint64_t at) -> const uint8_t* {
        if (history_ == 0 || taken_ + held_bytes + at == 0)
            return nullptr;
        if (at >= history_)
            return data + at - history_;
        // Near the image's start fewer bytes were seen; prediction never
        // looks back past the start.
        const uint64_t from_tail = std::min<uint64_t>(history_ - at, tail_.size());
        std::vector<uint8_t> b(static_cast<size_t>(history_ - at - from_tail), 0);
        b.insert(b.end(), tail_.end() - static_cast<std::ptrdiff_t>(from_tail), tail_.end());
        b.insert(b.end(), data, data + at);
        befores.push_back(std::move(b));
        return befores.back().data();
    };

    std::vector<piece> pieces;
    uint64_t at = 0;
    size_t next = next_chunk_;
    uint64_t offset = uint64_t(next) * chunk_;
    if (held_bytes != 0) {
        // A chunk begun by an earlier piece.
        const uint64_t want = std::min(chunk_length(next) - held_bytes, size);
        held_.insert(held_.end(), data, data + want);
        at = want;
        if (held_bytes + want == chunk_length(next)) {
            pieces.push_back({held_.data() + held_history_, chunk_length(next),
                              held_history_ != 0 ? held_.data() : nullptr, offset});
            offset += chunk_length(next);
            ++next;
        }
    }
    while (next < chunks_ && size - at >= chunk_length(next) && (held_bytes == 0 || !pieces.empty())) {
        const uint64_t length = chunk_length(next);
        pieces.push_back({data + at, length, before_at(at), offset});
        at += length;
        offset += length;
        ++next;
    }
    const bool held_complete = held_bytes != 0 && !pieces.empty();
    const bool ok = pieces.empty() || compress(pieces);
    taken_ = uint64_t(next_chunk_) * chunk_;
    if (held_complete || held_bytes == 0) {
        held_.clear();
        held_history_ = 0;
        if (at < size) {
            // The start of the next chunk, with the bytes before it.
            if (const uint8_t* b = before_at(at)) {
                held_.assign(b, b + history_);
                held_history_ = history_;
            }
            held_.insert(held_.end(), data + at, data + size);
        }
    }
    // The last bytes seen, for a chunk that starts in the next piece.
    if (history_ != 0) {
        if (size >= history_) {
            tail_.assign(data + size - history_, data + size);
        } else {
            tail_.insert(tail_.end(), data, data + size);
            if (tail_.size() > history_)
                tail_.erase(tail_.begin(), tail_.end() - static_cast<std::ptrdiff_t>(history_));
        }
    }
    ok_ = ok_ && ok;
    return ok_;
}

bool vrx_deflate_stream::finish()
{
    if (!ok_ || (!started_ && !start()))
        return false;
    if (size_ == 0 && next_chunk_ == 0) {
        static const uint8_t nothing = 0;
        ok_ = compress({piece{&nothing, 0, nullptr, 0}});
    }
    if (!ok_ || next_chunk_ != chunks_ || held_.size() != held_history_) {
        ok_ = false;
        return false;
    }
    const uint8_t tail[4] = {static_cast<uint8_t>(adler_ >> 24), static_cast<uint8_t>(adler_ >> 16),
                             static_cast<uint8_t>(adler_ >> 8), static_cast<uint8_t>(adler_)};
    ok_ = put_(tail, 4);
    return ok_;
}

bool vrx_deflate_chunked(const uint8_t* data, uint64_t size, const vrx_deflate_params& params, vrx_workers* pool,
                         const std::function<bool(const uint8_t*, size_t)>& put)
{
    vrx_deflate_stream stream(params, size, pool, put);
    return stream.add(data, size) && stream.finish();
}
