// Text recognition on pages too large to be read as they are: the words of
// the reduced picture are laid over the words as drawn on the full page, on
// black-and-white and on gray pages, and the image data is that of the
// conversion without text.

#include "e2e_helpers.h"
#include "large_page.h"
#include "pdf_text.h"

namespace {

using namespace e2e;

const std::vector<std::vector<std::string>> known_lines = {
    {"Quality", "Paper", "Window"}, {"Garden", "Morning", "Silver"}, {"Number", "Yellow", "Market"}};

struct LargeCase {
    const char* name;
    uint32_t width, height;
    uint16_t bits;
    uint32_t left, top;  // where the known text is drawn
};

void PrintTo(const LargeCase& c, std::ostream* os)
{
    *os << c.name;
}

class LargePage : public ::testing::TestWithParam<LargeCase> {};

TEST_P(LargePage, WordsOfTheReducedPictureLandOnTheDrawnWords)
{
    const LargeCase& c = GetParam();
    // Letters twice the usual size, so that the reduced picture reads them
    // at the usual size.
    static const KnownTextPage text = draw_known_text(known_lines, 96);
    TempDir dir;
    const std::string tiff = dir.file("large.tif");
    write_large_page(tiff, c.width, c.height, c.bits, 300, [&](uint32_t y, std::vector<uint8_t>& row) {
        if (y < c.top || y >= c.top + text.gray.height)
            return;
        for (uint32_t x = 0; x < text.gray.width; ++x) {
            if (*text.gray.at(x, y - c.top) >= 128)
                continue;
            const uint32_t at = c.left + x;
            if (c.bits == 1)
                row[at / 8] = static_cast<uint8_t>(row[at / 8] | (0x80u >> (at % 8)));
            else
                row[at] = 0;
        }
    });

    const std::string plain = dir.file("plain.pdf"), pdf = dir.file("large.pdf");
    vrx_options o = {};
    o.threads = 2;
    ASSERT_EQ(_tiff_pdf_with(plain.c_str(), tiff.c_str(), &o), 0);
    o.ocr_languages = "eng";
    ASSERT_EQ(_tiff_pdf_with(pdf.c_str(), tiff.c_str(), &o), 0);
    std::string report;
    EXPECT_EQ(qpdf_check(pdf, &report), 0) << report;
    const auto before = pdf_images(plain), after = pdf_images(pdf);
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_TRUE(pdf_stream_raw(plain, before[0].object) == pdf_stream_raw(pdf, after[0].object));

    const auto boxes = pdf_media_boxes(pdf);
    ASSERT_EQ(boxes.size(), 1u);
    const double sx = boxes[0].width() / c.width, sy = boxes[0].height() / c.height;
    const std::vector<PdfWord> words = pdf_words(pdf, 1);
    std::vector<std::string> texts, known;
    for (const PdfWord& w : words)
        texts.push_back(w.text);
    for (const DrawnWord& w : text.words)
        known.push_back(w.text);
    ASSERT_EQ(texts, known);
    for (size_t k = 0; k < words.size(); ++k) {
        const DrawnWord& d = text.words[k];
        const PdfWord& w = words[k];
        const double x1 = (c.left + d.x1) * sx, y1 = (c.top + d.y1) * sy, x2 = (c.left + d.x2) * sx,
                     y2 = (c.top + d.y2) * sy;
        EXPECT_GE(covered_fraction(w.x1, w.y1, w.x2, w.y2, x1, y1, x2, y2), 0.5)
            << d.text << " drawn at " << x1 << "," << y1 << " - " << x2 << "," << y2 << ", extracted at " << w.x1
            << "," << w.y1 << " - " << w.x2 << "," << w.y2;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, LargePage,
    // 72 million pixels, and a side longer than the recogniser takes: both
    // read at half the size.
    ::testing::Values(LargeCase{"G4_beyond_the_pixel_limit", 9000, 8000, 1, 5100, 6300},
                      LargeCase{"gray_beyond_the_longest_side", 34000, 1200, 8, 30500, 200}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
