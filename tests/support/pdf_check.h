// Checks on produced PDF files with outside tools (qpdf, poppler's pdfinfo
// and pdfimages, mupdf's mutool, Ghostscript), each run without a shell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "raster.h"

namespace vrxtest {

// qpdf --check: 0 clean, 3 warnings, 2 errors (-1 when qpdf could not run).
// output receives qpdf's report.
int qpdf_check(const std::string& pdf, std::string* output = nullptr);

// Number of pages (qpdf --show-npages), -1 when the file cannot be read.
int pdf_page_count(const std::string& pdf);

struct PdfBox {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double width() const { return x2 - x1; }
    double height() const { return y2 - y1; }
};

// The media box of every page (pdfinfo -box), in page order.
std::vector<PdfBox> pdf_media_boxes(const std::string& pdf);

// One line of pdfimages -list.
struct PdfImage {
    int page = 0;
    std::string type;      // image, mask, smask, stencil
    uint32_t width = 0, height = 0;
    std::string color;     // gray, rgb, cmyk, lab, icc, index, ...
    int components = 0;
    int bpc = 0;
    std::string encoding;  // image (flate or none), jpeg, ccitt, jbig2, jpx
    int object = 0;        // object number of the image XObject
};

std::vector<PdfImage> pdf_images(const std::string& pdf);

// An object as qpdf prints it (qpdf --show-object=N): for a stream, its
// dictionary.
std::string pdf_object_text(const std::string& pdf, int object);

// The stream data of an object as stored (raw) or with its filters undone
// (filtered: qpdf decodes Flate with predictors, not CCITT or DCT).
std::vector<uint8_t> pdf_stream_raw(const std::string& pdf, int object);
std::vector<uint8_t> pdf_stream_decoded(const std::string& pdf, int object);

// Object numbers of each page object, in page order (qpdf --show-pages).
std::vector<int> pdf_page_objects(const std::string& pdf);

enum class RenderColor { rgb, gray, cmyk };

// Renders page (1-based) with mutool draw at a resolution that gives exactly
// width x height pixels for the page's media box, so that an image drawn at
// its pixel size renders pixel for pixel. Throws std::runtime_error when the
// tool fails or the raster comes out at another size.
Raster render_mupdf(const std::string& pdf, int page, uint32_t width, uint32_t height,
                    RenderColor color = RenderColor::rgb);

// What mutool reports (errors and warnings) while it renders every page of
// the PDF; empty when every page renders cleanly.
std::string mupdf_messages(const std::string& pdf);

// The same with Ghostscript (ppmraw, RGB), which renders Lab colour spaces.
Raster render_ghostscript(const std::string& pdf, int page, uint32_t width, uint32_t height);

// The same with poppler's pdftoppm (RGB), which honours a Lab space's /Range.
Raster render_poppler(const std::string& pdf, int page, uint32_t width, uint32_t height);

// Reads a binary PNM/PAM (P5, P6, P7 with MAXVAL 255).
Raster read_pnm(const std::string& path);

// Whole-file helpers.
std::vector<uint8_t> read_file(const std::string& path);
void write_file(const std::string& path, const std::vector<uint8_t>& bytes);
bool file_exists(const std::string& path);

}  // namespace vrxtest
