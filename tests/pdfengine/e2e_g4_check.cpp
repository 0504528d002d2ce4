// The quick check of Group 4 data against libtiff's decoder, the judge of
// what is sound: data libtiff's encoder made passes the check and follows the
// same pixels libtiff decodes, and whatever damaged data the check passes,
// libtiff decodes without a message to the same pixels. The check may refuse
// more than libtiff (the engine then asks libtiff), never less.
#include <random>

#include "e2e_helpers.h"
#include "g4_check.h"
#include "g4_judge.h"

namespace {

using namespace e2e;

struct Bilevel {
    uint32_t width = 0, rows = 0;
    std::vector<uint8_t> packed;  // rows of whole bytes, most significant bit first, 1 = ink
};

size_t row_bytes(uint32_t width) { return (width + 7) / 8; }

void set_ink(Bilevel& b, uint32_t x, uint32_t y)
{
    b.packed[y * row_bytes(b.width) + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
}

Bilevel blank(uint32_t width, uint32_t rows)
{
    return {width, rows, std::vector<uint8_t>(row_bytes(width) * rows, 0)};
}

// Rows of runs of random length up to `longest`: make-up codes of many
// lengths, including those beyond 1728 that both colours share, on wide rows.
Bilevel random_runs(uint32_t width, uint32_t rows, uint32_t longest, uint32_t seed)
{
    Bilevel b = blank(width, rows);
    std::mt19937 random(seed);
    for (uint32_t y = 0; y < rows; ++y) {
        bool ink = random() % 2 == 0;
        for (uint32_t x = 0; x < width;) {
            const uint32_t run = 1 + random() % longest;
            for (uint32_t k = x; k < std::min(width, x + run); ++k)
                if (ink)
                    set_ink(b, k, y);
            x += run;
            ink = !ink;
        }
    }
    return b;
}

Bilevel from_samples(const Samples& s)
{
    Bilevel b = blank(s.width, s.height);
    for (uint32_t y = 0; y < s.height; ++y)
        for (uint32_t x = 0; x < s.width; ++x)
            if (s.at(x, y, 0) != 0)
                set_ink(b, x, y);
    return b;
}

Bilevel alternating(uint32_t width, uint32_t rows)
{
    Bilevel b = blank(width, rows);
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = (y % 2); x < width; x += 2)
            set_ink(b, x, y);
    return b;
}

Bilevel black(uint32_t width, uint32_t rows)
{
    Bilevel b = blank(width, rows);
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x < width; ++x)
            set_ink(b, x, y);
    return b;
}

TiffPage g4_page(const Bilevel& b, uint16_t fill_order)
{
    TiffPage p;
    p.width = b.width;
    p.height = b.rows;
    p.bits = 1;
    p.photometric = PHOTOMETRIC_MINISWHITE;
    p.compression = COMPRESSION_CCITTFAX4;
    p.fill_order = fill_order;
    p.pixels = b.packed;
    return p;
}

// What libtiff makes of Group 4 bytes stored as one strip: its pixels, and
// whether it said anything (an error or a warning) while decoding.
struct Decoded {
    bool quiet = false;
    std::vector<uint8_t> packed;
};

Decoded libtiff_decode(const TempDir& dir, const std::vector<uint8_t>& data, uint32_t width, uint32_t rows,
                       uint16_t fill_order)
{
    const std::string path = dir.file("raw.tif");
    if (!write_g4_strip_tiff(path, data, width, rows, fill_order == FILLORDER_LSB2MSB))
        throw std::runtime_error("cannot write " + path);

    Decoded d;
    TiffMessageCapture messages;
    TIFF* in = TIFFOpen(path.c_str(), "r");
    if (in == nullptr)
        throw std::runtime_error("cannot read " + path);
    d.packed.assign(row_bytes(width) * rows, 0);
    const tmsize_t got = TIFFReadEncodedStrip(in, 0, d.packed.data(), static_cast<tmsize_t>(d.packed.size()));
    TIFFClose(in);
    d.quiet = got >= 0 && messages.errors().empty() && messages.warnings().empty();
    return d;
}

bool quick_check(const std::vector<uint8_t>& data, uint32_t width, uint32_t rows, uint16_t fill_order,
                 G4Drawing& drawing)
{
    drawing = G4Drawing{width, {}};
    return vrx_g4_sound(data.data(), data.size(), width, rows, fill_order == FILLORDER_LSB2MSB, draw_g4_row,
                        &drawing);
}

std::vector<uint8_t> encode(const TempDir& dir, const Bilevel& b, uint16_t fill_order)
{
    const std::string path = dir.file("encoded.tif");
    write_tiff(path, g4_page(b, fill_order));
    return read_raw_strip(path, 0, 0);
}

struct ImageCase {
    std::string name;
    Bilevel image;
};

void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

std::vector<ImageCase> image_cases()
{
    return {
        {"blank_page", blank(1728, 40)},
        {"black_page", black(1728, 40)},
        // A change at every pixel: the most changes a row can hold, odd width.
        {"alternating_pixels", alternating(257, 24)},
        {"long_runs_beyond_the_shared_makeup_codes", random_runs(9000, 24, 6000, 3)},
        {"runs_of_every_short_length", random_runs(2480, 60, 70, 5)},
        {"text", from_samples(make_text_bilevel(2480, 200))},
        {"noise", from_samples(make_noise_bilevel(640, 80))},
        {"one_pixel_wide", random_runs(1, 50, 1, 7)},
        {"width_not_a_multiple_of_eight", from_samples(make_text_bilevel(1001, 90, 4))},
    };
}

