// Sample conversions of decoded image data.
#include <vector>

#include <gtest/gtest.h>

#include "samples.h"

namespace {

// Feeds small hand-made pixel buffers to the sample converters and compares the bytes they leave.
// The alpha, Lab and ABGR conversions work in place, so a result that drops a channel fills only
// the front of its buffer; only the planar one writes to a second buffer. Where a converter's
// return value is checked, it is the number of bytes now valid, not the number of pixels.
TEST(Samples, AlphaIsCompositedOntoWhite)
{
    // Unassociated: 200 * 100 / 255 is 78, plus 155 of white gives 233. Associated colour is
    // already multiplied, so 78 + 155 gives the same 233, and 250 + 55 is held at 255.
    struct {
        const char* name;
        bool associated;
        bool white_is_zero;
        std::vector<uint8_t> in, expected;
    } cases[] = {
        // Opaque keeps its colour; transparent becomes white; 200 at
        // alpha 100 is a light value, not a wrapped dark one.
        {"unassociated", false, false, {10, 20, 30, 255, 200, 200, 200, 100, 50, 60, 70, 0},
         {10, 20, 30, 233, 233, 233, 255, 255, 255}},
        {"associated", true, false, {10, 20, 30, 255, 78, 78, 78, 100, 0, 0, 0, 0, 250, 250, 250, 200},
         {10, 20, 30, 233, 233, 233, 255, 255, 255, 255, 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> data = c.in;
        const uint64_t pixels = data.size() / 4;
        uint64_t n = c.associated ? vrx_sample_rgbaa_to_rgb(data.data(), pixels, 3, c.white_is_zero)
                                  : vrx_sample_rgba_to_rgb(data.data(), pixels, 3, c.white_is_zero);
        ASSERT_EQ(n, pixels * 3);
        // Bytes past n are leftovers of the four-sample input.
        EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + static_cast<long>(n)), c.expected);
    }
}

TEST(Samples, GrayAlphaUsesTheGrayWhite)
{
    // Min-is-black gray: white is 255; min-is-white: white is 0.
    std::vector<uint8_t> black_is_zero = {100, 0, 100, 255}, white_is_zero = {100, 0, 100, 255};
    vrx_sample_rgba_to_rgb(black_is_zero.data(), 2, 1, false);
    // At alpha 0 the gray 100 vanishes, leaving 0 as white here.
    vrx_sample_rgba_to_rgb(white_is_zero.data(), 2, 1, true);
    EXPECT_EQ(black_is_zero[0], 255);
    EXPECT_EQ(black_is_zero[1], 100);
    EXPECT_EQ(white_is_zero[0], 0);
    EXPECT_EQ(white_is_zero[1], 100);
}

TEST(Samples, LabAndPlanesAndRgba)
{
    std::vector<uint8_t> lab = {50, 0x7F, 0x80, 60, 0x00, 0xFF};
    // Only a and b move by 128: 0x80 (-128) becomes 0, while L stays 50.
    vrx_sample_lab_signed_to_unsigned(lab.data(), 2);
    EXPECT_EQ(lab, (std::vector<uint8_t>{50, 0xFF, 0x00, 60, 0x80, 0x7F}));

    const std::vector<uint8_t> planes = {1, 2, 3, 4, 11, 12, 13, 14, 21, 22, 23, 24};
    std::vector<uint8_t> pixels(12);
    EXPECT_EQ(vrx_sample_planar_separate_to_contig(pixels.data(), planes.data(), 12, 3), 12u);
    EXPECT_EQ(pixels, (std::vector<uint8_t>{1, 11, 21, 2, 12, 22, 3, 13, 23, 4, 14, 24}));

    std::vector<uint32_t> words = {0xFF030201u, 0x80060504u};
    auto* raw = reinterpret_cast<uint8_t*>(words.data());
    // Red is the lowest byte of a word; alpha 0x80 is dropped without blending.
    EXPECT_EQ(vrx_sample_abgr_to_rgb(raw, 2), 6u);
    EXPECT_EQ(std::vector<uint8_t>(raw, raw + 6), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

}  // namespace
