// The text of produced PDF files as poppler's pdftotext extracts it, and
// pages with known text drawn for the text recognition checks.
#pragma once

#include <string>
#include <vector>

#include "raster.h"
#include "tiff_fixture.h"

namespace vrxtest {

// One word of pdftotext -bbox-layout: its text and box in points from the
// page's top-left corner.
struct PdfWord {
    std::string text;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// The words of page `page` (1-based), in the order poppler reads them.
std::vector<PdfWord> pdf_words(const std::string& pdf, int page);

// The plain text of the whole document (pdftotext), pages ending in a form
// feed. Throws std::runtime_error when the tool fails.
std::string pdf_text(const std::string& pdf);

// The /Rotate entry of each page object, in page order; 0 where it has none.
std::vector<int> pdf_page_rotations(const std::string& pdf);

// A drawn word and its box in the page's pixels (x2, y2 exclusive).
struct DrawnWord {
    std::string text;
    unsigned x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct KnownTextPage {
    Raster gray;  // 8-bit gray, black text on white
    std::vector<DrawnWord> words;  // in reading order
};

// Draws `lines` of words (DejaVu Sans, `pixels` high letters) on a white
// page with ImageMagick, one word to a cell, and measures each word's box
// from the ink in its cell. Throws std::runtime_error when drawing fails.
KnownTextPage draw_known_text(const std::vector<std::vector<std::string>>& lines, unsigned pixels = 48);

// How a known-text page stores its pixels.
enum class KnownTextKind { g4, lzw_gray, jpeg_rgb, tiled_deflate, palette, unassociated_alpha, cmyk, lab };

// A TIFF page that shows `displayed` (8-bit gray) when drawn with TIFF
// orientation `o` at x_dpi x y_dpi (as displayed: a quarter turn exchanges
// the stored resolutions), its pixels stored as `kind` says. Throws
// std::runtime_error when the stored page would not show `displayed`.
TiffPage known_text_tiff_page(const Raster& displayed, KnownTextKind kind, uint16_t o, float x_dpi, float y_dpi);

// A gray LZW page of `lines` of known text at 300 ppi, its pixels stored on
// their head (turned by 180 degrees, orientation 1) when `upside_down`.
TiffPage known_text_lzw_page(const std::vector<std::vector<std::string>>& lines, bool upside_down = false);

// The area of the intersection of two boxes divided by the area of the
// second one.
double covered_fraction(double ax1, double ay1, double ax2, double ay2, double bx1, double by1, double bx2,
                        double by2);

}  // namespace vrxtest
