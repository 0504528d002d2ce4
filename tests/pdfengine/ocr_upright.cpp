// Pages turned upright by their text: a page whose text stands on its side
// or its head is read turned upright, shown so through its /Rotate (added to
// the caller's turn) and named in a warning, its text layer still covering
// the words of the image as stored. Checked through poppler's text
// extraction on known text stored turned, and on its own with a recogniser
// that reports a turn; missing orientation data is refused before anything
// is written.

#include <utility>

#include "e2e_helpers.h"
#include "entry.h"
#include "pdf_text.h"
#include "recognition_data.h"
#include "stub_words.h"

namespace {

using namespace e2e;

// Enough lines for the orientation detector to be sure of them.
const std::vector<std::vector<std::string>> known_lines = {
    {"Quality", "Paper", "Window"}, {"Garden", "Morning", "Silver"}, {"Number", "Yellow", "Market"},
    {"Harbour", "Lantern", "Meadow"}, {"Orchard", "Pebble", "Quarry"}, {"Ribbon", "Saddle", "Timber"},
    {"Valley", "Letter", "Summer"},   {"Ticket", "Village", "Weather"}};

const KnownTextPage& known_page()
{
    static const KnownTextPage page = draw_known_text(known_lines);
    return page;
}

// The TIFF orientation whose display turns a picture clockwise by `turn`.
uint16_t orientation_turning(int turn)
{
    return turn == 90 ? 6 : turn == 180 ? 3 : turn == 270 ? 8 : 1;
}

// A page storing `gray` turned clockwise by `turn`, as the pixels lie
// (orientation 1).
TiffPage stored_turned(const Raster& gray, int turn)
{
    return known_text_tiff_page(apply_orientation(gray, orientation_turning(turn)), KnownTextKind::g4, 1, 300, 300);
}

// A box of a picture `width` x `height` as it lies in that picture turned
// clockwise by `turn`.
DrawnWord turned_box(const DrawnWord& d, unsigned width, unsigned height, int turn)
{
    DrawnWord t = d;
    if (turn == 90)
        t = {d.text, height - d.y2, d.x1, height - d.y1, d.x2};
    else if (turn == 180)
        t = {d.text, width - d.x2, height - d.y2, width - d.x1, height - d.y1};
    else if (turn == 270)
        t = {d.text, d.y1, width - d.x2, d.y2, width - d.x1};
    return t;
}

struct TurnedPage {
    int text_turn;     // the stored text's turn from upright, clockwise
    int caller_turn;   // page_rotation's
    int shown_turn;    // the /Rotate expected
    bool reported;     // a warning names the page
};

struct Turns {
    std::vector<TurnedPage> pages;
    static int rotation(void* context, unsigned directory)
    {
        return static_cast<Turns*>(context)->pages[directory].caller_turn;
    }
    std::vector<std::pair<unsigned, int>> turned;
    static void on_turned(void* context, unsigned directory, int degrees)
    {
        static_cast<Turns*>(context)->turned.emplace_back(directory, degrees);
    }
};

// Every known word comes out in reading order, over its word on the page
// as drawn (turned by /Rotate), and each turned page is named with its turn.
TEST(UprightText, TurnedPagesAreShownUprightWithTheirWordsOverThem)
{
    const std::vector<TurnedPage> pages = {
        {0, 0, 0, false},   {90, 0, 270, true},  {180, 0, 180, true}, {270, 0, 90, true},
        {90, 90, 0, true},  {180, 90, 270, true}, {270, 180, 270, true}, {0, 180, 180, false},
    };
    TempDir dir;
    const std::string tiff = dir.file("turned.tif"), pdf = dir.file("turned.pdf");
    const KnownTextPage& known = known_page();
    std::vector<TiffPage> list;
    list.reserve(pages.size());
    for (const TurnedPage& p : pages)
        list.push_back(stored_turned(known.gray, p.text_turn));
    write_tiff(tiff, list);

    Turns turns{pages, {}};
    vrx_options o = {};
    o.ocr_languages = "eng";
    o.ocr_rotate = 1;
    o.threads = 2;
    o.page_rotation = Turns::rotation;
    o.on_turned = Turns::on_turned;
    o.context = &turns;
    TiffMessageCapture capture;
    ASSERT_EQ(_tiff_pdf_with(pdf.c_str(), tiff.c_str(), &o), 0) << capture.all_errors();
    std::string report;
    EXPECT_EQ(qpdf_check(pdf, &report), 0) << report;

    const std::vector<int> rotations = pdf_page_rotations(pdf);
    ASSERT_EQ(rotations.size(), pages.size());
    std::vector<std::string> known_texts;
    for (const DrawnWord& w : known.words)
        known_texts.push_back(w.text);
    std::vector<std::pair<unsigned, int>> expected_turned;
    const double scale = 72.0 / 300;
    for (size_t k = 0; k < pages.size(); ++k) {
        const TurnedPage& p = pages[k];
        SCOPED_TRACE("page " + std::to_string(k + 1));
        EXPECT_EQ(rotations[k], p.shown_turn);
        const std::string name = tiff + ", page " + std::to_string(k + 1) + ":";
        const int text_turn = (360 - p.text_turn) % 360;
        EXPECT_EQ(capture.has_warning(name + " turned " + std::to_string(text_turn) + " degrees clockwise"),
                  p.reported);
        EXPECT_EQ(capture.has_warning(name), p.reported);
        if (p.reported)
            expected_turned.emplace_back(unsigned(k), text_turn);

        const std::vector<PdfWord> words = pdf_words(pdf, int(k) + 1);
        std::vector<std::string> texts;
        texts.reserve(words.size());
        for (const PdfWord& w : words)
            texts.push_back(w.text);
        ASSERT_EQ(texts, known_texts);
        // The page as drawn is the upright page turned by the caller.
        for (size_t j = 0; j < words.size(); ++j) {
            const DrawnWord d = turned_box(known.words[j], known.gray.width, known.gray.height, p.caller_turn);
            const PdfWord& w = words[j];
            EXPECT_GE(covered_fraction(w.x1, w.y1, w.x2, w.y2, d.x1 * scale, d.y1 * scale, d.x2 * scale,
                                       d.y2 * scale),
                      0.5)
                << d.text << " drawn at " << d.x1 * scale << "," << d.y1 * scale << " - " << d.x2 * scale << ","
                << d.y2 * scale << ", extracted at " << w.x1 << "," << w.y1 << " - " << w.x2 << "," << w.y2;
        }
    }
    EXPECT_EQ(turns.turned, expected_turned);
    const std::string text = pdf_text(pdf);
    EXPECT_TRUE(contains(text, "Quality Paper Window\nGarden Morning Silver\n")) << text;
}

// A turn found on little text is no turn; without the option no page is
// turned, whatever its text.
TEST(UprightText, PagesAreLeftAsTheyAreWithoutSureText)
{
    TempDir dir;
    const std::string tiff = dir.file("pages.tif");
    const KnownTextPage few = draw_known_text({known_lines.begin(), known_lines.begin() + 3});
    write_tiff(tiff, {stored_turned(few.gray, 90), stored_turned(known_page().gray, 180)});
    for (int upright : {1, 0}) {
        SCOPED_TRACE(upright);
        const std::string pdf = dir.file("pages" + std::to_string(upright) + ".pdf");
        vrx_options o = {};
        o.ocr_languages = "eng";
        o.ocr_rotate = upright;
        TiffMessageCapture capture;
        ASSERT_EQ(_tiff_pdf_with(pdf.c_str(), tiff.c_str(), &o), 0) << capture.all_errors();
        EXPECT_EQ(pdf_page_rotations(pdf), (std::vector<int>{0, upright ? 180 : 0}));
        EXPECT_FALSE(capture.has_warning(tiff + ", page 1:")) << capture.warnings().size();
        EXPECT_EQ(capture.has_warning(tiff + ", page 2: turned 180 degrees"), upright == 1);
    }
}

TEST(UprightText, MissingOrientationDataFailsBeforeAnythingIsWritten)
{
    TempDir dir;
    const std::string tiff = dir.file("doc.tif"), pdf = dir.file("doc.pdf");
    write_tiff(tiff, {stored_turned(known_page().gray, 90)});
    write_file(pdf, {'e', 'a', 'r', 'l', 'i', 'e', 'r'});
    const RecognitionDataOnly english({"eng"});
    if (!english.ready())
        GTEST_SKIP() << "no English recognition data installed";
    vrx_options o = {};
    o.ocr_languages = "eng";
    o.ocr_rotate = 1;
    TiffMessageCapture capture;
    EXPECT_EQ(_tiff_pdf_with(pdf.c_str(), tiff.c_str(), &o), 1);
    EXPECT_TRUE(capture.has_error("the orientation detection data osd is not installed")) << capture.all_errors();
    EXPECT_EQ(file_text(pdf), "earlier");
    // The language alone is there.
    o.ocr_rotate = 0;
    EXPECT_EQ(_tiff_pdf_with(dir.file("plain.pdf").c_str(), tiff.c_str(), &o), 0) << capture.all_errors();
    EXPECT_EQ(directory_entries(dir.path()).size(), 3u);
}

// A recogniser that reports a fixed turn and words of the turned picture.
class turned_words : public vrx_recogniser {
public:
    explicit turned_words(int turn) : turn_(turn) {}

