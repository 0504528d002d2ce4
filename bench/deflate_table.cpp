// voralix-bench-deflate SET_DIR...: the encoder table. Decodes the distinct
// pages of each benchmark set (as the engine would before re-encoding: whole
// stripped pages, single tiles of tiled pages) and compresses them with each
// candidate encoder, level and predictor on one thread, printing the time
// and size for the whole set (pages repeat every four, as the set generator
// writes them) and both relative to the encoder libtiff's codec uses today.
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <libdeflate.h>
#include <tiffio.h>
#include <zlib.h>

#include "parallel_deflate.h"
#include "workers.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

// One buffer to compress on its own. The field colors is the distance in bytes to the sample that
// predictors subtract, row is the length of a pixel row in bytes, and weight is how many files of
// the set this piece stands for.
struct Piece {
    std::vector<uint8_t> bytes;
    uint16_t colors = 1;
    uint64_t row = 0;
    unsigned weight = 1;
};

// Every strip-decoded page or every tile of the first four pages of a set.
std::vector<Piece> load(const std::string& dir)
{
    std::vector<std::string> files;
    // Counts up until the first name that does not open, so a gap in the numbering ends the set
    // there.
    for (unsigned i = 1;; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/page_%03u.tif", i);
        FILE* f = std::fopen((dir + name).c_str(), "rb");
        if (f == nullptr)
            break;
        std::fclose(f);
        files.push_back(dir + name);
    }
    std::vector<Piece> pieces;
    for (size_t k = 0; k < files.size() && k < 4; ++k) {
        TIFF* tif = TIFFOpen(files[k].c_str(), "r");
        if (tif == nullptr)
            continue;
        // Counts the files that share this content. For 30 files the four weights are 8, 8, 7 and
        // 7; for 200 files each is 50.
        unsigned weight = 0;
        for (size_t j = k; j < files.size(); j += 4)
            ++weight;
        uint16_t spp = 1, bps = 8;
        uint32_t width = 0;
        // The defaulted form supplies TIFF's own value when the tag is absent, which is 1 for both
        // fields.
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
        TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        if (TIFFIsTiled(tif)) {
            uint32_t tw = 0;
            TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
            for (uint32_t t = 0; t < TIFFNumberOfTiles(tif); ++t) {
                Piece p;
                // Every tile decodes to the full tile size, edge tiles with their padding
                // included, so the row length comes from the tile width and not from the image
                // width.
                p.bytes.resize(TIFFTileSize(tif));
                TIFFReadEncodedTile(tif, t, p.bytes.data(), p.bytes.size());
                p.colors = spp;
                p.row = uint64_t(tw) * spp * bps / 8;
                p.weight = weight;
                pieces.push_back(std::move(p));
            }
        } else {
            Piece p;
            // Room for every strip at full size. The last strip is often shorter: 220 strips of 16
            // rows hold 3520 rows for a page of 3508, and the surplus is cut off after the loop.
            p.bytes.resize(uint64_t(TIFFStripSize(tif)) * TIFFNumberOfStrips(tif));
            uint64_t at = 0;
            for (uint32_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
                const tmsize_t got = TIFFReadEncodedStrip(tif, s, p.bytes.data() + at, TIFFStripSize(tif));
                // Advances by what was really decoded, so strips join without gaps; a negative
                // result marks a failed strip and adds nothing.
                if (got > 0)
                    at += got;
            }
            p.bytes.resize(at);
            p.colors = spp;
            p.row = uint64_t(width) * spp * bps / 8;
            p.weight = weight;
            pieces.push_back(std::move(p));
        }
        TIFFClose(tif);
    }
    return pieces;
}

// Horizontal differencing on bytes, modulo 256. The first pixel of each row is kept as it is, so
// rows stay independent: with three colors, 10 20 30 12 21 29 becomes 10 20 30 2 1 255. The row
// length must not be zero.
void predict(const Piece& p, std::vector<uint8_t>& out)
{
    out.resize(p.bytes.size());
    for (uint64_t k = 0; k < p.bytes.size(); ++k)
        out[k] = k % p.row >= p.colors ? uint8_t(p.bytes[k] - p.bytes[k - p.colors]) : p.bytes[k];
}

