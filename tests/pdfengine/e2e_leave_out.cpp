// A conversion that leaves out the pages it refuses: every page is checked
// first, the refused ones and the ones the caller names drop out, and the
// PDF is the one the other pages make on their own, byte for byte, whatever
// the thread count. A document of no page is not written.
#include <set>

#include "e2e_helpers.h"
#include "tiff_patch.h"

namespace {

using namespace e2e;

// Page `k` of the inputs below, a different kind each: re-encoded LZW gray,
// Group 4 and Deflate passed through, re-encoded LZW RGB.
TiffPage mixed_page(unsigned k)
{
    switch (k % 4) {
    case 0:
        return pattern_page(20 + k, 10, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, k + 1);
    case 1:
        return bilevel_page(64 + 8 * k, 40, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4);
    case 2:
        return pattern_page(24 + k, 12, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, k + 1);
    default:
        return pattern_page(28 + k, 14, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW, k + 1);
    }
}

// A page no conversion takes: floating-point samples.
TiffPage refused_page()
{
    TiffPage p;
    p.bits = 32;
    p.sample_format = SAMPLEFORMAT_IEEEFP;
    p.pixels.assign(size_t{4} * p.width * p.height, 0);
    return p;
}

// Overwrites the first strip of directory `directory`, so that only
// decoding it shows the damage: Group 4 data then begins by asking for
// uncompressed mode, which the decoder refuses; other data gets ones in
// its middle.
void damage_directory(const std::string& path, unsigned directory)
{
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_TRUE(tif != nullptr && TIFFSetDirectory(tif, static_cast<tdir_t>(directory)));
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    uint16_t compression = COMPRESSION_NONE;
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets) && TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) &&
                TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression));
    const uint64_t start = offsets[0], at = offsets[0] + counts[0] / 2;
    const uint64_t size = std::min<uint64_t>(counts[0] - counts[0] / 2, 16);
    TIFFClose(tif);
    if (compression == COMPRESSION_CCITTFAX4)
        patch_bytes(path, start, std::string("\x03\xc0", 2));
    else
        patch_bytes(path, at, std::string(static_cast<size_t>(size), '\xFF'));
}

struct Calls {
    std::vector<unsigned> checked, refused, asked;
    std::set<unsigned> also_out;  // directories leave_out names

    static int on_check(void* context, unsigned directory)
    {
        static_cast<Calls*>(context)->checked.push_back(directory);
        return 0;
    }
    static void on_refused(void* context, unsigned directory)
    {
        static_cast<Calls*>(context)->refused.push_back(directory);
    }
    static int leave_out(void* context, unsigned directory)
    {
        auto* self = static_cast<Calls*>(context);
        self->asked.push_back(directory);
        return self->also_out.count(directory) != 0 ? 1 : 0;
    }
};

vrx_options leaving_out(Calls& calls, unsigned threads)
{
    vrx_options o{};
    o.leave_out_refused = 1;
    o.on_check = Calls::on_check;
    o.on_refused = Calls::on_refused;
    o.leave_out = Calls::leave_out;
    o.context = &calls;
    o.threads = threads;
    o.date_use = 2;
    o.date = 1700000000;
    return o;
}

struct LeaveOutCase {
    const char* name;
    unsigned pages;
    std::set<unsigned> damaged;   // data that fails only when decoded
    std::set<unsigned> refused;   // pages of a kind no conversion takes
    std::set<unsigned> also_out;  // left out by the caller
};

void PrintTo(const LeaveOutCase& c, std::ostream* os) { *os << c.name; }

class LeaveOut : public ::testing::TestWithParam<std::tuple<LeaveOutCase, unsigned>> {};