    bool recognise(vrx_gray_page& page, vrx_recognised_page& result, const std::function<bool()>&,
                   std::string&) override
    {
        result = vrx_recognised_page();
        result.turn = turn_;
        const bool sideways = turn_ == 90 || turn_ == 270;
        result.width = sideways ? page.height : page.width;
        result.height = sideways ? page.width : page.height;
        auto word = [&](const char* text, int left, int top, int right, bool end) {
            result.words.push_back(stub_word(text, left, top, right, 30, end));
        };
        word("Upright", 10, 20, 90, false);
        word("words", 100, 20, 150, true);
        word("below", 10, 70, 60, true);
        return true;
    }

private:
    int turn_;
};

std::unique_ptr<vrx_recogniser> make_turned_words(const std::string& languages, std::string&)
{
    return std::unique_ptr<vrx_recogniser>(new turned_words(std::stoi(languages)));
}

// The words' boxes on the page shown turned are the recogniser's boxes in
// the turned picture: at 72 pixels per inch, the same figures in points,
// scaled by the fit on a given page size.
TEST(UprightTextWriter, WordsOfTheTurnedPictureCoverItOnThePageShownTurned)
{
    struct Case {
        const char* turn;
        double page_width, page_height;  // 0 x 0: the image's size
        int caller_turn;
        int shown_turn;
        double scale;
    };
    const Case cases[] = {
        {"90", 0, 0, 0, 90, 1},     {"180", 0, 0, 0, 180, 1}, {"270", 0, 0, 0, 270, 1},
        {"90", 400, 320, 0, 90, 2}, {"270", 0, 0, 180, 90, 1},
    };
    TempDir dir;
    const std::string tiff = dir.file("blank.tif");
    TiffPage blank = pattern_page(200, 160, 8, 1, PHOTOMETRIC_MINISBLACK);
    blank.x_resolution = blank.y_resolution = 72;
    blank.resolution_unit = RESUNIT_INCH;
    write_tiff(tiff, {blank});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.turn) + " degrees, page " + std::to_string(c.page_width) + " wide, turned " +
                     std::to_string(c.caller_turn));
        const std::string pdf = dir.file(std::string("turned") + c.turn + ".pdf");
        Turns turns{{{0, c.caller_turn, 0, true}}, {}};
        vrx_options o = {};
        o.ocr_languages = c.turn;
        o.page_width = c.page_width;
        o.page_height = c.page_height;
        o.page_rotation = Turns::rotation;
        o.on_turned = Turns::on_turned;
        o.context = &turns;
        TiffMessageCapture capture;
        ASSERT_EQ(vrx_convert(pdf.c_str(), tiff.c_str(), &o, make_turned_words), 0) << capture.all_errors();
        std::string report;
        EXPECT_EQ(qpdf_check(pdf, &report), 0) << report;
        EXPECT_EQ(pdf_page_rotations(pdf), std::vector<int>{c.shown_turn});
        EXPECT_TRUE(capture.has_warning(tiff + ", page 1: turned " + c.turn + " degrees clockwise"));
        EXPECT_EQ(turns.turned, (std::vector<std::pair<unsigned, int>>{{0u, std::stoi(c.turn)}}));
        if (c.caller_turn != 0)
            continue;
        EXPECT_EQ(pdf_text(pdf), "Upright words\nbelow\n\n\f");
        const std::vector<PdfWord> words = pdf_words(pdf, 1);
        ASSERT_EQ(words.size(), 3u);
        const double s = c.scale;
        const std::pair<double, double> lefts[] = {{10, 90}, {100, 150}, {10, 60}};
        const double tops[] = {20, 20, 70};
        for (size_t k = 0; k < 3; ++k) {
            SCOPED_TRACE(words[k].text);
            EXPECT_NEAR(words[k].x1, lefts[k].first * s, 0.5);
            EXPECT_NEAR(words[k].x2, lefts[k].second * s, 0.5);
            EXPECT_NEAR(words[k].y1, tops[k] * s, 0.5);
            EXPECT_GE(words[k].y2, (tops[k] + 24) * s - 0.5);
            EXPECT_LE(words[k].y2, (tops[k] + 36) * s + 0.5);
        }
    }
}

}  // namespace
