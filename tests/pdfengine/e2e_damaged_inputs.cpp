// Damaged inputs: valid fixtures of every data path with bytes overwritten
// or cut off at deterministic places. Each conversion runs in a child with
// a time limit and must end either in a clean PDF or in a refusal that
// leaves no PDF: never a crash, a hang or a sanitizer report.
#include <functional>

#include "e2e_helpers.h"

namespace {

using namespace e2e;

// The fixture is held as a function, so its pages are built when the test body calls make(), not
// when the list of cases is put together.
struct DamagedCase {
    std::string name;
    std::function<std::vector<TiffPage>()> make;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

std::vector<DamagedCase> damaged_cases()
{
    std::vector<DamagedCase> c;
    c.push_back({"g4_one_strip", [] { return std::vector<TiffPage>{bilevel_page(200, 120, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4)}; }});
    c.push_back({"g4_strips", [] {
                     TiffPage p = bilevel_page(200, 120, PHOTOMETRIC_MINISBLACK, COMPRESSION_CCITTFAX4);
                     // 120 rows at 30 a strip give four strips, so damage can hit one strip's data
                     // and leave the others whole.
                     p.rows_per_strip = 30;
                     return std::vector<TiffPage>{p};
                 }});
    c.push_back({"jpeg_strips", [] {
                     TiffPage p = pattern_page(48, 80, 8, 3, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG);
                     p.jpeg_rgb_input = true;
                     p.rows_per_strip = 16;
                     return std::vector<TiffPage>{p};
                 }});
    c.push_back({"jpeg_tiles", [] {
                     TiffPage p = pattern_page(64, 48, 8, 3, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG);
                     p.jpeg_rgb_input = true;
                     p.tile_width = 32;
                     p.tile_length = 16;
                     return std::vector<TiffPage>{p};
                 }});
    c.push_back({"deflate_predictor_tiles", [] {
                     TiffPage p = pattern_page(75, 37, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE);
                     p.predictor = 2;
                     // Tiles of 32 x 16 on 75 x 37 pixels make a 3 x 3 grid whose last column
                     // holds 11 image columns and whose last row holds 5 image rows, so padded
                     // edge tiles are covered too.
                     p.tile_width = 32;
                     p.tile_length = 16;
                     return std::vector<TiffPage>{p};
                 }});
    c.push_back({"palette_lzw", [] {
                     TiffPage p = palette_page(45, 30, 4);
                     p.compression = COMPRESSION_LZW;
                     return std::vector<TiffPage>{p};
                 }});
    c.push_back({"planar_rgba", [] {
                     TiffPage p = alpha_page(41, 27, 3, EXTRASAMPLE_UNASSALPHA);
                     p.planar = PLANARCONFIG_SEPARATE;
                     p.rows_per_strip = 8;
                     return std::vector<TiffPage>{p};
                 }});
    c.push_back({"three_pages", [] {
                     TiffPage icc = pattern_page(30, 20, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_PACKBITS);
                     icc.icc_profile = make_icc_profile("RGB ");
                     icc.transfer = {make_transfer_table(8, 2.0), make_transfer_table(8, 2.2), make_transfer_table(8, 2.4)};
                     // With several directories in the file, damage can also reach the links from
                     // one to the next.
                     return std::vector<TiffPage>{bilevel_page(64, 40, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4), icc,
                                                  pattern_page(20, 10, 8, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_ADOBE_DEFLATE)};
                 }});
    return c;
}

// A small deterministic generator, so every run damages the same bytes.
struct Lcg {
    uint64_t state;
    // The state wraps modulo 2^64. The low bits of such a generator repeat after short periods, so
    // the result is taken from the top 31 bits; callers reduce it with %.
    uint32_t next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33);
    }
};

class DamagedInput : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedInput, ConvertsCleanlyOrIsRefusedWithoutCrashing)
{
    TempDir dir;
    const std::string original = dir.file("original.tif");
    write_tiff(original, GetParam().make());
    const std::vector<uint8_t> bytes = read_file(original);
    // The seed depends on the file's size: a fixture that changes size gets different damage in
    // every round.
    Lcg rng{0x5EEDu + bytes.size()};

    for (int round = 0; round < 96; ++round) {
        std::vector<uint8_t> damaged = bytes;
        std::string what;
        // Rounds 7, 15, ... 95 cut the file, 12 of the 96; the other 84 overwrite bytes.
        if (round % 8 == 7) {
            // Cut the file short.
            const size_t keep = 8 + rng.next() % (damaged.size() - 8);
            // The length runs from 8 to one less than the original: a 508-byte file keeps 8 to 507
            // bytes. The header survives and at least one byte is lost.
            damaged.resize(keep);
            what = "cut to " + std::to_string(keep) + " bytes";
        } else {
            // Overwrite one to four bytes anywhere after the header.
            const int n = 1 + static_cast<int>(rng.next() % 4);
            for (int i = 0; i < n; ++i) {
                const size_t at = 8 + rng.next() % (damaged.size() - 8);
                // Position and value are drawn in separate statements to fix their order; swapping
                // them would change all later damage. A value may equal the old byte, and a
                // position may come up twice, the last write counting.
                const uint8_t value = static_cast<uint8_t>(rng.next());
                damaged[at] = value;
                what += "byte " + std::to_string(at) + " = " + std::to_string(value) + "; ";
            }
        }
        SCOPED_TRACE("round " + std::to_string(round) + ": " + what);
        const std::string tiff = dir.file("damaged.tif"), pdf = dir.file("out.pdf");
        write_file(tiff, damaged);
        // The paths are reused each round, so a PDF from the round before would look like one left
        // by a refusal.
        std::remove(pdf.c_str());

        const ProcessResult child = run_in_child([&] {
            TIFFSetWarningHandler(nullptr);
            return _tiff_pdf(pdf.c_str(), tiff.c_str());
        }, 60);
        // A crash or timeout ends this fixture's remaining rounds, while the EXPECT checks below
        // let them go on.
        ASSERT_TRUE(child.exited_with(0) || child.exited_with(1)) << "conversion " << child.describe();
        // The undefined behaviour sanitizer can report an error and let the program carry on to a
        // normal exit, so the status alone doesn't prove a clean run.
        EXPECT_FALSE(contains(child.err, "Sanitizer") || contains(child.err, "runtime error:")) << child.err;
        if (child.exit_code == 1) {
            EXPECT_FALSE(file_exists(pdf)) << "a refused input left a PDF behind";
            continue;
        }
        // Damaged compressed data that is copied unchanged may not decode
        // (qpdf then warns, status 3), but the PDF itself must be sound.
        std::string report;
        const int check = qpdf_check(pdf, &report);
        EXPECT_TRUE(check == 0 || check == 3) << report;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DamagedInput, ::testing::ValuesIn(damaged_cases()),
                         [](const ::testing::TestParamInfo<DamagedCase>& info) { return info.param.name; });

}  // namespace
