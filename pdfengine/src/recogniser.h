// Text recognition behind a narrow interface: a recogniser is given a page
// as displayed (8-bit gray, square pixels) and returns the words it reads,
// in reading order, with their boxes in that picture's pixels. The text
// layer is written from these figures alone, so it can be tested with a
// recogniser of fixed words.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <tiffio.h>

// A page to recognise: rows from the top, columns from the left, as the
// page is displayed (orientation applied, alpha composited on white).
struct vrx_gray_page {
    uint32_t width = 0, height = 0;
    uint32_t resolution = 300;  // pixels per inch, the same in both directions
    std::vector<uint8_t> pixels;
    // Every pixel is black (0) or white (255): the page was black and
    // white, and is recognised as such.
    bool bilevel = false;
};

struct vrx_recognised_word {
    std::string text;  // UTF-8
    // The word's box, in pixels of the recognised picture: left and top
    // inclusive, right and bottom exclusive.
    int left = 0, top = 0, right = 0, bottom = 0;
    // The baseline's height at the word (pixels from the top) and the
    // height of its line's tallest letters above it.
    float baseline = 0, ascent = 0;
    bool line_end = false;  // the last word of its line
};

struct vrx_recognised_page {
    // The size of the picture the boxes refer to.
    uint32_t width = 0, height = 0;
    // Degrees clockwise (0, 90, 180 or 270) by which the given picture was
    // turned for its text to stand upright before it was read: the size
    // and the boxes are those of the turned picture.
    int turn = 0;
    std::vector<vrx_recognised_word> words;
};

class vrx_recogniser {
public:
    virtual ~vrx_recogniser() = default;
    // Reads the words of `page`, and may let go of its pixels once it has
    // taken them in (they are then no longer held while it works).
    // `cancelled` is polled while it works; a true answer ends the
    // recognition early. False when recognition failed or was cancelled,
    // with the reason in `error`.
    virtual bool recognise(vrx_gray_page& page, vrx_recognised_page& result,
                           const std::function<bool()>& cancelled, std::string& error) = 0;
};

// Makes a recogniser for `languages` (Tesseract's names joined by '+');
// null with the reason in `error` when it cannot be made.
using vrx_recogniser_factory = std::unique_ptr<vrx_recogniser> (*)(const std::string& languages, std::string& error);

// libtiff's process-wide message handlers, put back when the object goes:
// making a Tesseract recogniser clears them (Leptonica, which it uses,
// silences libtiff while it reads its own data), and the conversion reports
// through them.
class vrx_kept_tiff_handlers {
public:
    vrx_kept_tiff_handlers()
        : error_(TIFFSetErrorHandler(nullptr)), warning_(TIFFSetWarningHandler(nullptr))
    {
        TIFFSetErrorHandler(error_);
        TIFFSetWarningHandler(warning_);
    }
    ~vrx_kept_tiff_handlers()
    {
        TIFFSetErrorHandler(error_);
        TIFFSetWarningHandler(warning_);
    }
    vrx_kept_tiff_handlers(const vrx_kept_tiff_handlers&) = delete;
    vrx_kept_tiff_handlers& operator=(const vrx_kept_tiff_handlers&) = delete;

private:
    TIFFErrorHandler error_, warning_;
};

// Tesseract, with its own threading off (the conversion runs one
// recogniser per worker).
std::unique_ptr<vrx_recogniser> vrx_tesseract_recogniser(const std::string& languages, std::string& error);
// The same, finding first how each page's text stands (Tesseract's
// orientation detection) and reading a page whose text stands on its side
// or its head from the picture turned upright.
std::unique_ptr<vrx_recogniser> vrx_tesseract_upright_recogniser(const std::string& languages, std::string& error);
