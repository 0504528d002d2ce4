// Worker threads change nothing a person can see: the PDF's bytes, the
// refusals and the warnings are the same for any thread count, and damage
// found while a worker verifies pages ahead is reported where and as one
// thread reports it.
#include <atomic>
#include <chrono>
#include <thread>

#include "e2e_helpers.h"
#include "tiff_patch.h"

namespace {

using namespace e2e;

struct Outcome {
    int result = -1;
    std::vector<uint8_t> pdf;
    std::vector<TiffMessage> errors, warnings;
};

Outcome convert_on(const std::string& tiff, const std::string& pdf, unsigned threads)
{
    vrx_options options{};
    options.threads = threads;
    Outcome o;
    {
        TiffMessageCapture capture;
        o.result = _tiff_pdf_with(pdf.c_str(), tiff.c_str(), &options);
        o.errors = capture.errors();
        o.warnings = capture.warnings();
    }
    if (file_exists(pdf))
        o.pdf = read_file(pdf);
    (void)std::remove(pdf.c_str());
    return o;
}

Outcome check_on(const std::string& tiff, unsigned threads)
{
    vrx_options options{};
    options.threads = threads;
    TiffMessageCapture capture;
    Outcome o;
    o.result = vrx_check_tiff(tiff.c_str(), &options);
    o.errors = capture.errors();
    o.warnings = capture.warnings();
    return o;
}

std::string lines(const std::vector<TiffMessage>& messages)
{
    std::string text;
    for (const TiffMessage& m : messages)
        text += m.module + ": " + m.text + "\n";
    return text;
}

void expect_same(const Outcome& one, const Outcome& many, unsigned threads)
{
    SCOPED_TRACE("threads " + std::to_string(threads));
    EXPECT_EQ(many.result, one.result);
    EXPECT_TRUE(many.pdf == one.pdf) << "the PDF differs from the one-thread PDF";
    EXPECT_EQ(lines(many.errors), lines(one.errors));
    EXPECT_EQ(lines(many.warnings), lines(one.warnings));
}

TiffPage dated(TiffPage p)
{
    p.date_time = "2024:05:06 07:08:09";
    return p;
}

TiffPage tiled(TiffPage p, uint32_t w = 32, uint32_t l = 16)
{
    p.tile_width = w;
    p.tile_length = l;
    return p;
}

// One page of every way data reaches the PDF: stored strips and tiles of
// each codec (edge tiles too), JPEG strips joined, alpha composited, planes
// interleaved, a palette, 16-bit samples with a soft mask, 12-bit samples
// scaled, and a page large enough that its
// Deflate stream is made of several chunks.
std::vector<TiffPage> mixed_pages()
{
    std::vector<TiffPage> pages;
    pages.push_back(bilevel_page(300, 200, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4));
    pages.push_back(tiled(pattern_page(75, 37, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE)));
    TiffPage predicted = tiled(pattern_page(75, 37, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE));
    predicted.predictor = 2;
    pages.push_back(predicted);
    pages.push_back(tiled(bilevel_page(75, 37, PHOTOMETRIC_MINISBLACK, COMPRESSION_CCITTFAX4)));
    TiffPage jpeg = pattern_page(96, 64, 8, 3, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG);
    jpeg.jpeg_rgb_input = true;
    jpeg.rows_per_strip = 16;
    pages.push_back(jpeg);
    TiffPage jpeg_tiles = tiled(pattern_page(75, 37, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_JPEG));
    pages.push_back(jpeg_tiles);
    pages.push_back(alpha_page(61, 43, 3, EXTRASAMPLE_UNASSALPHA));
    TiffPage planar = pattern_page(70, 50, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW);
    planar.planar = PLANARCONFIG_SEPARATE;
    planar.rows_per_strip = 8;
    pages.push_back(planar);
    pages.push_back(palette_page(40, 30, 8));
    TiffPage deep_alpha = tiled(pattern_page(75, 37, 16, 4, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE));
    deep_alpha.extra_samples = {EXTRASAMPLE_UNASSALPHA};
    pages.push_back(deep_alpha);
    pages.push_back(pattern_page(70, 50, 12, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW));
    TiffPage large = pattern_page(900, 700, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW);
    large.rows_per_strip = 32;
    pages.push_back(large);
    for (TiffPage& p : pages)
        p = dated(p);
    return pages;
}

// Converts `tiff` on 1, 2 and 8 threads and expects the same outcome of
// each; leaves the PDF of 8 threads at `pdf` for a closer look.
void expect_same_for_any_thread_count(const std::string& tiff, const std::string& pdf)
{
    const Outcome one = convert_on(tiff, pdf, 1);
    ASSERT_EQ(one.result, 0) << lines(one.errors);
    for (unsigned threads : {2u, 8u})
        expect_same(one, convert_on(tiff, pdf, threads), threads);
    vrx_options options{};
    options.threads = 8;
    ASSERT_EQ(_tiff_pdf_with(pdf.c_str(), tiff.c_str(), &options), 0);
}

TEST(Threads, MixedDocumentGivesTheSameBytesForAnyThreadCount)
{
    TempDir dir;
    const std::string tiff = dir.file("mixed.tif"), pdf = dir.file("out.pdf");
    write_tiff(tiff, mixed_pages());
    ASSERT_NO_FATAL_FAILURE(expect_same_for_any_thread_count(tiff, pdf));
    // And that PDF is a sound one.
    expect_pdf_structure(pdf, tiff);
}

// Threads of this process now, from /proc.
unsigned threads_of_process()
{
    unsigned count = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return 0;
    while (const dirent* entry = readdir(tasks))
        count += entry->d_name[0] != '.' ? 1u : 0u;
    closedir(tasks);
    return count;
}

// A conversion or check on N threads runs at most N threads, the calling one
// included, and with more than one it does use more than one.
TEST(Threads, NeverMoreThreadsThanAskedFor)
{
    TempDir dir;
    const std::string tiff = dir.file("mixed.tif"), pdf = dir.file("out.pdf");
    // Passed-through pages keep the verification busy, large re-encoded
    // ones the compression.
    std::vector<TiffPage> pages = mixed_pages();
    for (int k = 0; k < 3; ++k) {
        pages.push_back(dated(bilevel_page(1600, 1200, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, true)));
        TiffPage large = dated(pattern_page(1000, 800, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW));
        large.rows_per_strip = 64;
        pages.push_back(large);
    }
    write_tiff(tiff, pages);
    const unsigned before = threads_of_process();
    ASSERT_GT(before, 0u);

    for (const bool check : {false, true}) {
        for (unsigned threads : {1u, 2u, 4u, 8u}) {
            SCOPED_TRACE(std::string(check ? "check" : "conversion") + " on " + std::to_string(threads) + " threads");
            // A thread just joined (the last round's watcher or workers) can
            // still be listed for a moment on a busy machine: start when the
            // process is back to its own threads.
            for (int wait = 0; wait < 2000 && threads_of_process() > before; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_EQ(threads_of_process(), before) << "threads of an earlier round still run";
            std::atomic<bool> done{false};
            std::atomic<unsigned> most{0};
            std::thread watcher([&] {
                while (!done) {
                    const unsigned now = threads_of_process();
                    if (now > most)
                        most = now;
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            });
            vrx_options options{};
            options.threads = threads;
            TiffMessageCapture capture;
            const int result = check ? vrx_check_tiff(tiff.c_str(), &options)
                                     : _tiff_pdf_with(pdf.c_str(), tiff.c_str(), &options);
            done = true;
            watcher.join();
            EXPECT_EQ(result, 0) << capture.all_errors();
            // Threads besides the calling one and the watcher.
            const unsigned conversion = most - before - 1;
            EXPECT_LE(conversion + 1, threads);
            if (threads > 1) {
                EXPECT_GT(conversion, 0u);
            }
        }
    }
    EXPECT_EQ(std::remove(pdf.c_str()), 0);
}

// Pages large enough that their alpha is composited piece by piece on the
// workers: the result shows the composited pixels, from the first row to
// the last, the same bytes as one thread makes.
TEST(Threads, AlphaCompositedOnTheWorkersShowsEveryPixel)
{
    TempDir dir;
    const std::string tiff = dir.file("alpha.tif"), pdf = dir.file("out.pdf");
    TiffPage unassociated = alpha_page(1100, 700, 3, EXTRASAMPLE_UNASSALPHA);
    unassociated.rows_per_strip = 64;
    TiffPage associated = alpha_page(900, 1000, 1, EXTRASAMPLE_ASSOCALPHA);
    write_tiff(tiff, {dated(unassociated), dated(associated)});
    ASSERT_NO_FATAL_FAILURE(expect_same_for_any_thread_count(tiff, pdf));
    expect_rendered(pdf, 1, composite_on_white(read_decoded_samples(tiff, 0), AlphaKind::unassociated));
    expect_rendered(pdf, 2, composite_on_white(read_decoded_samples(tiff, 1), AlphaKind::associated));
}

TEST(Threads, RefusedPageIsReportedTheSameForAnyThreadCount)
{
    TempDir dir;
    const std::string tiff = dir.file("mixed.tif"), pdf = dir.file("out.pdf");
    std::vector<TiffPage> pages = mixed_pages();
    TiffPage refused = pattern_page(40, 30, 8, 1, PHOTOMETRIC_MINISBLACK);
    refused.sample_format = SAMPLEFORMAT_INT;
    pages.insert(pages.begin() + 6, dated(refused));
    write_tiff(tiff, pages);

    const Outcome one = convert_on(tiff, pdf, 1);
    EXPECT_EQ(one.result, 1);
    EXPECT_TRUE(one.pdf.empty());
    EXPECT_TRUE(contains(lines(one.errors), "page 7") && contains(lines(one.errors), "signed integer samples"))
        << lines(one.errors);
    expect_same(one, convert_on(tiff, pdf, 8), 8);

    const Outcome checked = check_on(tiff, 1);
    EXPECT_EQ(checked.result, 1);
    expect_same(checked, check_on(tiff, 8), 8);
}

// Offset of stored strip 0 of a directory.
uint64_t strip_offset(const std::string& path, tdir_t directory)
{
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr || TIFFSetDirectory(tif, directory) != 1)
        throw std::runtime_error("cannot open " + path);
    uint64_t* offsets = nullptr;
    TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets);
    const uint64_t offset = offsets[0];
    TIFFClose(tif);
    return offset;
}

// Many Group 4 pages, so that the workers verify far ahead of the writer;
// the damage lies beyond the first pages they take, and a second damaged
// page after it must not be what is reported.
TEST(Threads, DamageFoundByAWorkerIsReportedAsOnOneThread)
{
    TempDir dir;
    const std::string tiff = dir.file("faxes.tif"), pdf = dir.file("out.pdf");
    std::vector<TiffPage> pages;
    for (uint32_t k = 0; k < 40; ++k)
        pages.push_back(dated(bilevel_page(200, 120 + k, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, true)));
    write_tiff(tiff, pages);
    // Bytes that are no Group 4 code words in the middle of the strip.
    for (tdir_t damaged : {tdir_t(33), tdir_t(36)})
        patch_bytes(tiff, strip_offset(tiff, damaged) + read_raw_strip(tiff, damaged, 0).size() / 2,
                    std::string("\x5A\xC3\x0F\x96\x3C\xA5", 6));

    const Outcome one = convert_on(tiff, pdf, 1);
    EXPECT_EQ(one.result, 1);
    EXPECT_TRUE(contains(lines(one.errors), tiff + ", page 34: the image data of strip 0 is damaged: Fax4Decode"))
        << lines(one.errors);
    EXPECT_FALSE(contains(lines(one.errors), "page 37"));
    for (unsigned threads : {2u, 8u})
        expect_same(one, convert_on(tiff, pdf, threads), threads);

    const Outcome checked = check_on(tiff, 1);
    EXPECT_EQ(checked.result, 1);
    for (unsigned threads : {2u, 8u})
        expect_same(checked, check_on(tiff, threads), threads);
}

}  // namespace