struct Candidate {
    std::string name;
    std::function<size_t(const Piece&)> run;  // compressed size
};

// Compresses the whole piece as one zlib stream. Differencing, buffer allocation and compressor
// setup all happen inside the call, so the caller's timing includes them.
size_t with_libdeflate(const Piece& p, int level, bool predictor)
{
    std::vector<uint8_t> diff;
    const uint8_t* in = p.bytes.data();
    if (predictor) {
        predict(p, diff);
        in = diff.data();
    }
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    // The bound covers the worst case for this length. A smaller buffer could make the compressor
    // return 0, which would pass for a perfect result in the table.
    std::vector<uint8_t> out(libdeflate_zlib_compress_bound(c, p.bytes.size()));
    const size_t n = libdeflate_zlib_compress(c, in, p.bytes.size(), out.data(), out.size());
    libdeflate_free_compressor(c);
    return n;
}

size_t with_chunks(const Piece& p, vrx_deflate_params::encoder_kind encoder, int level, size_t chunk,
                   vrx_deflate_params::predictor_kind predictor = vrx_deflate_params::none)
{
    vrx_deflate_params params;
    params.encoder = encoder;
    params.predictor = predictor;
    params.level = level;
    // A chunk of 0 asks for the whole piece in a single chunk.
    params.chunk = chunk == 0 ? p.bytes.size() : chunk;
    params.colors = p.colors;
    params.row = p.row;
    size_t n = 0;
    // Output is only counted, not kept, since the table needs nothing but its size.
    vrx_deflate_chunked(p.bytes.data(), p.bytes.size(), params, nullptr, [&](const uint8_t*, size_t k) {
        n += k;
        return true;
    });
    return n;
}

// Peak resident memory (MB) above what the process held before, and wall
// seconds, of `work` run in a child process.
std::pair<double, double> in_child(const std::function<void()>& work)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {0, 0};
    // A fresh child for each measurement keeps one run's peak memory from hiding the next one's,
    // as a process's peak never goes down.
    const pid_t pid = fork();
    if (pid == 0) {
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        const auto start = std::chrono::steady_clock::now();
        work();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        // On Linux ru_maxrss counts KiB, hence the division. Taking off the earlier value leaves
        // out the decoded pages inherited from the parent.
        const double result[2] = {seconds, (after.ru_maxrss - before.ru_maxrss) / 1024.0};
        if (write(fds[1], result, sizeof result) != sizeof result)
            _exit(1);
        // Leaves without flushing stdio: the child holds a copy of the parent's unprinted output,
        // which a normal exit would print a second time.
        _exit(0);
    }
    // The parent must drop its own write end before reading. Otherwise a child that died without
    // reporting would leave the read waiting forever; now it sees end of file and the result
    // becomes zeros.
    close(fds[1]);
    double result[2] = {0, 0};
    if (read(fds[0], result, sizeof result) != sizeof result)
        result[0] = result[1] = 0;
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return {result[0], result[1]};
}

