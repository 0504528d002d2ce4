// merge_bench [WORK_DIR]: time per page and peak memory of the merge, for
// 200 bilevel A4 pages at 300 dpi in Group 4 and 30 large LZW RGB pages,
// each set merged with the stored-data copy and with the decode / re-encode
// routines forced. Every merge runs in its own child process, so its peak
// resident size (getrusage) is its own.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include <tiffio.h>

#include "merge_settings.h"
#include "in_child.h"
#include "merge_private.h"
#include "patterns.h"
#include "tiff_fixture.h"
#include "tiffmerge.h"

namespace {

// A child process first writes both input sets, then an idle child reports its own peak as a
// baseline. Four more children follow, each merging one set by one of the two routes and printing
// a line of results. Parent and children share only the directory and the file names, which
// page_files rebuilds identically on both sides. A child's exit status tells the parent whether
// its run succeeded, and the program returns 0 only if all four merges did.
constexpr int g4_pages = 200;
constexpr int rgb_pages = 30;

// Installed as libtiff's error and warning handler, so messages neither clutter the table nor cost
// time while the clock runs.
void quiet(const char*, const char*, va_list) {}

// Names run from 0: stem "letter" and count 3 give letter0.tif, letter1.tif and letter2.tif.
std::vector<std::string> page_files(const std::string& dir, const char* stem, int count)
{
    std::vector<std::string> files;
    // A negative count cast to size_t would ask for an enormous reservation, so it is clamped to
    // 0.
    files.reserve(static_cast<size_t>(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i)
        files.push_back(dir + "/" + stem + std::to_string(i) + ".tif");
    return files;
}

// Writes the two input sets; a few distinct pages repeat across the files.
void write_inputs(const std::string& dir)
{
    using namespace vrxtest;
    // Four pages drawn with seeds 1 to 4 are built once and reused, which keeps the preparation
    // short.
    std::vector<TiffPage> letters(4);
    for (size_t k = 0; k < letters.size(); ++k) {
        TiffPage& p = letters[k];
        p.width = 2480;
        p.height = 3508;
        p.bits = 1;
        p.photometric = PHOTOMETRIC_MINISWHITE;
        p.compression = COMPRESSION_CCITTFAX4;
        p.x_resolution = p.y_resolution = 300.0f;
        p.resolution_unit = RESUNIT_INCH;
        p.pixels = pack_samples(make_text_bilevel(p.width, p.height, static_cast<uint32_t>(k + 1)), 1);
    }
    const std::vector<std::string> g4 = page_files(dir, "letter", g4_pages);
    // The remainder cycles through the pages: files 0, 4 and 8 all hold letters[0].
    for (int i = 0; i < g4_pages; ++i)
        write_tiff(g4[i], letters[i % letters.size()]);

    TiffPage photo;
    photo.width = 3000;
    photo.height = 2000;
    photo.samples = 3;
    photo.photometric = PHOTOMETRIC_RGB;
    photo.compression = COMPRESSION_LZW;
    photo.predictor = 2;
    photo.rows_per_strip = 32;
    photo.x_resolution = photo.y_resolution = 300.0f;
    photo.resolution_unit = RESUNIT_INCH;
    photo.pixels = pack_samples(make_pattern(photo.width, photo.height, 3, 8, 5), 8);
    const std::vector<std::string> rgb = page_files(dir, "photo", rgb_pages);
    for (int i = 0; i < rgb_pages; ++i)
        write_tiff(rgb[i], photo);
}

// Meant to run inside in_child: the handlers and the decode switch it sets are process-wide, so
// they end with the child and can't leak into the next measurement. The return value becomes the
// child's exit status.
int run_merge(const char* label, const std::string& out, const std::vector<std::string>& inputs, bool decode)
{
    TIFFSetErrorHandler(quiet);
    TIFFSetWarningHandler(quiet);
    vrxtest::decode_every_directory(decode);
    const auto start = std::chrono::steady_clock::now();
    if (open_tiff(out.c_str()) != 0)
        return 1;
    int failures = 0;
    // A refused input is counted and the merge carries on, so the line is still printed, marked as
    // failed.
    for (const std::string& in : inputs)
        failures += add_tiff(in.c_str()) != 0;
    // Closing belongs to the merge, so it comes before the clock is read.
    close_tiff();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Linux gives ru_maxrss in KiB, hence the single division by 1024 for MiB: 51200 prints as
    // 50.0.
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    struct stat st {};
    stat(out.c_str(), &st);
    std::printf("%-36s %-22s %8.3f ms/page  %8.1f ms total  peak %7.1f MiB  output %7.1f MiB%s\n", label,
                decode ? "decode / re-encode" : "stored-data copy", seconds * 1000.0 / static_cast<double>(inputs.size()),
                seconds * 1000.0, static_cast<double>(usage.ru_maxrss) / 1024.0,
                 static_cast<double>(st.st_size) / (1024.0 * 1024.0),
                failures ? "  (FAILED inputs)" : "");
    (void)std::remove(out.c_str());
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string dir;
    if (argc > 1) {
        dir = argv[1];
    } else {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable
        // array.
        char tmpl[] = "/tmp/voralix-merge-bench-XXXXXX";
        if (mkdtemp(tmpl) == nullptr) {
            std::perror("mkdtemp");
            return 1;
        }
        dir = tmpl;
    }
    std::printf("writing inputs into %s ...\n", dir.c_str());
    // Drawing the pages in a child keeps their large buffers out of the parent, from which the
    // measured children are forked.
    if (!in_child([&] {
            // Only an exit status crosses back to the parent, so an exception is printed here and
            // turned into 1.
            try {
                write_inputs(dir);
                return 0;
            } catch (const std::exception& e) {
                (void)std::fprintf(stderr, "%s\n", e.what());
                return 1;
            }
        })) {
        (void)std::fprintf(stderr, "cannot write the inputs\n");
        return 1;
    }
    in_child([] {
        rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("baseline of an idle child process: peak %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
        return 0;
    });

    const std::vector<std::string> g4 = page_files(dir, "letter", g4_pages);
    const std::vector<std::string> rgb = page_files(dir, "photo", rgb_pages);
    const std::string out = dir + "/merged.tif_";
    bool ok = true;
    for (bool decode : {false, true}) {
        // Unlike &&, the &= operator evaluates its right side even when ok is already false, so
        // one failed merge doesn't skip the others.
        ok &= in_child([&] { return run_merge("200 A4 300 dpi Group 4 pages", out, g4, decode); });
        ok &= in_child([&] { return run_merge("30 LZW RGB pages of 3000 x 2000", out, rgb, decode); });
    }
    // Inputs are deleted only from the temporary directory created above; in a directory given by
    // the caller they stay.
    if (argc <= 1) {
        for (const std::vector<std::string>* set : {&g4, &rgb})
            for (const std::string& f : *set)
                (void)std::remove(f.c_str());
        // rmdir removes only an empty directory, so the files have to go first.
        rmdir(dir.c_str());
    }
    return ok ? 0 : 1;
}
