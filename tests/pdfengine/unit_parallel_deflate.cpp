// The chunked Deflate stream and the worker pool: the joined stream inflates
// to the input around every chunk boundary, its bytes do not depend on the
// number of threads, and the pool hands results over strictly in order,
// also while background work holds every worker.
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "parallel_deflate.h"
#include "workers.h"

namespace {

// Runs of repeated bytes between stretches of noise, so that chunks hold
// both matches and literals and a chunk boundary cuts through both.
std::vector<uint8_t> mixed_bytes(size_t size)
{
    std::vector<uint8_t> bytes(size);
    uint32_t h = 12345;
    for (size_t k = 0; k < size; ++k) {
        h = h * 1103515245u + 12345u;
        bytes[k] = (k / 700) % 2 == 0 ? static_cast<uint8_t>(k / 97) : static_cast<uint8_t>(h >> 23);
    }
    return bytes;
}

std::vector<uint8_t> compress(const std::vector<uint8_t>& input, const vrx_deflate_params& params, unsigned threads)
{
    vrx_workers pool(threads);
    std::vector<uint8_t> out;
    const bool ok = vrx_deflate_chunked(input.data(), input.size(), params, &pool, [&](const uint8_t* p, size_t n) {
        out.insert(out.end(), p, p + n);
        return true;
    });
    EXPECT_TRUE(ok);
    return out;
}

// zlib's own decoder checks the header and the Adler-32 of the whole stream.
std::vector<uint8_t> inflate_all(const std::vector<uint8_t>& stream, size_t expected)
{
    std::vector<uint8_t> out(expected + 64);
    uLongf size = out.size();
    EXPECT_EQ(uncompress(out.data(), &size, stream.data(), stream.size()), Z_OK);
    out.resize(size);
    return out;
}

// Undoes the prediction as a PDF reader does (PNG rows carry their type).
std::vector<uint8_t> unpredict(const std::vector<uint8_t>& bytes, const vrx_deflate_params& p)
{
    using kind = vrx_deflate_params;
    if (p.predictor == kind::none)
        return bytes;
    std::vector<uint8_t> out;
    if (p.predictor == kind::horizontal) {
        out = bytes;
        for (size_t k = 0; k < out.size(); ++k)
            if (k % p.row >= p.colors)
                out[k] = static_cast<uint8_t>(out[k] + out[k - p.colors]);
        return out;
    }
    for (size_t at = 0; at + p.row + 1 <= bytes.size(); at += p.row + 1) {
        const uint8_t type = bytes[at];
        const size_t start = out.size();
        for (size_t k = 0; k < p.row; ++k) {
            const int a = k >= p.colors ? out[start + k - p.colors] : 0;
            const int b = start >= p.row ? out[start - p.row + k] : 0;
            const int c = k >= p.colors && start >= p.row ? out[start - p.row + k - p.colors] : 0;
            int guess = 0;
            if (type == 0) {
                guess = 0;
            } else if (type == 1) {
                guess = a;
            } else if (type == 2) {
                guess = b;
            } else if (type == 3) {
                guess = (a + b) / 2;
            } else if (type == 4) {
                const int e = a + b - c, da = std::abs(e - a), db = std::abs(e - b), dc = std::abs(e - c);
                guess = da <= db && da <= dc ? a : db <= dc ? b : c;
            } else {
                ADD_FAILURE() << "unexpected PNG filter type " << int(type);
            }
            out.push_back(static_cast<uint8_t>(bytes[at + 1 + k] + guess));
        }
    }
    return out;
}

TEST(ParallelDeflate, JoinedStreamInflatesToTheInputAroundChunkBoundaries)
{
    using kind = vrx_deflate_params;
    const size_t chunk = 4096;
    struct {
        size_t size;
        kind::predictor_kind predictor;
        uint16_t colors;
        uint64_t row;
    } cases[] = {
        {0, kind::none, 0, 0},
        {1, kind::none, 0, 0},
        {chunk - 1, kind::none, 0, 0},
        {chunk, kind::none, 0, 0},
        {chunk + 1, kind::none, 0, 0},
        {3UL * chunk, kind::none, 0, 0},
        {3UL * chunk + 7, kind::none, 0, 0},
        // Rows that do not divide the chunk: the differences across a chunk
        // boundary must use the bytes before it.
        {3UL * chunk + 7, kind::horizontal, 3, 3UL * 333},
        {2UL * chunk, kind::horizontal, 1, 1000},
        {chunk + 1, kind::horizontal, 4, 4UL * 17},
        // Row filters: a chunk holds whole rows, and its first row is
        // filtered against the last row of the chunk before.
        {3UL * 333UL * 20, kind::png_up, 3, 3UL * 333},
        {3UL * 333UL * 20, kind::png_paeth, 3, 3UL * 333},
        {1000UL * 9, kind::png_average, 1, 1000},
        {5000UL * 3, kind::png_paeth, 1, 5000},  // rows longer than a chunk
        {0, kind::png_paeth, 1, 5000},
        {3UL * 333UL * 20, kind::png_adaptive, 3, 3UL * 333},
    };
    const struct {
        kind::encoder_kind encoder;
        int level;
    } encoders[] = {{kind::libdeflate, 1}, {kind::libdeflate, 6}, {kind::zlib, 1}, {kind::zlib, 6}};
    for (const auto& c : cases) {
        for (const auto& e : encoders) {
            SCOPED_TRACE("size " + std::to_string(c.size) + " predictor " + std::to_string(c.predictor) +
                         " encoder " + std::to_string(e.encoder) + " level " + std::to_string(e.level));
            const std::vector<uint8_t> input = mixed_bytes(c.size);
            vrx_deflate_params params;
            params.encoder = e.encoder;
            params.level = e.level;
            params.chunk = chunk;
            params.predictor = c.predictor;
            params.colors = c.colors;
            params.row = c.row;
            const std::vector<uint8_t> stream = compress(input, params, 3);
            const size_t expected = c.predictor >= kind::png_up ? c.size / c.row * (c.row + 1) : c.size;
            EXPECT_EQ(unpredict(inflate_all(stream, expected), params), input);
        }
    }
}

TEST(ParallelDeflate, SameBytesForOneTwoAndEightThreads)
{
    // The engine's own settings, over several chunks and a partial one.
    const uint64_t row = 3UL * 2481;
    const vrx_deflate_params engine = vrx_image_deflate_params(3, row);
    const std::vector<uint8_t> input = mixed_bytes((engine.chunk * 5 + engine.chunk / 3) / row * row);
    for (auto predictor : {vrx_deflate_params::none, vrx_deflate_params::horizontal, vrx_deflate_params::png_adaptive,
                           engine.predictor}) {
        SCOPED_TRACE(predictor);
        vrx_deflate_params params = engine;
        params.predictor = predictor;
        const std::vector<uint8_t> one = compress(input, params, 1);
        EXPECT_EQ(compress(input, params, 2), one);
        EXPECT_EQ(compress(input, params, 8), one);
        const size_t expected = predictor >= vrx_deflate_params::png_up ? input.size() / row * (row + 1) : input.size();
        EXPECT_EQ(unpredict(inflate_all(one, expected), params), input);
    }
}

// An image handed over in bands gives the bytes of the whole at once:
// chunks are cut at the same places, and prediction at a chunk that starts
// in a later band looks back at bytes of the band before.
TEST(ParallelDeflate, BandsGiveTheBytesOfTheWholeImage)
{
    using kind = vrx_deflate_params;
    const size_t chunk = 4096;
    struct {
        kind::predictor_kind predictor;
        uint16_t colors;
        uint64_t row;
        size_t size;
        std::vector<size_t> bands;  // sizes of the bands in turn; the rest in one band
    } cases[] = {
        // Bands that end inside a chunk, exactly at one, and far beyond one.
        {kind::none, 0, 0, 5UL * chunk + 11, {1, chunk - 1, 2UL * chunk + 5, 3}},
        {kind::none, 0, 0, 3UL * chunk, {chunk, chunk, chunk}},
        {kind::none, 0, 0, 3UL * chunk, {10, 10, 10}},
        // A band shorter than the bytes the differences look back at.
        {kind::horizontal, 4, 4UL * 17, 3UL * chunk + 8, {chunk + 2, 1, 1, 5UL * 17}},
        // Whole rows of filtered data: a chunk's first row is filtered
        // against the last row of the band before.
        {kind::png_adaptive, 3, 3UL * 333, 3UL * 333UL * 40, {3UL * 333, 3UL * 333UL * 4, 3UL * 333UL * 7}},
        {kind::png_paeth, 1, 1000, 1000UL * 30, {4000, 1000, 1000, 8000}},
        {kind::png_up, 3, 3UL * 333, 3UL * 333UL * 40, {3UL * 333UL * 8}},
        {kind::png_adaptive, 1, 5000, 5000UL * 6, {5000, 10000}},  // rows longer than a chunk
    };
    for (const auto& c : cases) {
        for (unsigned threads : {1u, 3u}) {
            SCOPED_TRACE("predictor " + std::to_string(c.predictor) + " size " + std::to_string(c.size) +
                         " threads " + std::to_string(threads));
            const std::vector<uint8_t> input = mixed_bytes(c.size);
            vrx_deflate_params params;
            params.chunk = chunk;
            params.predictor = c.predictor;
            params.colors = c.colors;
            params.row = c.row;
            vrx_workers pool(threads);
            std::vector<uint8_t> banded;
            vrx_deflate_stream stream(params, input.size(), &pool, [&](const uint8_t* p, size_t n) {
                banded.insert(banded.end(), p, p + n);
                return true;
            });
            size_t at = 0;
            for (size_t band : c.bands) {
                ASSERT_TRUE(stream.add(input.data() + at, band));
                at += band;
            }
            ASSERT_TRUE(stream.add(input.data() + at, input.size() - at));
            ASSERT_TRUE(stream.finish());
            EXPECT_TRUE(banded == compress(input, params, threads)) << "the banded stream differs";
        }
    }
}

TEST(ParallelDeflate, BandsBeyondTheImageOrMissingFail)
{
    const std::vector<uint8_t> input = mixed_bytes(10000);
    vrx_deflate_params params;
    params.chunk = 4096;
    const auto sink = [](const uint8_t*, size_t) { return true; };
    {
        vrx_deflate_stream stream(params, 9000, nullptr, sink);
        EXPECT_TRUE(stream.add(input.data(), 5000));
        EXPECT_FALSE(stream.add(input.data() + 5000, 5000));
    }
    {
        vrx_deflate_stream stream(params, 10000, nullptr, sink);
        EXPECT_TRUE(stream.add(input.data(), 9999));
        EXPECT_FALSE(stream.finish());
    }
}

TEST(ParallelDeflate, RefusedOutputStopsTheStream)
{
    vrx_deflate_params params;
    params.chunk = 1000;
    const std::vector<uint8_t> input = mixed_bytes(10 * params.chunk);
    for (unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        vrx_workers pool(threads);
        int calls = 0;
        // The header and two chunks are taken, then the output fails.
        EXPECT_FALSE(vrx_deflate_chunked(input.data(), input.size(), params, &pool,
                                         [&](const uint8_t*, size_t) { return ++calls <= 3; }));
        EXPECT_EQ(calls, 4);
    }
}

// What a job of the pool did, as seen from the calling thread.
struct job_trace {
    std::vector<size_t> consumed;
    size_t most_in_flight = 0;
    bool result = false;
};

job_trace run_job(unsigned threads, size_t count, size_t window, size_t failing_produce, size_t failing_consume)
{
    vrx_workers pool(threads);
    job_trace trace;
    std::atomic<size_t> produced{0};
    std::atomic<size_t> consumed{0};
    std::atomic<size_t> most{0};
    trace.result = pool.ordered(
        count, window,
        [&](size_t i) {
            const size_t in_flight = ++produced - consumed;
            for (size_t seen = most; in_flight > seen && !most.compare_exchange_weak(seen, in_flight);) {
            }
            // Uneven work, so that items finish out of order.
            std::this_thread::sleep_for(std::chrono::microseconds((i * 7919) % 13 * 50));
            return i != failing_produce;
        },
        [&](size_t i) {
            trace.consumed.push_back(i);
            ++consumed;
            return i != failing_consume;
        });
    trace.most_in_flight = most;
    return trace;
}

TEST(Workers, ResultsAreTakenInOrderWithinTheWindow)
{
    for (unsigned threads : {1u, 2u, 8u}) {
        SCOPED_TRACE(threads);
        const job_trace t = run_job(threads, 200, 5, SIZE_MAX, SIZE_MAX);
        EXPECT_TRUE(t.result);
        ASSERT_EQ(t.consumed.size(), 200u);
        for (size_t i = 0; i < t.consumed.size(); ++i)
            EXPECT_EQ(t.consumed[i], i);
        EXPECT_LE(t.most_in_flight, 5u);
    }
}

TEST(Workers, AFailureEndsTheJobAtTheSameItemOnAnyThreadCount)
{
    struct {
        const char* name;
        size_t failing_produce, failing_consume, last_consumed;
    } cases[] = {
        // The failed item is still taken, so its reason can be reported
        // in order; nothing after it is.
        {"produce fails", 37, SIZE_MAX, 37},
        {"consume fails", SIZE_MAX, 52, 52},
        {"first item fails", 0, SIZE_MAX, 0},
    };
    for (const auto& c : cases) {
        for (unsigned threads : {1u, 8u}) {
            SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
            const job_trace t = run_job(threads, 100, 16, c.failing_produce, c.failing_consume);
            EXPECT_FALSE(t.result);
            ASSERT_EQ(t.consumed.size(), c.last_consumed + 1);
            for (size_t i = 0; i < t.consumed.size(); ++i)
                EXPECT_EQ(t.consumed[i], i);
        }
    }
}

TEST(Workers, OnePoolRunsJobAfterJob)
{
    vrx_workers pool(4);
    for (int job = 0; job < 20; ++job) {
        std::vector<size_t> seen;
        ASSERT_TRUE(pool.ordered(
            static_cast<size_t>(job), 3, [](size_t) { return true; },
            [&](size_t i) {
                seen.push_back(i);
                return true;
            }));
        EXPECT_EQ(seen.size(), static_cast<size_t>(job));
    }
}

// The order pieces of background work ran in, whichever worker ran them.
class piece_log {
public:
    void add(const char* name)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        names_.emplace_back(name);
        added_.notify_all();
    }
    std::vector<std::string> wait_for(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        added_.wait(lock, [&] { return names_.size() >= count; });
        return names_;
    }

private:
    std::mutex mutex_;
    std::condition_variable added_;
    std::vector<std::string> names_;
};

