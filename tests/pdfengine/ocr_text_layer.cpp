// The searchable text layer: words recognised from every page and laid
// invisibly over its picture, checked through poppler's text extraction
// (the words, their order and their boxes) on pages with known text in
// every geometry and colour model; the image data untouched; the same bytes
// for any thread count; languages that are not installed refused before
// anything is written. A recogniser of fixed words checks the layer writer
// on its own: text outside Latin-1 and the Basic Multilingual Plane, pages
// without words, a page the recogniser fails on.

#include <cmath>
#include <cstring>

#include "e2e_helpers.h"
#include "entry.h"
#include "pdf_text.h"
#include "stub_words.h"

namespace {

using namespace e2e;

const std::vector<std::vector<std::string>> known_lines = {
    {"Quality", "Paper", "Window"}, {"Garden", "Morning", "Silver"}, {"Number", "Yellow", "Market"}};

const KnownTextPage& known_page()
{
    static const KnownTextPage page = draw_known_text(known_lines);
    return page;
}

int convert_with(const std::string& pdf, const std::string& tiff, const char* languages, unsigned threads)
{
    vrx_options o = {};
    o.ocr_languages = languages;
    o.threads = threads;
    return _tiff_pdf_with(pdf.c_str(), tiff.c_str(), &o);
}

struct GeometryCase {
    const char* name;
    KnownTextKind kind;
    uint16_t orientation;
    float x_dpi, y_dpi;
    // What the file says of the vertical resolution, when not y_dpi.
    float stated_y_dpi = 0;
};

void PrintTo(const GeometryCase& c, std::ostream* os)
{
    *os << c.name;
}

class KnownText : public ::testing::TestWithParam<GeometryCase> {};

// Every known word comes out, in reading order, and its box covers at least
// half of the word as drawn.
TEST_P(KnownText, EveryWordIsExtractedOverItsPicture)
{
    const GeometryCase& c = GetParam();
    TempDir dir;
    const std::string tiff = dir.file("page.tif"), pdf = dir.file("page.pdf");
    const KnownTextPage& page = known_page();
    TiffPage stored = known_text_tiff_page(page.gray, c.kind, c.orientation, c.x_dpi, c.y_dpi);
    if (c.stated_y_dpi != 0)
        stored.y_resolution = c.stated_y_dpi;
    write_tiff(tiff, stored);
    ASSERT_EQ(convert_with(pdf, tiff, "eng", 2), 0);
    std::string report;
    EXPECT_EQ(qpdf_check(pdf, &report), 0) << report;

    const auto boxes = pdf_media_boxes(pdf);
    ASSERT_EQ(boxes.size(), 1u);
    const double sx = boxes[0].width() / page.gray.width, sy = boxes[0].height() / page.gray.height;
    const std::vector<PdfWord> words = pdf_words(pdf, 1);
    std::vector<std::string> texts;
    texts.reserve(words.size());
    for (const PdfWord& w : words)
        texts.push_back(w.text);
    std::vector<std::string> known;
    for (const DrawnWord& w : page.words)
        known.push_back(w.text);
    ASSERT_EQ(texts, known);
    for (size_t k = 0; k < words.size(); ++k) {
        const DrawnWord& d = page.words[k];
        const PdfWord& w = words[k];
        EXPECT_GE(covered_fraction(w.x1, w.y1, w.x2, w.y2, d.x1 * sx, d.y1 * sy, d.x2 * sx, d.y2 * sy), 0.5)
            << d.text << " drawn at " << d.x1 * sx << "," << d.y1 * sy << " - " << d.x2 * sx << "," << d.y2 * sy
            << ", extracted at " << w.x1 << "," << w.y1 << " - " << w.x2 << "," << w.y2;
    }
    // One line of the known text to a line of extracted text.
    const std::string text = pdf_text(pdf);
    for (const auto& line : known_lines)
        EXPECT_TRUE(contains(text, line[0] + " " + line[1] + " " + line[2] + "\n")) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Pages, KnownText,
    ::testing::Values(GeometryCase{"G4_upright", KnownTextKind::g4, 1, 300, 300},
                      GeometryCase{"G4_turned_half", KnownTextKind::g4, 3, 300, 300},
                      GeometryCase{"G4_turned_right", KnownTextKind::g4, 6, 300, 300},
                      GeometryCase{"G4_turned_left", KnownTextKind::g4, 8, 300, 300},
                      GeometryCase{"G4_mirrored_transposed", KnownTextKind::g4, 5, 300, 300},
                      GeometryCase{"G4_fax_resolution", KnownTextKind::g4, 1, 204, 98},
                      GeometryCase{"G4_fax_resolution_turned", KnownTextKind::g4, 6, 204, 98},
                      // Drawn at 300 ppi, its file says 300 x 0.5, which would put
                      // the page outside PDF's limits: laid out at the default
                      // resolution, and read as laid out.
                      GeometryCase{"G4_nonsense_resolution", KnownTextKind::g4, 1, 300, 300, 0.5f},
                      GeometryCase{"LZW_gray", KnownTextKind::lzw_gray, 2, 300, 300},
                      GeometryCase{"JPEG_RGB_turned", KnownTextKind::jpeg_rgb, 6, 300, 300},
                      GeometryCase{"tiled_Deflate_turned", KnownTextKind::tiled_deflate, 8, 300, 300},
                      GeometryCase{"palette_inverted_indices", KnownTextKind::palette, 1, 300, 300},
                      GeometryCase{"alpha_on_black", KnownTextKind::unassociated_alpha, 3, 300, 300},
                      GeometryCase{"CMYK", KnownTextKind::cmyk, 1, 300, 300},
                      GeometryCase{"Lab", KnownTextKind::lab, 7, 300, 300}),
    [](const auto& info) { return std::string(info.param.name); });

// Pages of a few words each, different ones on every page.
void write_document(const std::string& tiff, size_t pages)
{
    const std::vector<std::string> pool = {"Harbour", "Lantern", "Meadow", "Orchard", "Pebble",
                                           "Quarry",  "Ribbon",  "Saddle", "Timber",  "Valley"};
    std::vector<TiffPage> list;
    for (size_t p = 0; p < pages; ++p) {
        const KnownTextPage page =
            draw_known_text({{pool[p % pool.size()], pool[(p + 3) % pool.size()]}, {pool[(p + 7) % pool.size()]}});
        list.push_back(known_text_tiff_page(page.gray, p % 2 ? KnownTextKind::jpeg_rgb : KnownTextKind::g4,
                                            p % 3 == 2 ? 6 : 1, 300, 300));
        // The PDF's dates come from the pages, not from the clock.
        list.back().date_time = "2024:05:06 07:08:09";
    }
    write_tiff(tiff, list);
}

TEST(TextLayer, SameBytesForOneAndEightThreads)
{
    TempDir dir;
    const std::string tiff = dir.file("doc.tif");
    write_document(tiff, 5);
    ASSERT_EQ(convert_with(dir.file("one.pdf"), tiff, "eng", 1), 0);
    ASSERT_EQ(convert_with(dir.file("eight.pdf"), tiff, "eng", 8), 0);
    const auto one = read_file(dir.file("one.pdf")), eight = read_file(dir.file("eight.pdf"));
    EXPECT_TRUE(one == eight) << "the PDFs differ";
    EXPECT_TRUE(contains(pdf_text(dir.file("one.pdf")), "Harbour Orchard"));
}

// Threads of the process, counted while the writer waits for a page's text.
struct ThreadCount {
    size_t most = 0;
    static int on_recognise(void* context, unsigned, unsigned)
    {
        auto* self = static_cast<ThreadCount*>(context);
        self->most = std::max(self->most, directory_entries("/proc/self/task").size());
        return 0;
    }
};

// One recogniser per thread of the conversion and no thread more: the
// recognition runs on the conversion's own pool (not on threads beside it),
// and the recognisers' own threads (Tesseract's OpenMP teams, as many as the
// machine has cores each) stay off on every worker, not only on the thread
// that started first.
TEST(TextLayer, RecognisersStartNoThreadsOfTheirOwn)
{
    TempDir dir;
    const std::string tiff = dir.file("doc.tif");
    write_document(tiff, 6);
    ThreadCount count;
    vrx_options o = {};
    o.ocr_languages = "eng";
    o.threads = 3;
    o.on_recognise = ThreadCount::on_recognise;
    o.context = &count;
    ASSERT_EQ(_tiff_pdf_with(dir.file("doc.pdf").c_str(), tiff.c_str(), &o), 0);
    // The calling thread and the pool's 2 workers, which are running by
    // the time the writer first asks for a page's text.
    EXPECT_GT(count.most, 1u);
    EXPECT_LE(count.most, 3u) << count.most << " threads";
}

// The image data passes through or is re-encoded exactly as without a text
// layer, and the text draws nothing: every page renders the same.
TEST(TextLayer, ImagesAndRenderingAreThoseOfTheConversionWithoutText)
{
    TempDir dir;
    const std::string tiff = dir.file("doc.tif");
    write_document(tiff, 3);
    const std::string plain = dir.file("plain.pdf"), searchable = dir.file("searchable.pdf");
    ASSERT_EQ(convert_with(plain, tiff, nullptr, 2), 0);
    ASSERT_EQ(convert_with(searchable, tiff, "eng", 2), 0);
    const auto before = pdf_images(plain), after = pdf_images(searchable);
    ASSERT_EQ(before.size(), 3u);
    ASSERT_EQ(after.size(), before.size());
    for (size_t k = 0; k < before.size(); ++k) {
        EXPECT_EQ(after[k].object, before[k].object);
        EXPECT_TRUE(pdf_stream_raw(plain, before[k].object) == pdf_stream_raw(searchable, after[k].object))
            << "image of page " << k + 1;
        const auto box = pdf_media_boxes(plain)[k];
        const uint32_t w = static_cast<uint32_t>(std::lround(box.width() * 300 / 72));
        const uint32_t h = static_cast<uint32_t>(std::lround(box.height() * 300 / 72));
        const RasterDiff d = compare_rasters(render_mupdf(searchable, int(k) + 1, w, h),
                                             render_mupdf(plain, int(k) + 1, w, h));
        EXPECT_TRUE(d.same) << "page " << k + 1 << ": " << d.report;
    }
    EXPECT_EQ(mupdf_messages(searchable), "");
    EXPECT_FALSE(contains(file_text(plain), "/Font"));
}

TEST(TextLayer, LanguageThatIsNotInstalledFailsBeforeAnythingIsWritten)
{
    TempDir dir;
    const std::string tiff = dir.file("doc.tif"), pdf = dir.file("doc.pdf");
    write_document(tiff, 1);
    write_file(pdf, {'e', 'a', 'r', 'l', 'i', 'e', 'r'});
    TiffMessageCapture capture;
    EXPECT_EQ(convert_with(pdf, tiff, "eng+xyz", 2), 1);
    EXPECT_TRUE(capture.has_error("the language xyz is not installed")) << capture.all_errors();
    EXPECT_EQ(file_text(pdf), "earlier");
    EXPECT_EQ(directory_entries(dir.path()).size(), 2u);
}

// A recogniser that reads fixed words, chosen by the page's width.
class fixed_words : public vrx_recogniser {
public:
    explicit fixed_words(std::string scenario) : scenario_(std::move(scenario)) {}

