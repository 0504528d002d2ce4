// What a caller adds to a conversion: progress with the power to stop, the
// names of the pages' origins in every message, a thread count that does
// not change the PDF, and the check that converts nothing.

#include <map>

#include "e2e_helpers.h"

namespace {

using namespace e2e;

// Records every progress call and stops at page `stop_at` (0: never).
struct Progress {
    unsigned stop_at = 0;
    std::vector<std::pair<unsigned, unsigned>> calls;

    // Static, because the options take a plain function and hand the object back through context,
    // which must therefore point to this Progress and outlive the call. A result other than 0 asks
    // the converter to stop.
    static int on_page(void* context, unsigned page, unsigned pages)
    {
        auto* self = static_cast<Progress*>(context);
        // The call is recorded before the decision, so the page that asks for the stop is in the
        // list too: a stop at page 2 leaves two entries.
        self->calls.emplace_back(page, pages);
        return page == self->stop_at ? 1 : 0;
    }
};

// Directory k of the input came from origins[k] (absent: unknown).
struct Origins {
    // Keys count directories from 0; the number in the value is the caller's own page number and
    // goes into messages as it stands.
    std::map<unsigned, std::pair<std::string, unsigned>> origins;
    std::vector<unsigned> asked;

    // Returns 1 with both outputs set, or 0 with them untouched. The file name points into the
    // map's own string, so it holds only while this object lives and the entry is left alone.
    static int page_origin(void* context, unsigned directory, const char** file, unsigned* page)
    {
        auto* self = static_cast<Origins*>(context);
        self->asked.push_back(directory);
        auto it = self->origins.find(directory);
        if (it == self->origins.end())
            return 0;
        *file = it->second.first.c_str();
        *page = it->second.second;
        return 1;
    }
};

Conversion convert_with(const std::string& pdf, const std::string& tiff, const vrx_options& options)
{
    // The capture has to exist before the call, since the messages are read back from it
    // afterwards. The result is 0 for success, 1 for a refusal and 2 for a stop, as the tests
    // below expect.
    TiffMessageCapture capture;
    Conversion c;
    c.result = _tiff_pdf_with(pdf.c_str(), tiff.c_str(), &options);
    c.errors = capture.all_errors();
    c.warnings = capture.warnings();
    return c;
}

Conversion check(const std::string& tiff, const vrx_options* options = nullptr)
{
    TiffMessageCapture capture;
    Conversion c;
    c.result = vrx_check_tiff(tiff.c_str(), options);
    c.errors = capture.all_errors();
    c.warnings = capture.warnings();
    return c;
}

// Gray, bilevel and RGB pages of different sizes and compressions, so one file takes several
// routes through the converter. StopAtPage relies on there being exactly three.
std::vector<TiffPage> three_pages()
{
    return {pattern_page(20, 10, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, 1),
            bilevel_page(64, 40, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4),
            pattern_page(24, 12, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, 3)};
}

struct StopCase {
    const char* name;
    unsigned stop_at;  // 0: never
};

class StopAtPage : public ::testing::TestWithParam<StopCase> {};

// Progress is reported before each page, in order; a stop leaves nothing
// at the target, keeps an earlier file there and reports no error.
TEST_P(StopAtPage, ReportsEachPageAndStopsCleanly)
{
    const StopCase& sc = GetParam();
    TempDir dir;
    const std::string tiff = dir.file("in.tif"), pdf = dir.file("out.pdf");
    write_tiff(tiff, three_pages());
    // With an old file at the target, the test can tell a target left alone from one that was
    // emptied, replaced or removed.
    const std::vector<uint8_t> earlier = {'o', 'l', 'd', '\n'};
    write_file(pdf, earlier);

    Progress progress;
    progress.stop_at = sc.stop_at;
    vrx_options options{};
    options.on_page = Progress::on_page;
    options.context = &progress;
    const Conversion conv = convert_with(pdf, tiff, options);

    // The number of calls to expect. A stop at page 1 leaves just (1, 3); a stop at page 3 leaves
    // the same three calls as no stop, yet the result must still be 2 and the old file must
    // survive.
    const unsigned last = sc.stop_at != 0 ? sc.stop_at : 3;
    std::vector<std::pair<unsigned, unsigned>> expected;
    for (unsigned k = 1; k <= last; ++k)
        expected.emplace_back(k, 3);
    EXPECT_EQ(progress.calls, expected);
    // The list is compared whole, so a leftover working file beside the target fails here. The
    // PDF's name is expected even after a stop, because the earlier file stays.
    EXPECT_EQ(directory_entries(dir.path()), (std::vector<std::string>{"in.tif", "out.pdf"}));
    if (sc.stop_at == 0) {
        ASSERT_EQ(conv.result, 0) << conv.errors;
        expect_pdf_structure(pdf, tiff);
    } else {
        EXPECT_EQ(conv.result, 2);
        EXPECT_EQ(conv.errors, "") << "a stop is not an error";
        EXPECT_EQ(read_file(pdf), earlier);
    }
}

INSTANTIATE_TEST_SUITE_P(Progress, StopAtPage,
                         ::testing::Values(StopCase{"never", 0}, StopCase{"first_page", 1},
                                           StopCase{"last_page", 3}),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return info.param.name; });