// Background work whose pieces hold their worker until released, as a
// page's recognition holds one for seconds.
class held_pieces : public vrx_background {
public:
    held_pieces(const char* name, bool long_pieces, size_t pieces, piece_log& log)
        : name_(name), long_(long_pieces), pieces_(pieces), log_(log)
    {
    }
    bool run_one(int) override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (taken_ == pieces_)
            return false;
        ++taken_;
        log_.add(name_);
        ++holding_;
        changed_.notify_all();
        // A generous bound, so that a job that waits for the held workers
        // fails the test instead of hanging it.
        if (!changed_.wait_for(lock, std::chrono::seconds(30), [&] { return released_; }))
            timed_out_ = true;
        --holding_;
        return true;
    }
    bool long_pieces() const override { return long_; }
    void wait_until_holding(size_t workers)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return holding_ == workers; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    bool timed_out()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return timed_out_;
    }

private:
    const char* name_;
    const bool long_;
    const size_t pieces_;
    piece_log& log_;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t taken_ = 0, holding_ = 0;
    bool released_ = false, timed_out_ = false;
};

// Every worker takes up pieces of one source side by side, and a job of
// the calling thread still goes on while they hold all of them.
TEST(Workers, JobFinishesWhileBackgroundWorkHoldsEveryWorker)
{
    for (unsigned threads : {2u, 4u}) {
        SCOPED_TRACE(threads);
        vrx_workers pool(threads);
        piece_log log;
        const size_t workers = pool.workers();
        held_pieces held("held", true, workers, log);
        pool.attach(&held);
        held.wait_until_holding(workers);
        std::vector<size_t> consumed;
        std::atomic<int> produced_elsewhere{0};
        EXPECT_TRUE(pool.ordered(
            40, 4,
            [&](size_t) {
                // The calling thread, numbered after the workers, so that
                // it has input handles of its own.
                if (vrx_workers::current_worker() != static_cast<int>(workers))
                    ++produced_elsewhere;
                return true;
            },
            [&](size_t i) {
                consumed.push_back(i);
                return true;
            }));
        held.release();
        pool.detach(&held);
        EXPECT_FALSE(held.timed_out());
        EXPECT_EQ(produced_elsewhere.load(), 0);
        ASSERT_EQ(consumed.size(), 40u);
        for (size_t i = 0; i < consumed.size(); ++i)
            EXPECT_EQ(consumed[i], i);
    }
}

// The verification the writer waits for on every page is not held up
// behind pages of text that take seconds each.
TEST(Workers, ShortPiecesAreServedBeforeLongOnes)
{
    vrx_workers pool(2);
    ASSERT_EQ(pool.workers(), 1u);
    piece_log log;
    held_pieces first("first", true, 1, log), long_ones("long", true, 1, log), short_ones("short", false, 1, log);
    pool.attach(&first);
    first.wait_until_holding(1);
    // Both wait for the one worker; the long source came first.
    pool.attach(&long_ones);
    pool.attach(&short_ones);
    long_ones.release();
    short_ones.release();
    first.release();
    EXPECT_EQ(log.wait_for(3), (std::vector<std::string>{"first", "short", "long"}));
    pool.detach(&first);
    pool.detach(&long_ones);
    pool.detach(&short_ones);
}

}  // namespace
