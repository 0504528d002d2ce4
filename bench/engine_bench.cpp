// voralix-bench-engine [--small]: converts three generated documents with
// the engine and prints wall time and peak memory for each:
//   - 200 bilevel A4 pages at 300 pixels per inch (2480 x 3508), Group 4,
//   - 30 large RGB pages (3000 x 4000), LZW,
//   - 20 tiled gray pages (5000 x 5000, 256 x 256 tiles), Deflate,
//   - 30 JPEG photos (3000 x 2000, YCbCr 4:2:0, strips of 16 rows).
// Each document is written and converted in its own child process, so the
// peak memory reported is that conversion's alone. --small shrinks every
// set (a quick run that checks the benchmark works; its numbers mean little).
// Peak memory is given twice: the kernel's peak resident size, which counts
// the mapped input file, and the sampled peak of anonymous memory (buffers).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <thread>

#include <tiffio.h>

#include "patterns.h"
#include "pdf_check.h"
#include "pdfengine.h"
#include "temp_dir.h"
#include "tiff_fixture.h"

namespace {

using namespace vrxtest;

struct Set {
    const char* name;
    unsigned pages;
    std::function<TiffPage(unsigned index)> page;
};

struct ChildOutcome {
    bool ok = false;
    double seconds = 0;
    long peak_kib = 0;       // peak resident size (kernel)
    long peak_anon_kib = 0;  // peak of the resident memory not backed by files
};

struct ChildReport {
    double seconds = 0;
    long peak_anon_kib = 0;
};

long status_kib(const char* key)
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr)
        return 0;
    char line[256];
    long value = 0;
    const size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f) != nullptr)
        if (std::strncmp(line, key, n) == 0)
            value = std::atol(line + n);
    std::fclose(f);
    return value;
}

