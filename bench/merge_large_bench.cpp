// merge_large_bench [--pages N] [--mib M] [WORK_DIR]: merges N uncompressed
// gray scans of about M MiB each (default 5 of 1024 MiB, more than 4 GiB
// together) into one merged file, once copying the stored strips and once
// through the decode / re-encode routines, each in its own child process.
// Prints time, the kernel's peak resident size, the sampled peak of
// anonymous memory (what the merge itself allocates, without the file pages
// the kernel keeps), and checks the merged file: BigTIFF, every page there,
// the last row of the last page equal to its input's.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <tiffio.h>

#include "merge_settings.h"
#include "in_child.h"
#include "merge_private.h"
#include "tiffmerge.h"

namespace {

void quiet(const char*, const char*, va_list) {}

// One scan: width x width 8-bit gray in a single strip, each row its own
// pattern, written row by row so the writer holds one row.
bool write_scan(const std::string& path, uint32_t width, uint32_t seed)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (t == nullptr)
        return false;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, width);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, width);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 600.0);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 600.0);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    std::vector<uint8_t> row(width);
    bool ok = true;
    for (uint32_t y = 0; y < width && ok; ++y) {
        for (uint32_t x = 0; x < width; ++x)
            row[x] = static_cast<uint8_t>((x * 7 + y * 3 + seed * 31 + ((x ^ y) >> 5)) & 0xFF);
        ok = TIFFWriteScanline(t, row.data(), y, 0) >= 0;
    }
    TIFFClose(t);
    return ok;
}