struct NamingCase {
    const char* name;
    bool with_origins;
    std::string expected;  // a fragment of the refusal of directory 1
};

class PageNaming : public ::testing::TestWithParam<NamingCase> {};

// Directory 1 of the input is refused; its message names the page as the
// caller knows it, or the input file and directory number without one.
TEST_P(PageNaming, RefusalsNameThePage)
{
    const NamingCase& nc = GetParam();
    TempDir dir;
    const std::string tiff = dir.file("merged.tif"), pdf = dir.file("out.pdf");
    // Directory 0 converts; directory 1 is refused for its 3 bits per sample. The good page in
    // front makes a wrong directory number show in the message.
    write_tiff(tiff, {pattern_page(20, 10, 8, 1, PHOTOMETRIC_MINISBLACK),
                      pattern_page(20, 10, 3, 1, PHOTOMETRIC_MINISBLACK)});
    Origins origins;
    origins.origins[0] = {"letter.tif", 1};
    // Page 7 differs from both the directory number 1 and the counted page 2, so the message can
    // only have got it from the callback.
    origins.origins[1] = {"/home/ann/scans/report.tif", 7};
    vrx_options options{};
    if (nc.with_origins) {
        options.page_origin = Origins::page_origin;
        options.context = &origins;
    }
    // The check and the conversion get the same options and must give the same refusal.
    for (int checking = 0; checking < 2; ++checking) {
        SCOPED_TRACE(checking ? "check" : "conversion");
        const Conversion c = checking ? check(tiff, &options) : convert_with(pdf, tiff, options);
        EXPECT_EQ(c.result, 1);
        EXPECT_TRUE(contains(c.errors, nc.expected)) << c.errors;
        if (nc.with_origins) {
            // Only tested with origins, since without them the expected text itself holds this
            // name.
            EXPECT_FALSE(contains(c.errors, "merged.tif")) << "the merged input was named:\n" << c.errors;
        }
    }
}

// In the second case directory 1 is called page 2: the fallback counts from 1 while directories
// count from 0.
INSTANTIATE_TEST_SUITE_P(
    Origins, PageNaming,
    ::testing::Values(NamingCase{"from_the_caller", true, "No support for /home/ann/scans/report.tif, page 7 with 3 bits"},
                      NamingCase{"input_file_and_directory", false, "merged.tif, page 2 with 3 bits per sample"}),
    [](const ::testing::TestParamInfo<NamingCase>& info) { return info.param.name; });

// Warnings name pages the same way; a directory the caller cannot place is
// named by the input file and its number.
TEST(PageNaming, WarningsNameThePageAndUnknownOriginsFallBack)
{
    TempDir dir;
    const std::string tiff = dir.file("merged.tif"), pdf = dir.file("out.pdf");
    // Four RGB samples without extra samples are taken for inverse CMYK,
    // with a warning.
    const TiffPage odd = pattern_page(20, 10, 8, 4, PHOTOMETRIC_RGB);
    write_tiff(tiff, {odd, odd, odd});
    Origins origins;
    origins.origins[0] = {"a.tif", 3};
    origins.origins[2] = {"b.tif", 1};
    vrx_options options{};
    options.page_origin = Origins::page_origin;
    options.context = &origins;
    const Conversion conv = convert_with(pdf, tiff, options);
    ASSERT_EQ(conv.result, 0) << conv.errors;
    std::vector<std::string> texts;
    for (const auto& w : conv.warnings)
        if (contains(w.text, "assuming inverse CMYK"))
            texts.push_back(w.text);
    // Comparing the whole list asks for one such warning per page, in page order. Directory 1 has
    // no origin, so the middle text carries the full input path and page 2.
    EXPECT_EQ(texts, (std::vector<std::string>{"RGB image a.tif, page 3 has 4 samples per pixel, assuming inverse CMYK",
                                               "RGB image " + tiff + ", page 2 has 4 samples per pixel, assuming inverse CMYK",
                                               "RGB image b.tif, page 1 has 4 samples per pixel, assuming inverse CMYK"}));
}

