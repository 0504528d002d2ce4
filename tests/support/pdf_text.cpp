/*
 * Reads words, text and page turns back from PDFs, and makes pages of known text to compare them
 * with. ImageMagick draws the lines, and the drawing is then measured to find the box of each
 * word, so expected positions come from the actual ink and not from font metrics. The gray drawing
 * can be stored as TIFF pages of several kinds, orientations and resolutions that all display the
 * same text. Tool failures and drawings that do not match their request throw, so a bad fixture is
 * not mistaken for a bad result.
 */
#include "pdf_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "patterns.h"
#include "pdf_check.h"
#include "process.h"
#include "temp_dir.h"

namespace vrxtest {

namespace {

// The ampersand entity comes last so that text is unescaped once: "&amp;lt;" becomes "&lt;" and
// not "<". Each search resumes one past the replaced character, so a restored "&" is not read
// again.
std::string unescaped(std::string s)
{
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&#39;", "'"}, {"&amp;", "&"}};
    for (const auto& e : entities)
        for (size_t at = s.find(e.first); at != std::string::npos; at = s.find(e.first, at + 1))
            s.replace(at, std::string(e.first).size(), e.second);
    return s;
}

double attribute(const std::string& element, const std::string& name)
{
    const size_t at = element.find(name + "=\"");
    if (at == std::string::npos)
        throw std::runtime_error("pdftotext word without " + name + ": " + element);
    // The offset skips the name, the equals sign and the opening quote; std::stod stops by itself
    // at the first character that cannot belong to the number.
    return std::stod(element.substr(at + name.size() + 2));
}

}  // namespace

// Scans pdftotext's XHTML for word elements, taking the box from the start tag and the text from
// between the tags. The page number is given as both first and last page, so the result holds that
// page's words in the order the tool prints them.
std::vector<PdfWord> pdf_words(const std::string& pdf, int page)
{
    const ProcessResult r = run_process({"pdftotext", "-bbox-layout", "-f", std::to_string(page), "-l",
                                         std::to_string(page), pdf, "-"});
    if (!r.exited_with(0))
        throw std::runtime_error("pdftotext -bbox-layout " + pdf + ": " + r.describe());
    std::vector<PdfWord> words;
    for (size_t at = r.out.find("<word "); at != std::string::npos; at = r.out.find("<word ", at + 1)) {
        const size_t close = r.out.find('>', at);
        const size_t end = r.out.find("</word>", close);
        // An element cut short ends the scan, and the words found so far are returned.
        if (close == std::string::npos || end == std::string::npos)
            break;
        const std::string element = r.out.substr(at, close - at);
        PdfWord w;
        w.text = unescaped(r.out.substr(close + 1, end - close - 1));
        w.x1 = attribute(element, "xMin");
        w.y1 = attribute(element, "yMin");
        w.x2 = attribute(element, "xMax");
        w.y2 = attribute(element, "yMax");
        words.push_back(w);
    }
    return words;
}

std::string pdf_text(const std::string& pdf)
{
    const ProcessResult r = run_process({"pdftotext", pdf, "-"});
    if (!r.exited_with(0))
        throw std::runtime_error("pdftotext " + pdf + ": " + r.describe());
    return r.out;
}

std::vector<int> pdf_page_rotations(const std::string& pdf)
{
    std::vector<int> turns;
    for (int object : pdf_page_objects(pdf)) {
        const std::string text = pdf_object_text(pdf, object);
        const size_t at = text.find("/Rotate ");
        // A page object without the entry counts as not turned; 8 is the length of the key with
        // its trailing space.
        turns.push_back(at == std::string::npos ? 0 : std::stoi(text.substr(at + 8)));
    }
    return turns;
}

// Draws with ImageMagick, then recovers each word's box by scanning the line's band of pixels for
// ink. Words must be given in reading order, left to right, because boxes and words are paired by
// position.
KnownTextPage draw_known_text(const std::vector<std::vector<std::string>>& lines, unsigned pixels)
{
    // Lines twice the letters' height; words two spaces apart, so that the
    // gaps between words are plain to see in the ink.
    const unsigned line_height = pixels * 2, margin = pixels;
    size_t longest = 1;
    std::vector<std::string> texts;
    for (const auto& l : lines) {
        std::string text;
        for (const std::string& w : l)
            text += (text.empty() ? "" : "  ") + w;
        longest = std::max(longest, text.size());
        texts.push_back(text);
    }
    // Allows one letter height of width per character. At 40 pixels, two lines of at most 15
    // characters give a page 680 wide and 240 high.
    const unsigned width = 2 * margin + pixels * static_cast<unsigned>(longest);
    const unsigned height = 2 * margin + line_height * static_cast<unsigned>(lines.size());
    TempDir dir;
    const std::string out = dir.file("page.pgm");
    std::vector<std::string> argv = {"convert", "-size", std::to_string(width) + "x" + std::to_string(height),
                                     "xc:white", "-font", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                     "-pointsize", std::to_string(pixels), "-fill", "black"};
    for (size_t l = 0; l < lines.size(); ++l) {
        // The annotate offset places the text's baseline, not its top: at 40 pixels the first
        // line's baseline is at 80 and the second's at 160.
        const unsigned baseline = margin + line_height * static_cast<unsigned>(l) + pixels;
        argv.insert(argv.end(), {"-annotate", "+" + std::to_string(margin) + "+" + std::to_string(baseline), texts[l]});
    }
    argv.insert(argv.end(), {"-depth", "8", out});
    const ProcessResult r = run_process(argv);
    if (!r.exited_with(0))
        throw std::runtime_error("convert cannot draw the known text: " + r.describe());
    KnownTextPage page;
    page.gray = read_pnm(out);
    if (page.gray.channels != 1 || page.gray.width != width || page.gray.height != height)
        throw std::runtime_error("convert drew the known text at another size or depth");

    // Each line's words are the runs of inked columns, apart by more than
    // a quarter of the letters' height.
    const unsigned gap = pixels / 4;
    for (size_t l = 0; l < lines.size(); ++l) {
        // The band reaches from one and a half letter heights above the baseline to half a height
        // below it, leaving room for descenders. At 40 pixels the first line covers rows 20 to 99
        // and the second 100 to 179, so bands do not overlap.
        const unsigned top = margin + line_height * static_cast<unsigned>(l) - pixels / 2;
        const unsigned bottom = std::min(height, top + line_height);
        std::vector<DrawnWord> found;
        // Starts at the full gap so that the first inked column opens a word.
        unsigned blank = gap;
        for (unsigned x = 0; x < width; ++x) {
            // Starting values are crossed over, so a column without ink keeps y2 at or above y1
            // and is counted as blank.
            unsigned y1 = bottom, y2 = top;
            for (unsigned y = top; y < bottom; ++y)
                if (*page.gray.at(x, y) < 128) {
                    y1 = std::min(y1, y);
                    y2 = y + 1;
                }
            if (y2 <= y1) {
                ++blank;
                continue;
            }
            // Narrower blanks, as between letters, extend the current word. At 40 pixels the gap
            // is 10 columns. The right and bottom edges of a box are exclusive.
            if (blank >= gap || found.empty())
                found.push_back(DrawnWord{"", x, y1, x + 1, y2});
            DrawnWord& w = found.back();
            w.x2 = x + 1;
            w.y1 = std::min(w.y1, y1);
            w.y2 = std::max(w.y2, y2);
            blank = 0;
        }
        // Without equal counts the pairing below would give words the wrong boxes.
        if (found.size() != lines[l].size())
            throw std::runtime_error("the words of line \"" + texts[l] + "\" do not stand apart in the drawing");
        for (size_t k = 0; k < found.size(); ++k) {
            found[k].text = lines[l][k];
            page.words.push_back(found[k]);
        }
    }
    return page;
}

namespace {

// The orientation whose turn undoes `o`'s.
uint16_t inverse_orientation(uint16_t o)
{
    // Only the quarter turns 6 and 8 undo each other; the other orientations, being mirrorings,
    // the half turn or no change, are their own inverses.
    return o == 6 ? 8 : o == 8 ? 6 : o;
}

}  // namespace

// Works backwards from the look wanted: the picture is squashed for unequal resolutions, turned by
// the inverse orientation, and then encoded in the chosen kind. The input must have one 8-bit
// channel, as rows are copied and pixels read at one byte each.
TiffPage known_text_tiff_page(const Raster& displayed, KnownTextKind kind, uint16_t o, float x_dpi, float y_dpi)
{
    // Fewer rows for a coarser vertical resolution, each the displayed row
    // under its centre.
    Raster squashed = displayed;
    if (y_dpi != x_dpi) {
        const uint32_t rows = static_cast<uint32_t>(std::lround(double(displayed.height) * y_dpi / x_dpi));
        squashed = make_raster(displayed.width, rows, 1);
        for (uint32_t y = 0; y < rows; ++y) {
            // The clamp matters when the row count rounds up: 3 rows at 200 by 100 dpi become 2,
            // and the second would otherwise read row 3, past the end.
            const uint32_t from = std::min(displayed.height - 1, static_cast<uint32_t>((y + 0.5) * x_dpi / y_dpi));
            std::memcpy(squashed.at(0, y), displayed.at(0, from), displayed.width);
        }
    }
    const Raster stored = apply_orientation(squashed, inverse_orientation(o));
    if (compare_rasters(apply_orientation(stored, o), squashed).report != "")
        throw std::runtime_error("the stored page does not show the displayed one");

    TiffPage p;
    p.width = stored.width;
    p.height = stored.height;
    p.orientation = o;
    // The resolutions are the stored picture's: a quarter turn exchanges them.
    p.x_resolution = o > 4 ? y_dpi : x_dpi;
    p.y_resolution = o > 4 ? x_dpi : y_dpi;
    p.resolution_unit = RESUNIT_INCH;
    const size_t n = size_t(stored.width) * stored.height;
    Samples s;
    s.width = stored.width;
    s.height = stored.height;
    // Channels that a kind's function leaves unset stay 0, which the alpha, CMYK and Lab kinds
    // rely on.
    auto fill = [&](uint16_t channels, const std::function<void(uint8_t, uint16_t*)>& f) {
        s.channels = channels;
        s.values.assign(n * channels, 0);
        for (size_t k = 0; k < n; ++k)
            f(stored.pixels[k], &s.values[k * channels]);
    };
    switch (kind) {
    case KnownTextKind::g4:
        p.bits = 1;
        p.photometric = PHOTOMETRIC_MINISWHITE;
        p.compression = COMPRESSION_CCITTFAX4;
        fill(1, [](uint8_t v, uint16_t* o) { o[0] = v < 128; });
        break;
    case KnownTextKind::lzw_gray:
    case KnownTextKind::tiled_deflate:
        p.compression = kind == KnownTextKind::lzw_gray ? COMPRESSION_LZW : COMPRESSION_ADOBE_DEFLATE;
        if (kind == KnownTextKind::tiled_deflate)
            p.tile_width = p.tile_length = 128;
        fill(1, [](uint8_t v, uint16_t* o) { o[0] = v; });
        break;
    case KnownTextKind::jpeg_rgb:
        p.samples = 3;
        p.photometric = PHOTOMETRIC_RGB;
        p.compression = COMPRESSION_JPEG;
        // Black becomes 128 in blue while white stays 255, so the text is dark blue on white and
        // the channels differ.
        fill(3, [](uint8_t v, uint16_t* o) { o[0] = v; o[1] = v; o[2] = uint16_t(v / 2 + 128); });
        break;
    case KnownTextKind::palette:
        p.photometric = PHOTOMETRIC_PALETTE;
        p.compression = COMPRESSION_LZW;
        // The index is the inverted gray: a picture read as its indices
        // would show white text on black.
        for (int k = 0; k < 256; ++k) {
            // Multiplying by 257 spreads 8 bits over the colormap's 16: 255 becomes 65535. Ink of
            // gray 0 has index 255, which maps back to 0.
            p.colormap_red.push_back(uint16_t((255 - k) * 257));
            p.colormap_green.push_back(uint16_t((255 - k) * 257));
            p.colormap_blue.push_back(uint16_t((255 - k) * 257));
        }
        fill(1, [](uint8_t v, uint16_t* o) { o[0] = uint16_t(255 - v); });
        break;
    case KnownTextKind::unassociated_alpha:
        // Black everywhere, the paper transparent: unreadable unless
        // composited on white.
        p.samples = 4;
        p.photometric = PHOTOMETRIC_RGB;
        p.extra_samples = {EXTRASAMPLE_UNASSALPHA};
        p.compression = COMPRESSION_ADOBE_DEFLATE;
        fill(4, [](uint8_t v, uint16_t* o) { o[3] = uint16_t(255 - v); });
        break;
    case KnownTextKind::cmyk:
        p.samples = 4;
        p.photometric = PHOTOMETRIC_SEPARATED;
        p.inkset = INKSET_CMYK;
        p.compression = COMPRESSION_LZW;
        // Only the black ink is used: white paper gets 0 and black text 255.
        fill(4, [](uint8_t v, uint16_t* o) { o[3] = uint16_t(255 - v); });
        break;
    case KnownTextKind::lab:
        p.samples = 3;
        p.photometric = PHOTOMETRIC_CIELAB;
        p.compression = COMPRESSION_LZW;
        // Lightness carries the gray, and a and b at 0 are neutral.
        fill(3, [](uint8_t v, uint16_t* o) { o[0] = v; });
        break;
    }
    p.pixels = pack_samples(s, p.bits);
    return p;
}

// The share of the second box that lies inside the first, so the order of the boxes matters. A box
// from 0 to 10 both ways covers 0.5 of one from 5 to 15 across and 0 to 10 down. Boxes that are
// apart or merely touch give 0, as does an empty second box.
double covered_fraction(double ax1, double ay1, double ax2, double ay2, double bx1, double by1, double bx2, double by2)
{
    const double w = std::min(ax2, bx2) - std::max(ax1, bx1), h = std::min(ay2, by2) - std::max(ay1, by1);
    const double area = (bx2 - bx1) * (by2 - by1);
    return w > 0 && h > 0 && area > 0 ? w * h / area : 0.0;
}

TiffPage known_text_lzw_page(const std::vector<std::vector<std::string>>& lines, bool upside_down)
{
    const KnownTextPage page = draw_known_text(lines);
    TiffPage p;
    p.width = page.gray.width;
    p.height = page.gray.height;
    p.compression = COMPRESSION_LZW;
    p.x_resolution = p.y_resolution = 300;
    p.resolution_unit = RESUNIT_INCH;
    p.pixels = page.gray.pixels;
    // Reversing the bytes is a half turn because each pixel is one byte and rows have no padding.
    // The pixels themselves are turned, and no orientation is set to tell a reader so.
    if (upside_down)
        std::reverse(p.pixels.begin(), p.pixels.end());
    return p;
}

}  // namespace vrxtest