namespace {

// Strips decoded on the workers for re-encoding: the first damaged strip is
// reported, with the warnings before it, as one thread reports it.
TEST(Threads, DamagedStripDecodedByAWorkerIsReportedAsOnOneThread)
{
    TempDir dir;
    const std::string tiff = dir.file("strips.tif"), pdf = dir.file("out.pdf");
    TiffPage page = dated(pattern_page(64, 96, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE));
    page.rows_per_strip = 4;  // many strips: decoded and re-encoded
    write_tiff(tiff, {dated(pattern_page(40, 30, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW)), page});
    for (uint32_t strip : {9u, 14u}) {
        TIFF* tif = TIFFOpen(tiff.c_str(), "r");
        ASSERT_NE(tif, nullptr);
        ASSERT_EQ(TIFFSetDirectory(tif, 1), 1);
        uint64_t* offsets = nullptr;
        TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets);
        const uint64_t at = offsets[strip];
        TIFFClose(tif);
        patch_bytes(tiff, at + read_raw_strip(tiff, 1, strip).size() / 2, std::string(8, '\xFF'));
    }

    const Outcome one = convert_on(tiff, pdf, 1);
    EXPECT_EQ(one.result, 1);
    EXPECT_TRUE(contains(lines(one.errors), tiff + ", page 2: the image data of strip 9 is damaged")) << lines(one.errors);
    EXPECT_FALSE(contains(lines(one.errors), "strip 14"));
    for (unsigned threads : {2u, 8u})
        expect_same(one, convert_on(tiff, pdf, threads), threads);
}