class G4Sound : public ::testing::TestWithParam<ImageCase> {};

TEST_P(G4Sound, FollowsLibtiffsPixelsInBothFillOrders)
{
    const Bilevel& b = GetParam().image;
    TempDir dir;
    for (const uint16_t fill_order : {FILLORDER_MSB2LSB, FILLORDER_LSB2MSB}) {
        SCOPED_TRACE(fill_order);
        const std::vector<uint8_t> data = encode(dir, b, fill_order);
        G4Drawing drawing;
        ASSERT_TRUE(quick_check(data, b.width, b.rows, fill_order, drawing));
        EXPECT_EQ(drawing.packed, b.packed);
        EXPECT_EQ(libtiff_decode(dir, data, b.width, b.rows, fill_order).packed, b.packed);
        // Fewer rows than the data holds are a strip's first rows; more
        // rows than it holds are missing data.
        EXPECT_TRUE(quick_check(data, b.width, b.rows - 1, fill_order, drawing));
        EXPECT_FALSE(quick_check(data, b.width, b.rows + 1, fill_order, drawing));
        // Data cut in half lacks rows.
        const std::vector<uint8_t> half(data.begin(), data.begin() + static_cast<long>(data.size() / 2));
        EXPECT_FALSE(quick_check(half, b.width, b.rows, fill_order, drawing));
    }
}

INSTANTIATE_TEST_SUITE_P(Images, G4Sound, ::testing::ValuesIn(image_cases()),
                         [](const ::testing::TestParamInfo<ImageCase>& i) { return i.param.name; });

// Damaged data: bits flipped, bytes lost or added, the data cut short. What
// the check passes, libtiff decodes quietly to the same pixels.
TEST(G4Damaged, WhatPassesDecodesQuietlyInLibtiff)
{
    TempDir dir;
    const std::vector<Bilevel> images = {from_samples(make_text_bilevel(400, 60, 9)), random_runs(3000, 20, 2600, 11),
                                         alternating(63, 16)};
    std::mt19937 random(12345);
    unsigned passed = 0, refused = 0;
    for (const Bilevel& b : images) {
        const std::vector<uint8_t> sound = encode(dir, b, FILLORDER_MSB2LSB);
        for (int round = 0; round < 700; ++round) {
            std::vector<uint8_t> data = sound;
            switch (random() % 4) {
            case 0:  // one to three bits flipped
                for (unsigned k = 0, flips = 1 + random() % 3; k < flips; ++k)
                    data[random() % data.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
                break;
            case 1:  // cut short
                data.resize(1 + random() % (data.size() - 1));
                break;
            case 2:  // a byte lost
                data.erase(data.begin() + static_cast<long>(random() % data.size()));
                break;
            default:  // a byte added
                data.insert(data.begin() + static_cast<long>(random() % data.size()),
                            static_cast<uint8_t>(random()));
                break;
            }
            G4Drawing drawing;
            if (!quick_check(data, b.width, b.rows, FILLORDER_MSB2LSB, drawing)) {
                ++refused;
                continue;
            }
            ++passed;
            const Decoded d = libtiff_decode(dir, data, b.width, b.rows, FILLORDER_MSB2LSB);
            ASSERT_TRUE(d.quiet) << "round " << round << ": passed data libtiff complains about";
            ASSERT_EQ(d.packed, drawing.packed) << "round " << round;
        }
    }
    // Both ways were taken: damage is refused, and damage that still codes
    // a clean image (a flip inside a run's code, a cut after the last row)
    // is judged against libtiff.
    EXPECT_GT(refused, 0u);
    EXPECT_GT(passed, 0u);
}

// Codes the check leaves to libtiff: uncompressed mode, an end-of-block mark
// before the last row, bytes that are no codes at all.
TEST(G4Refused, CodesLeftToLibtiff)
{
    const uint32_t width = 64, rows = 4;
    struct {
        const char* name;
        std::vector<uint8_t> data;
    } cases[] = {
        // 0000001 111: the extension code that enters uncompressed mode.
        {"uncompressed_mode", {0x03, 0xC0, 0x00, 0x00}},
        // Two EOL codes (end of facsimile block) with rows still to come.
        {"early_end_of_block", {0x00, 0x10, 0x01, 0x00}},
        {"zero_bytes", {0x00, 0x00, 0x00, 0x00}},
        // Three V0 rows of an all-white page, the fourth missing.
        {"rows_missing", {0xE0}},
    };
    for (const auto& c : cases) {
        G4Drawing drawing;
        EXPECT_FALSE(quick_check(c.data, width, rows, FILLORDER_MSB2LSB, drawing)) << c.name;
    }
    // Four V0 codes: four all-white rows, sound.
    G4Drawing drawing;
    EXPECT_TRUE(quick_check({0xF0}, width, rows, FILLORDER_MSB2LSB, drawing));
    EXPECT_EQ(drawing.packed, std::vector<uint8_t>(row_bytes(width) * rows, 0));
}

}  // namespace