// The two ways of using the cores on one set's pages at the chosen
// settings: whole pages in flight, one per thread (each with its filtered
// copy and output buffer), or one page at a time in fixed chunks.
void in_flight(const std::vector<Piece>& pieces)
{
    // Repeats pointers and not bytes: 200 pages share four decoded buffers. For a tiled set each
    // entry is one tile, not a page.
    std::vector<const Piece*> pages;
    for (const Piece& p : pieces)
        for (unsigned k = 0; k < p.weight; ++k)
            pages.push_back(&p);
    std::printf("\n%-34s %8s %9s %12s\n", "threads, way", "seconds", "MB", "peak MB more");
    for (unsigned threads : {1u, 2u, 4u, 8u, 15u}) {
        const auto whole = in_child([&] {
            std::atomic<size_t> next{0};
            std::vector<std::thread> pool;
            for (unsigned t = 0; t < threads; ++t)
                pool.emplace_back([&] {
                    // The atomic increment hands each index to exactly one thread, and faster
                    // threads simply take more pages.
                    for (size_t i; (i = next++) < pages.size();) {
                        vrx_deflate_params params = vrx_image_deflate_params(pages[i]->colors, pages[i]->row);
                        params.chunk = pages[i]->bytes.size() + 1;  // one chunk: the whole page
                        // Collects the output as a real conversion would hold it, so that it
                        // counts towards the peak; it is freed before the thread takes its next
                        // page.
                        std::vector<uint8_t> out;
                        vrx_deflate_chunked(pages[i]->bytes.data(), pages[i]->bytes.size(), params, nullptr,
                                            [&](const uint8_t* d, size_t n) {
                                                out.insert(out.end(), d, d + n);
                                                return true;
                                            });
                    }
                });
            for (std::thread& t : pool)
                t.join();
        });
        const auto chunked = in_child([&] {
            // The pool has to be created here, inside the child, because a fork carries over only
            // the calling thread.
            vrx_workers workers(threads);
            for (const Piece* p : pages) {
                std::vector<uint8_t> out;
                // Pages go one after another and only the chunks of the current page are shared
                // out. With one thread no pool is passed at all.
                vrx_deflate_chunked(p->bytes.data(), p->bytes.size(), vrx_image_deflate_params(p->colors, p->row),
                                    threads > 1 ? &workers : nullptr, [&](const uint8_t* d, size_t n) {
                                        out.insert(out.end(), d, d + n);
                                        return true;
                                    });
            }
        });
        std::printf("%2u, whole pages in flight            %8.2f %12.1f\n", threads, whole.first, whole.second);
        std::printf("%2u, one page in 1 MiB chunks         %8.2f %12.1f\n", threads, chunked.first, chunked.second);
        // Shows each row as soon as it is measured and leaves nothing buffered for the next child
        // to copy.
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // --only TEXT keeps the candidates whose name holds TEXT (and the
    // reference), for a quick look at a few rows.
    // --in-flight compares whole pages in flight with chunked pages at the
    // engine's settings instead.
    std::string only;
    // Index of the first set folder, moved past any option and its text.
    int first = 1;
    bool flight = false;
    if (argc > 2 && std::string(argv[1]) == "--only") {
        only = argv[2];
        first = 3;
    } else if (argc > 1 && std::string(argv[1]) == "--in-flight") {
        flight = true;
        first = 2;
    }
    if (argc <= first) {
        std::fprintf(stderr, "usage: voralix-bench-deflate [--only TEXT | --in-flight] SET_DIR...\n");
        return 2;
    }
    TIFFSetWarningHandler(nullptr);
    std::vector<Candidate> candidates;
    // Must stay first in the list: its time and size are the base of both ratio columns, and
    // --only keeps the front entry whatever its name.
    candidates.push_back({"libdeflate 7 (libtiff's codec today)", [](const Piece& p) { return with_libdeflate(p, 7, false); }});
    for (int level : {1, 2, 3, 6})
        candidates.push_back({"libdeflate " + std::to_string(level), [=](const Piece& p) { return with_libdeflate(p, level, false); }});
    for (int level : {1, 2})
        candidates.push_back({"libdeflate " + std::to_string(level) + " + predictor 2",
                              [=](const Piece& p) { return with_libdeflate(p, level, true); }});
    using kind = vrx_deflate_params;
    const auto zlib = kind::zlib, fast = kind::libdeflate;
    const size_t mib = 1 << 20;
    // The 0 passed as chunk size means the whole piece at once.
    for (int level : {1, 3, 6})
        candidates.push_back({"zlib " + std::to_string(level) + " whole",
                              [=](const Piece& p) { return with_chunks(p, zlib, level, 0); }});
    for (int level : {1, 3, 6})
        candidates.push_back({"zlib " + std::to_string(level) + " 1 MiB chunks",
                              [=](const Piece& p) { return with_chunks(p, zlib, level, mib); }});
    candidates.push_back({"zlib 6 whole + PNG adaptive (as img2pdf)",
                          [=](const Piece& p) { return with_chunks(p, zlib, 6, 0, kind::png_adaptive); }});
    for (int level : {1, 2, 3, 6})
        candidates.push_back({"libdeflate " + std::to_string(level) + " 1 MiB chunks",
                              [=](const Piece& p) { return with_chunks(p, fast, level, mib); }});
    const std::pair<const char*, kind::predictor_kind> predictors[] = {
        {"predictor 2", kind::horizontal}, {"PNG Up", kind::png_up}, {"PNG Paeth", kind::png_paeth},
        {"PNG adaptive", kind::png_adaptive}};
    // Four predictors at six levels give 24 rows, all with the same encoder and chunk size, so
    // that differences come from the predictor and level alone.
    for (const auto& [name, predictor] : predictors)
        for (int level : {1, 2, 3, 4, 5, 6})
            candidates.push_back({"libdeflate " + std::to_string(level) + " 1 MiB chunks + " + name,
                                  [=](const Piece& p) { return with_chunks(p, fast, level, mib, predictor); }});
    // Brackets the 1 MiB rows above with a smaller and a larger chunk; the names read 256 KiB and
    // 4096 KiB.
    for (size_t chunk : {size_t(256) << 10, size_t(4) << 20})
        candidates.push_back({"libdeflate 2 " + std::to_string(chunk >> 10) + " KiB chunks + PNG adaptive",
                              [=](const Piece& p) { return with_chunks(p, fast, 2, chunk, kind::png_adaptive); }});

    if (!only.empty()) {
        std::vector<Candidate> kept{candidates.front()};
        // Starts at 1 because the reference is already in the list and would appear twice if its
        // name held the text.
        for (size_t k = 1; k < candidates.size(); ++k)
            if (candidates[k].name.find(only) != std::string::npos)
                kept.push_back(candidates[k]);
        candidates.swap(kept);
    }
    for (int a = first; a < argc; ++a) {
        // Decoding happens once per set, outside the timed part, and every candidate gets the same
        // pieces.
        const std::vector<Piece> pieces = load(argv[a]);
        if (flight) {
            std::printf("\n%s\n", argv[a]);
            in_flight(pieces);
            continue;
        }
        // Weighted to the size of the whole set: a bilevel A4 page is 310 * 3508 bytes, so 200 of
        // them give 217.5 MB although only four are in memory.
        double raw = 0;
        for (const Piece& p : pieces)
            raw += double(p.bytes.size()) * p.weight;
        std::printf("\n%s: %.1f MB decoded\n%-44s %9s %9s %8s %8s\n", argv[a], raw / 1e6, "encoder", "seconds", "MB",
                    "time x", "size x");
        double base_s = 0, base_mb = 0;
        for (const Candidate& c : candidates) {
            double seconds = 0, bytes = 0;
            for (const Piece& p : pieces) {
                const auto start = std::chrono::steady_clock::now();
                const size_t n = c.run(p);
                // Each piece is compressed once and its time multiplied by the number of pages it
                // stands for, so the seconds are an estimate for the full set. The size below is
                // scaled the same way.
                seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * p.weight;
                bytes += double(n) * p.weight;
            }
            // Still zero only for the first candidate, which sets the base and so prints 1.00 and
            // 1.000. Later rows below 1 are faster or smaller than the reference.
            if (base_s == 0) {
                base_s = seconds;
                base_mb = bytes / 1e6;
            }
            std::printf("%-44s %9.2f %9.1f %8.2f %8.3f\n", c.name.c_str(), seconds, bytes / 1e6, seconds / base_s,
                        bytes / 1e6 / base_mb);
            std::fflush(stdout);
        }
    }
    return 0;
}