TEST_P(LeaveOut, GivesThePdfOfTheOtherPages)
{
    const LeaveOutCase& c = std::get<0>(GetParam());
    const unsigned threads = std::get<1>(GetParam());
    TempDir dir;
    std::vector<TiffPage> all, kept;
    std::set<unsigned> out;
    for (unsigned k = 0; k < c.pages; ++k) {
        all.push_back(c.refused.count(k) != 0 ? refused_page() : mixed_page(k));
        if (c.damaged.count(k) + c.refused.count(k) + c.also_out.count(k) != 0)
            out.insert(k);
        else
            kept.push_back(all.back());
    }
    const std::string tiff = dir.file("in.tif"), pdf = dir.file("out.pdf");
    write_tiff(tiff, all);
    for (unsigned k : c.damaged)
        damage_directory(tiff, k);

    Calls calls;
    calls.also_out = c.also_out;
    const vrx_options options = leaving_out(calls, threads);
    TiffMessageCapture capture;
    const int result = _tiff_pdf_with(pdf.c_str(), tiff.c_str(), &options);
    const std::string errors = capture.all_errors();

    std::vector<unsigned> every(c.pages), refused, asked;
    for (unsigned k = 0; k < c.pages; ++k) {
        every[k] = k;
        if (c.damaged.count(k) + c.refused.count(k) != 0)
            refused.push_back(k);
        else
            asked.push_back(k);
    }
    EXPECT_EQ(calls.checked, every);
    EXPECT_EQ(calls.refused, refused);
    EXPECT_EQ(calls.asked, asked);
    for (unsigned k : refused)
        EXPECT_TRUE(contains(errors, "in.tif, page " + std::to_string(k + 1))) << errors;

    if (kept.empty()) {
        EXPECT_EQ(result, 1);
        EXPECT_EQ(directory_entries(dir.path()), (std::vector<std::string>{"in.tif"}));
        return;
    }
    ASSERT_EQ(result, 0) << errors;
    if (refused.empty()) {
        EXPECT_EQ(errors, "");
    }
    const std::string rest = dir.file("rest.tif"), alone = dir.file("alone.pdf");
    write_tiff(rest, kept);
    vrx_options plain{};
    plain.threads = threads;
    plain.date_use = 2;
    plain.date = options.date;
    ASSERT_EQ(_tiff_pdf_with(alone.c_str(), rest.c_str(), &plain), 0);
    EXPECT_EQ(read_file(pdf), read_file(alone));
    std::string report;
    EXPECT_EQ(qpdf_check(pdf, &report), 0) << report;
}

INSTANTIATE_TEST_SUITE_P(
    Pages, LeaveOut,
    ::testing::Combine(::testing::Values(LeaveOutCase{"all_sound", 4, {}, {}, {}},
                                         LeaveOutCase{"first_damaged", 4, {0}, {}, {}},
                                         LeaveOutCase{"group4_damaged", 4, {1}, {}, {}},
                                         LeaveOutCase{"deflate_damaged", 4, {2}, {}, {}},
                                         LeaveOutCase{"reencoded_last_damaged", 4, {3}, {}, {}},
                                         LeaveOutCase{"refused_and_damaged", 6, {1, 5}, {3}, {}},
                                         LeaveOutCase{"caller_leaves_out_more", 5, {1}, {}, {0, 2}},
                                         LeaveOutCase{"every_page_refused", 3, {0, 1}, {2}, {}},
                                         LeaveOutCase{"rest_left_out_by_caller", 3, {1}, {}, {0, 2}}),
                       ::testing::Values(1u, 4u)),
    [](const ::testing::TestParamInfo<std::tuple<LeaveOutCase, unsigned>>& info) {
        return std::string(std::get<0>(info.param).name) + "_threads_" + std::to_string(std::get<1>(info.param));
    });

// A sound input converts to the same bytes whether or not refused pages
// are to be left out.
TEST(LeaveOut, ChangesNothingForASoundInput)
{
    TempDir dir;
    std::vector<TiffPage> pages;
    for (unsigned k = 0; k < 8; ++k)
        pages.push_back(mixed_page(k));
    const std::string tiff = dir.file("in.tif");
    write_tiff(tiff, pages);
    // A fixed date: two runs a second apart would differ in it.
    vrx_options plain{};
    plain.date_use = 2;
    plain.date = 1700000000;
    ASSERT_EQ(_tiff_pdf_with(dir.file("plain.pdf").c_str(), tiff.c_str(), &plain), 0);
    vrx_options going = plain;
    going.leave_out_refused = 1;
    ASSERT_EQ(_tiff_pdf_with(dir.file("going.pdf").c_str(), tiff.c_str(), &going), 0);
    EXPECT_EQ(read_file(dir.file("going.pdf")), read_file(dir.file("plain.pdf")));
}

// A stop while the pages are checked writes nothing and keeps an earlier
// file at the target.
TEST(LeaveOut, StopWhileCheckingWritesNothing)
{
    TempDir dir;
    const std::string tiff = dir.file("in.tif"), pdf = dir.file("out.pdf");
    write_tiff(tiff, {mixed_page(0), mixed_page(1), mixed_page(2)});
    const std::vector<uint8_t> earlier = {'o', 'l', 'd'};
    write_file(pdf, earlier);
    struct Stop {
        static int at_second(void*, unsigned directory) { return directory == 1 ? 1 : 0; }
    };
    vrx_options o{};
    o.leave_out_refused = 1;
    o.on_check = Stop::at_second;
    TiffMessageCapture capture;
    EXPECT_EQ(_tiff_pdf_with(pdf.c_str(), tiff.c_str(), &o), 2);
    EXPECT_EQ(capture.all_errors(), "") << "a stop is not an error";
    EXPECT_EQ(read_file(pdf), earlier);
    EXPECT_EQ(directory_entries(dir.path()), (std::vector<std::string>{"in.tif", "out.pdf"}));
}

}  // namespace
