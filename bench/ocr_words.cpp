// Word-for-word benchmark of the text layer: pages with known text (DejaVu
// Sans at 12 pt, 300 ppi), stored as Group 4, LZW, JPEG and tiled Deflate, in
// orientations 1, 3, 6 and 8 and at the fax resolution 204 x 98, converted
// with `voralix-convert --ocr`; poppler's words compared with the known
// ones: the share found in order, and the share whose box covers at least
// half of the word as drawn. Prints one Markdown table; exits 1 when a page
// misses the targets (98 % of the words, every found word's box).
//
//   voralix-bench-ocr-words VORALIX_CONVERT [THREADS]
#include <cstdio>
#include <string>
#include <vector>

#include "pdf_check.h"
#include "pdf_text.h"
#include "process.h"
#include "temp_dir.h"

using namespace vrxtest;

namespace {

const char* const vocabulary[] = {
    "account", "answer",  "balance", "budget",  "contract", "customer", "delivery", "document", "evening",
    "example", "factory", "finance", "garden",  "history",  "invoice",  "journey",  "kitchen",  "letter",
    "machine", "meeting", "number",  "office",  "payment",  "product",  "quality",  "receipt",  "request",
    "service", "station", "summer",  "ticket",  "traffic",  "village",  "weather",  "window",   "yellow",
    "August",  "Monday",  "London",  "Berlin",  "2024",     "12.50",    "total",    "signed",   "order"};

struct Case {
    const char* name;
    KnownTextKind kind;
    uint16_t orientation;
    float x_dpi, y_dpi;
};

// Longest common subsequence of two word lists: the pairs (i, j) matched.
std::vector<std::pair<size_t, size_t>> matched(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    std::vector<std::vector<unsigned>> t(a.size() + 1, std::vector<unsigned>(b.size() + 1, 0));
    for (size_t i = a.size(); i-- > 0;)
        for (size_t j = b.size(); j-- > 0;)
            t[i][j] = a[i] == b[j] ? t[i + 1][j + 1] + 1 : std::max(t[i + 1][j], t[i][j + 1]);
    std::vector<std::pair<size_t, size_t>> pairs;
    for (size_t i = 0, j = 0; i < a.size() && j < b.size();) {
        if (a[i] == b[j]) {
            pairs.emplace_back(i, j);
            ++i;
            ++j;
        } else if (t[i + 1][j] >= t[i][j + 1]) {
            ++i;
        } else {
            ++j;
        }
    }
    return pairs;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: voralix-bench-ocr-words VORALIX_CONVERT [THREADS]\n");
        return 2;
    }
    const std::string program = argv[1];
    const std::string threads = argc > 2 ? argv[2] : "4";
    // 16 lines of 6 words, different on every page.
    auto lines_for = [](size_t page) {
        std::vector<std::vector<std::string>> lines;
        const size_t n = sizeof vocabulary / sizeof vocabulary[0];
        for (size_t l = 0; l < 16; ++l) {
            std::vector<std::string> line;
            for (size_t w = 0; w < 6; ++w)
                line.push_back(vocabulary[(page * 31 + l * 7 + w * 13 + l * w) % n]);
            lines.push_back(line);
        }
        return lines;
    };
    const Case cases[] = {
        {"G4, orientation 1", KnownTextKind::g4, 1, 300, 300},
        {"G4, orientation 3", KnownTextKind::g4, 3, 300, 300},
        {"G4, orientation 6", KnownTextKind::g4, 6, 300, 300},
        {"G4, orientation 8", KnownTextKind::g4, 8, 300, 300},
        {"G4, 204 x 98 ppi", KnownTextKind::g4, 1, 204, 98},
        {"LZW gray", KnownTextKind::lzw_gray, 1, 300, 300},
        {"JPEG RGB", KnownTextKind::jpeg_rgb, 1, 300, 300},
        {"tiled Deflate gray", KnownTextKind::tiled_deflate, 1, 300, 300},
    };
    std::printf("| page | known words | found in order | found %% | boxes covering >= 50 %% | smallest cover |\n");
    std::printf("|---|---:|---:|---:|---:|---:|\n");
    bool met = true;
    size_t all_known = 0, all_found = 0;
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        const Case& c = cases[k];
        TempDir dir;
        const KnownTextPage page = draw_known_text(lines_for(k), 50);
        const std::string tiff = dir.file("page.tif"), pdf = dir.file("page.pdf");
        write_tiff(tiff, known_text_tiff_page(page.gray, c.kind, c.orientation, c.x_dpi, c.y_dpi));
        const ProcessResult r = run_process({program, "--ocr", "eng", "--threads", threads, "-q", "-o", pdf, tiff}, 600);
        if (!r.exited_with(0)) {
            std::fprintf(stderr, "%s: %s\n", c.name, r.describe().c_str());
            return 1;
        }
        const auto box = pdf_media_boxes(pdf).at(0);
        const double sx = box.width() / page.gray.width, sy = box.height() / page.gray.height;
        const std::vector<PdfWord> words = pdf_words(pdf, 1);
        std::vector<std::string> known, found;
        for (const DrawnWord& w : page.words)
            known.push_back(w.text);
        for (const PdfWord& w : words)
            found.push_back(w.text);
        const auto pairs = matched(known, found);
        size_t covering = 0;
        double smallest = 1;
        for (const auto& [i, j] : pairs) {
            const DrawnWord& d = page.words[i];
            const PdfWord& w = words[j];
            const double f = covered_fraction(w.x1, w.y1, w.x2, w.y2, d.x1 * sx, d.y1 * sy, d.x2 * sx, d.y2 * sy);
            covering += f >= 0.5;
            smallest = std::min(smallest, f);
        }
        const double share = 100.0 * double(pairs.size()) / double(known.size());
        std::printf("| %s | %zu | %zu | %.1f | %zu of %zu | %.2f |\n", c.name, known.size(), pairs.size(), share,
                    covering, pairs.size(), smallest);
        met = met && share >= 98.0 && covering == pairs.size();
        all_known += known.size();
        all_found += pairs.size();
    }
    std::printf("| all | %zu | %zu | %.1f | | |\n", all_known, all_found, 100.0 * double(all_found) / double(all_known));
    return met ? 0 : 1;
}