// The thread count is the caller's to choose; the PDF's bytes never depend
// on it.
TEST(Threads, ThePdfIsTheSameForEveryThreadCount)
{
    TempDir dir;
    const std::string tiff = dir.file("in.tif");
    std::vector<TiffPage> pages = three_pages();
    // Tiles of 32 over 70 x 50 pixels make 3 x 2 tiles, those at the right and bottom only partly
    // covered by the image.
    TiffPage tiled = pattern_page(70, 50, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, 4);
    tiled.tile_width = tiled.tile_length = 32;
    pages.push_back(tiled);
    // The PDF takes its dates from this tag, so a fixed value gives every run the same dates to
    // write.
    for (auto& p : pages)
        p.date_time = "2024:05:06 07:08:09";
    write_tiff(tiff, pages);
    ASSERT_EQ(convert(dir.file("plain.pdf"), tiff).result, 0);
    const std::vector<uint8_t> plain = read_file(dir.file("plain.pdf"));
    // 0 is what zeroed options hold, and 7 is more threads than the file has pages.
    for (unsigned threads : {0u, 1u, 2u, 7u}) {
        SCOPED_TRACE(threads);
        vrx_options options{};
        options.threads = threads;
        const std::string pdf = dir.file("t" + std::to_string(threads) + ".pdf");
        const Conversion conv = convert_with(pdf, tiff, options);
        ASSERT_EQ(conv.result, 0) << conv.errors;
        EXPECT_TRUE(read_file(pdf) == plain);
    }
}

// The check accepts what converts and refuses what does not, with the
// conversion's message, and creates no file at all.
struct CheckCase {
    const char* name;
    std::vector<TiffPage> pages;
    std::string refusal;  // empty: the file converts
};

// Found by googletest when it prints a parameter; it shows the case's name in place of the pages'
// contents.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class Check : public ::testing::TestWithParam<CheckCase> {};

TEST_P(Check, AgreesWithTheConversionAndWritesNothing)
{
    const CheckCase& cc = GetParam();
    TempDir dir;
    const std::string tiff = dir.file("in.tif");
    write_tiff(tiff, cc.pages);
    const auto before = directory_entries(dir.path());

    Progress progress;
    vrx_options options{};
    options.on_page = Progress::on_page;
    options.context = &progress;
    // The check must run first: the conversion adds out.pdf to the directory that is compared with
    // its earlier listing.
    const Conversion checked = check(tiff, &options);
    EXPECT_EQ(directory_entries(dir.path()), before) << "the check created a file";
    const Conversion converted = convert(dir.file("out.pdf"), tiff);
    if (cc.refusal.empty()) {
        EXPECT_EQ(checked.result, 0) << checked.errors;
        EXPECT_EQ(converted.result, 0) << converted.errors;
        // Only the check was given the progress callback, so these calls are its own: one for each
        // page, though nothing is written.
        EXPECT_EQ(progress.calls.size(), cc.pages.size());
    } else {
        EXPECT_EQ(checked.result, 1);
        EXPECT_TRUE(contains(checked.errors, cc.refusal)) << checked.errors;
        EXPECT_EQ(converted.result, 1);
        EXPECT_TRUE(contains(converted.errors, cc.refusal)) << converted.errors;
    }
}

std::vector<CheckCase> check_cases()
{
    // Tiles of 16 over 40 pixels make 3 x 3 tiles, with the last column and row half covered.
    TiffPage tiled = pattern_page(40, 40, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE);
    tiled.tile_width = tiled.tile_length = 16;
    // The three-bit page stands behind two good ones, so a check that looked only at the first
    // page would wrongly accept that file.
    return {
        {"mixed_pages_that_convert", three_pages(), ""},
        {"tiled_pages_that_convert", {tiled, tiled}, ""},
        {"third_page_three_bits",
         {three_pages()[0], three_pages()[1], pattern_page(20, 10, 3, 1, PHOTOMETRIC_MINISBLACK)},
         "in.tif, page 3 with 3 bits per sample"},
        {"first_page_logluv", {pattern_page(20, 10, 8, 3, PHOTOMETRIC_LOGLUV)}, "in.tif, page 1 with photometric"},
    };
}

INSTANTIATE_TEST_SUITE_P(Inputs, Check, ::testing::ValuesIn(check_cases()),
                         [](const ::testing::TestParamInfo<CheckCase>& info) { return info.param.name; });

TEST(CheckStop, AStopEndsTheCheckWithTwo)
{
    TempDir dir;
    const std::string tiff = dir.file("in.tif");
    write_tiff(tiff, three_pages());
    Progress progress;
    progress.stop_at = 2;
    vrx_options options{};
    options.on_page = Progress::on_page;
    options.context = &progress;
    const Conversion c = check(tiff, &options);
    EXPECT_EQ(c.result, 2);
    EXPECT_EQ(c.errors, "");
    EXPECT_EQ(progress.calls.size(), 2u);
}

TEST(CheckStop, AMissingFileIsRefused)
{
    TempDir dir;
    // Runs with null options, the default, so the check has to work without callbacks. The result
    // is 1, a refusal, and not the 2 of a stop.
    const Conversion c = check(dir.file("none.tif"));
    EXPECT_EQ(c.result, 1);
    EXPECT_TRUE(contains(c.errors, "none.tif")) << c.errors;
}

}  // namespace