// Tiles that are decoded and re-encoded, prepared on the workers: many
// tiles, edge tiles at the right and the bottom, planes, alpha.
std::vector<TiffPage> reencoded_tile_pages()
{
    TiffPage rgb = tiled(pattern_page(300, 210, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW), 64, 48);
    TiffPage planar = tiled(pattern_page(190, 130, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_PACKBITS), 32, 32);
    planar.planar = PLANARCONFIG_SEPARATE;
    TiffPage alpha = tiled(alpha_page(170, 150, 3, EXTRASAMPLE_UNASSALPHA), 48, 32);
    alpha.compression = COMPRESSION_LZW;
    TiffPage gray = tiled(pattern_page(250, 100, 4, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE), 64, 32);
    std::vector<TiffPage> pages = {rgb, planar, alpha, gray};
    // At 72 pixels per inch every tile lies on whole points, where mupdf
    // places images without rounding of its own.
    for (TiffPage& p : pages) {
        p.x_resolution = p.y_resolution = 72;
        p.resolution_unit = RESUNIT_INCH;
        p = dated(p);
    }
    return pages;
}

TEST(Threads, ReencodedTilesPreparedOnTheWorkersShowEveryPixel)
{
    TempDir dir;
    const std::string tiff = dir.file("tiles.tif"), pdf = dir.file("out.pdf");
    write_tiff(tiff, reencoded_tile_pages());
    ASSERT_NO_FATAL_FAILURE(expect_same_for_any_thread_count(tiff, pdf));
    expect_pdf_structure(pdf, tiff);
    expect_rendered(pdf, 1, oracle_page_rgb(tiff, 0));
    expect_rendered(pdf, 2, oracle_page_rgb(tiff, 1));
    expect_rendered(pdf, 3, composite_on_white(read_decoded_samples(tiff, 2), AlphaKind::unassociated));
    expect_rendered(pdf, 4, oracle_page_rgb(tiff, 3));
}