// Runs work in a child; the child reports its wall time and the peak of its
// anonymous resident memory (sampled), the kernel its peak resident size.
// The two differ by the pages of files the child maps, such as an input
// TIFF that libtiff maps for reading.
ChildOutcome in_child(const std::function<bool()>& work)
{
    ChildOutcome out;
    int fds[2];
    if (pipe(fds) != 0)
        return out;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::atomic<bool> done{false};
        std::atomic<long> peak_anon{0};
        std::thread sampler([&] {
            while (!done) {
                const long anon = status_kib("RssAnon:");
                if (anon > peak_anon)
                    peak_anon = anon;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        const auto start = std::chrono::steady_clock::now();
        const bool ok = work();
        ChildReport report;
        report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        done = true;
        sampler.join();
        report.peak_anon_kib = std::max(peak_anon.load(), status_kib("RssAnon:"));
        if (write(fds[1], &report, sizeof report) != sizeof report)
            _exit(3);
        _exit(ok ? 0 : 1);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return out;
    }
    ChildReport report;
    if (read(fds[0], &report, sizeof report) == sizeof report) {
        out.seconds = report.seconds;
        out.peak_anon_kib = report.peak_anon_kib;
    }
    close(fds[0]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) == pid) {
        out.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        out.peak_kib = usage.ru_maxrss;
    }
    return out;
}

TiffPage a4_letter(uint32_t width, uint32_t height, const Samples& text)
{
    TiffPage p;
    p.width = width;
    p.height = height;
    p.bits = 1;
    p.photometric = PHOTOMETRIC_MINISWHITE;
    p.compression = COMPRESSION_CCITTFAX4;
    p.x_resolution = 300;
    p.y_resolution = 300;
    p.resolution_unit = RESUNIT_INCH;
    p.pixels = pack_samples(text, 1);
    return p;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool small = argc > 1 && std::strcmp(argv[1], "--small") == 0;
    if (argc > 2 || (argc == 2 && !small)) {
        std::fprintf(stderr, "usage: voralix-bench-engine [--small]\n");
        return 2;
    }
    TIFFSetWarningHandler(nullptr);
    const unsigned scale = small ? 16 : 1;

    // A few distinct pages per set, repeated, keep generation quick while
    // the encoder and the engine still see realistic content.
    const uint32_t a4w = 2480 / scale, a4h = 3508 / scale;
    const uint32_t photo_w = 3000 / scale, photo_h = 4000 / scale;
    const uint32_t tile_side = 5000 / scale;
    const uint32_t jpeg_w = 3000 / scale, jpeg_h = 2000 / scale;
    Set sets[] = {
        {"200 bilevel A4 pages, Group 4", small ? 10u : 200u,
         [=](unsigned i) { return a4_letter(a4w, a4h, make_text_bilevel(a4w, a4h, 1 + i % 4)); }},
        {"30 RGB pages 3000 x 4000, LZW", small ? 3u : 30u,
         [=](unsigned i) {
             TiffPage p;
             p.width = photo_w;
             p.height = photo_h;
             p.samples = 3;
             p.photometric = PHOTOMETRIC_RGB;
             p.compression = COMPRESSION_LZW;
             p.rows_per_strip = 16;
             p.pixels = pack_samples(make_pattern(photo_w, photo_h, 3, 8, 1 + i % 3), 8);
             return p;
         }},
        {"20 tiled gray pages 5000 x 5000, Deflate", small ? 2u : 20u,
         [=](unsigned i) {
             TiffPage p;
             p.width = tile_side;
             p.height = tile_side;
             p.compression = COMPRESSION_ADOBE_DEFLATE;
             p.tile_width = small ? 64 : 256;
             p.tile_length = small ? 64 : 256;
             p.pixels = pack_samples(make_pattern(tile_side, tile_side, 1, 8, 1 + i % 2), 8);
             return p;
         }},
        {"30 JPEG photos 3000 x 2000", small ? 3u : 30u,
         [=](unsigned i) {
             TiffPage p;
             p.width = jpeg_w;
             p.height = jpeg_h;
             p.samples = 3;
             p.photometric = PHOTOMETRIC_YCBCR;
             p.compression = COMPRESSION_JPEG;
             p.jpeg_rgb_input = true;
             p.rows_per_strip = 16;
             p.pixels = pack_samples(make_pattern(jpeg_w, jpeg_h, 3, 8, 1 + i % 4), 8);
             return p;
         }},
    };

    std::printf("%-44s %6s %9s %9s %9s %9s %14s\n", "document", "pages", "TIFF MB", "PDF MB", "seconds", "peak MB",
                "peak anon MB");
    int failures = 0;
    for (const Set& set : sets) {
        TempDir dir;
        const std::string tiff = dir.file("in.tif"), pdf = dir.file("out.pdf");
        const ChildOutcome made = in_child([&] {
            try {
                TiffFileWriter writer(tiff);
                // Pages repeat every few indices; generate each once.
                std::vector<TiffPage> distinct;
                for (unsigned i = 0; i < set.pages; ++i) {
                    const unsigned kind = i % 4;
                    if (kind >= distinct.size())
                        distinct.push_back(set.page(i));
                    writer.add(distinct[kind]);
                }
                writer.close();
                return true;
            } catch (const std::exception& e) {
                std::fprintf(stderr, "voralix-bench-engine: %s\n", e.what());
                return false;
            }
        });
        if (!made.ok) {
            std::printf("%-44s cannot write the input\n", set.name);
            ++failures;
            continue;
        }
        const ChildOutcome run = in_child([&] { return _tiff_pdf(pdf.c_str(), tiff.c_str()) == 0; });
        const double tiff_mb = read_file(tiff).size() / 1e6;
        const double pdf_mb = file_exists(pdf) ? read_file(pdf).size() / 1e6 : 0;
        if (!run.ok)
            ++failures;
        std::printf("%-44s %6u %9.1f %9.1f %9.2f %9.1f %14.1f%s\n", set.name, set.pages, tiff_mb, pdf_mb, run.seconds,
                    run.peak_kib / 1024.0, run.peak_anon_kib / 1024.0, run.ok ? "" : "  (conversion failed)");
    }
    return failures == 0 ? 0 : 1;
}