    bool recognise(vrx_gray_page& page, vrx_recognised_page& result, const std::function<bool()>&,
                   std::string& error) override
    {
        result = vrx_recognised_page();
        result.width = page.width;
        result.height = page.height;
        const uint32_t index = (page.width - 200) / 20;  // page k is 200 + 20 k pixels wide
        if (scenario_ == "fail-second" && index == 1) {
            error = "the stub gives up";
            return false;
        }
        if (scenario_ == "none" || (scenario_ == "odd" && index % 2 == 1))
            return true;
        auto word = [&](const char* text, int left, int top, int right, bool end) {
            result.words.push_back(stub_word(text, left, top, right, 40, end));
        };
        word("Привет", 10, 10, 150, false);
        word("世界", 160, 10, 190, true);
        word("\xF0\xA0\x80\x80\xF0\x9F\x98\x80", 10, 60, 60, false);  // U+20000 U+1F600
        word("naïve", 70, 60, 150, false);
        word("a&b<c", 152, 60, 190, true);
        return true;
    }

private:
    std::string scenario_;
};

std::unique_ptr<vrx_recogniser> make_fixed_words(const std::string& languages, std::string&)
{
    return std::unique_ptr<vrx_recogniser>(new fixed_words(languages));
}

void write_blank_pages(const std::string& tiff, size_t pages)
{
    std::vector<TiffPage> list;
    for (size_t k = 0; k < pages; ++k) {
        TiffPage p = pattern_page(200 + 20 * uint32_t(k), 120, 8, 1, PHOTOMETRIC_MINISBLACK);
        p.x_resolution = p.y_resolution = 72;
        p.resolution_unit = RESUNIT_INCH;
        list.push_back(p);
    }
    write_tiff(tiff, list);
}

int convert_fixed(const std::string& pdf, const std::string& tiff, const char* scenario, unsigned threads = 1)
{
    vrx_options o = {};
    o.ocr_languages = scenario;
    o.threads = threads;
    return vrx_convert(pdf.c_str(), tiff.c_str(), &o, make_fixed_words);
}

TEST(TextLayerWriter, TextOutsideLatin1RoundTripsThroughTheToUnicodeMap)
{
    TempDir dir;
    const std::string tiff = dir.file("doc.tif"), pdf = dir.file("doc.pdf");
    write_blank_pages(tiff, 2);
    ASSERT_EQ(convert_fixed(pdf, tiff, "all", 2), 0);
    std::string report;
    EXPECT_EQ(qpdf_check(pdf, &report), 0) << report;
    EXPECT_EQ(mupdf_messages(pdf), "");
    const std::string line1 = "Привет 世界\n", line2 = "\xF0\xA0\x80\x80\xF0\x9F\x98\x80 naïve a&b<c\n";
    EXPECT_EQ(pdf_text(pdf), line1 + line2 + "\n\f" + line1 + line2 + "\n\f");

    // At 72 pixels per inch a pixel is a point: the boxes are the
    // recogniser's, from the top-left corner.
    const auto words = pdf_words(pdf, 1);
    ASSERT_EQ(words.size(), 5u);
    EXPECT_NEAR(words[0].x1, 10, 0.5);
    EXPECT_NEAR(words[0].x2, 150, 0.5);
    EXPECT_NEAR(words[0].y1, 10, 0.5);
    EXPECT_NEAR(words[3].x1, 70, 0.5);
    // Its box reaches within 2 points of the next word's: it ends a fifth of
    // the font size (40 points) before it, and the two stay two words.
    EXPECT_NEAR(words[3].x2, 152 - 8, 0.5);
    EXPECT_EQ(words[4].text, "a&b<c");
    EXPECT_NEAR(words[3].y1, 60, 0.5);
    EXPECT_GE(words[3].y2, 92 - 0.5);  // the baseline and below
}

TEST(TextLayerWriter, PagesWithoutWordsGetNoTextAndNoFont)
{
    TempDir dir;
    const std::string tiff = dir.file("doc.tif");
    write_blank_pages(tiff, 3);
    const std::string plain = dir.file("plain.pdf"), none = dir.file("none.pdf"), odd = dir.file("odd.pdf");
    ASSERT_EQ(convert_fixed(plain, tiff, nullptr), 0);
    ASSERT_EQ(convert_fixed(none, tiff, "none"), 0);
    ASSERT_EQ(convert_fixed(odd, tiff, "odd"), 0);
    // No words anywhere: the PDF of a conversion without text layer.
    EXPECT_TRUE(read_file(none) == read_file(plain));

    std::string report;
    EXPECT_EQ(qpdf_check(odd, &report), 0) << report;
    const std::vector<int> pages = pdf_page_objects(odd);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_TRUE(contains(pdf_object_text(odd, pages[0]), "/Font"));
    EXPECT_FALSE(contains(pdf_object_text(odd, pages[1]), "/Font"));
    EXPECT_TRUE(pdf_words(odd, 2).empty());
    EXPECT_EQ(pdf_words(odd, 3).size(), 5u);
}

TEST(TextLayerWriter, PageTheRecogniserFailsOnIsWrittenWithoutTextAndNamed)
{
    TempDir dir;
    const std::string tiff = dir.file("doc.tif"), pdf = dir.file("doc.pdf");
    write_blank_pages(tiff, 3);
    for (unsigned threads : {1u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        TiffMessageCapture capture;
        ASSERT_EQ(convert_fixed(pdf, tiff, "fail-second", threads), 0);
        ASSERT_EQ(capture.warnings().size(), 1u);
        EXPECT_TRUE(capture.has_warning(tiff + ", page 2")) << capture.warnings()[0].text;
        EXPECT_TRUE(capture.has_warning("the stub gives up"));
        EXPECT_EQ(pdf_words(pdf, 1).size(), 5u);
        EXPECT_TRUE(pdf_words(pdf, 2).empty());
        EXPECT_EQ(pdf_words(pdf, 3).size(), 5u);
    }
}

}  // namespace