// Peak of RssAnon in /proc/self/status, sampled every 5 ms while it lives.
class AnonSampler {
public:
    AnonSampler() : thread_([this] { run(); }) {}
    ~AnonSampler() { stop(); }
    long stop()
    {
        if (thread_.joinable()) {
            done_ = true;
            thread_.join();
        }
        return peak_kib_;
    }

private:
    void run()
    {
        while (!done_) {
            if (FILE* f = std::fopen("/proc/self/status", "r")) {
                char line[256];
                while (std::fgets(line, sizeof line, f) != nullptr) {
                    if (std::strncmp(line, "RssAnon:", 8) != 0)
                        continue;
                    const long kib = std::strtol(line + 8, nullptr, 10);
                    if (kib > peak_kib_)
                        peak_kib_ = kib;
                }
                (void)std::fclose(f);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::atomic<bool> done_{false};
    long peak_kib_ = 0;
    std::thread thread_;
};

bool last_rows_equal(const std::string& merged, unsigned dir, const std::string& input)
{
    TIFF* a = TIFFOpen(merged.c_str(), "r");
    TIFF* b = TIFFOpen(input.c_str(), "r");
    bool same = a != nullptr && b != nullptr && TIFFSetDirectory(a, static_cast<tdir_t>(dir));
    if (same) {
        std::vector<uint8_t> ra(static_cast<size_t>(TIFFScanlineSize(a))), rb(static_cast<size_t>(TIFFScanlineSize(b)));
        // Reading only the last row of a strip-chopped input still walks its
        // strips; read the last strip of each instead.
        const uint32_t sa = TIFFNumberOfStrips(a) - 1, sb = TIFFNumberOfStrips(b) - 1;
        std::vector<uint8_t> stripA(static_cast<size_t>(TIFFStripSize(a))), stripB(static_cast<size_t>(TIFFStripSize(b)));
        const tmsize_t na = TIFFReadEncodedStrip(a, sa, stripA.data(), -1);
        const tmsize_t nb = TIFFReadEncodedStrip(b, sb, stripB.data(), -1);
        same = na > 0 && nb > 0 && ra.size() == rb.size() &&
               std::memcmp(stripA.data() + na - ra.size(), stripB.data() + nb - rb.size(), ra.size()) == 0;
    }
    if (a != nullptr)
        TIFFClose(a);
    if (b != nullptr)
        TIFFClose(b);
    return same;
}

int run_merge(const std::string& out, const std::vector<std::string>& inputs, bool decode)
{
    TIFFSetErrorHandler(quiet);
    TIFFSetWarningHandler(quiet);
    vrxtest::decode_every_directory(decode);
    AnonSampler sampler;
    const auto start = std::chrono::steady_clock::now();
    if (open_tiff(out.c_str()) != 0)
        return 1;
    int failures = 0;
    for (const std::string& in : inputs)
        failures += add_tiff(in.c_str()) != 0;
    close_tiff();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long anon_kib = sampler.stop();
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    struct stat st {};
    stat(out.c_str(), &st);
    uint64_t input_bytes = 0;
    for (const std::string& in : inputs) {
        struct stat s {};
        stat(in.c_str(), &s);
        input_bytes += static_cast<uint64_t>(s.st_size);
    }
    TIFF* merged = TIFFOpen(out.c_str(), "r");
    const bool big = merged != nullptr && TIFFIsBigTIFF(merged);
    const unsigned pages = merged != nullptr ? TIFFNumberOfDirectories(merged) : 0;
    if (merged != nullptr)
        TIFFClose(merged);
    const bool last_ok = pages == inputs.size() && last_rows_equal(out, pages - 1, inputs.back());
    std::printf("%-20s input %6.2f GiB  output %6.2f GiB  %6.1f s  %6.0f MiB/s  peak resident %7.1f MiB  "
                "peak anonymous %6.1f MiB  %s, %u pages, last row %s%s\n",
                decode ? "decode / re-encode" : "stored-data copy", static_cast<double>(input_bytes) / 1073741824.0,
                static_cast<double>(st.st_size) / 1073741824.0, seconds,
                static_cast<double>(input_bytes) / 1048576.0 / seconds, static_cast<double>(usage.ru_maxrss) / 1024.0,
                static_cast<double>(anon_kib) / 1024.0, big ? "BigTIFF" : "classic", pages, last_ok ? "equal" : "DIFFERS",
                failures ? "  (FAILED inputs)" : "");
    (void)std::remove(out.c_str());
    return failures == 0 && big && last_ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    int pages = 5;
    double mib = 1024;
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--pages" && i + 1 < argc)
            pages = static_cast<int>(std::strtol(argv[++i], nullptr, 10));
        else if (a == "--mib" && i + 1 < argc)
            mib = std::strtod(argv[++i], nullptr);
        else
            dir = a;
    }
    const bool own_dir = dir.empty();
    if (own_dir) {
        char tmpl[] = "/tmp/voralix-merge-large-XXXXXX";
        if (mkdtemp(tmpl) == nullptr) {
            std::perror("mkdtemp");
            return 1;
        }
        dir = tmpl;
    }
    const uint32_t width = static_cast<uint32_t>(std::sqrt(mib * 1048576.0)) & ~15u;
    std::printf("writing %d scans of %u x %u gray (%.0f MiB each) into %s ...\n", pages, width, width,
                width * static_cast<double>(width) / 1048576.0, dir.c_str());
    std::vector<std::string> inputs;
    for (int i = 0; i < pages; ++i) {
        inputs.push_back(dir + "/scan" + std::to_string(i) + ".tif");
        if (!in_child([&] { return write_scan(inputs.back(), width, static_cast<uint32_t>(i)) ? 0 : 1; })) {
            (void)std::fprintf(stderr, "cannot write %s\n", inputs.back().c_str());
            return 1;
        }
    }
    const std::string out = dir + "/merged.tif_";
    bool ok = true;
    for (bool decode : {false, true})
        ok &= in_child([&] { return run_merge(out, inputs, decode); });
    if (own_dir) {
        for (const std::string& f : inputs)
            (void)std::remove(f.c_str());
        rmdir(dir.c_str());
    }
    return ok ? 0 : 1;
}