// A damaged tile among many re-encoded ones: the first is reported, as one
// thread reports it, and a second one further on is not.
TEST(Threads, DamagedTilePreparedOnTheWorkersIsReportedAsOnOneThread)
{
    TempDir dir;
    const std::string tiff = dir.file("tiles.tif"), pdf = dir.file("out.pdf");
    TiffPage page = dated(tiled(pattern_page(320, 256, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW), 32, 32));
    write_tiff(tiff, {page});
    for (uint32_t tile : {37u, 61u}) {
        TIFF* tif = TIFFOpen(tiff.c_str(), "r");
        ASSERT_NE(tif, nullptr);
        uint64_t* offsets = nullptr;
        TIFFGetField(tif, TIFFTAG_TILEOFFSETS, &offsets);
        const uint64_t at = offsets[tile];
        TIFFClose(tif);
        patch_bytes(tiff, at + 4, std::string(8, '\xFF'));
    }

    const Outcome one = convert_on(tiff, pdf, 1);
    EXPECT_EQ(one.result, 1);
    EXPECT_TRUE(contains(lines(one.errors), tiff + ", page 1: the image data of tile 37 is damaged")) << lines(one.errors);
    EXPECT_FALSE(contains(lines(one.errors), "tile 61"));
    for (unsigned threads : {2u, 8u})
        expect_same(one, convert_on(tiff, pdf, threads), threads);
}

}  // namespace
