// Public interface of the PDF conversion engine.
#pragma once

#include <cstddef>

// Converts the (multi-page) TIFF file at tiff_path into a new PDF file at
// pdf_path. Returns 0 when the PDF was written completely, 1 otherwise; on
// failure no partial PDF is left at pdf_path and an earlier file there is kept.
// Messages go to libtiff's error and warning handlers with module "voralix".
int _tiff_pdf(const char* pdf_path, const char* tiff_path);

// What a caller may add to a conversion. Every member is optional; a
// zero-initialised record converts exactly as _tiff_pdf does.
struct vrx_options {
    // Called before each page is written, with its 1-based number in the PDF
    // and the page count. A nonzero result stops the conversion: nothing is
    // left at pdf_path, an earlier file there is kept, and the result is 2.
    int (*on_page)(void* context, unsigned page, unsigned pages);
    // Names where a directory of the input (0-based, in file order) came
    // from, for messages. Returns 0 when it cannot say; the engine then
    // names the input file and the directory number + 1. Every message of
    // the engine about a page (refusals, warnings) names it as one unit,
    // "<file>, page <page>", where a message would name a file, e.g.
    // "No support for scan.tif, page 2 with 16 bits per sample" or
    // "scan.tif, page 2: the stored image data is too short for ...".
    // The file text must stay valid until the call returns.
    int (*page_origin)(void* context, unsigned directory, const char** file, unsigned* page);
    // Passed to both callbacks.
    void* context;
    // Worker threads for decoding, verifying and compressing; 0 is the number
    // of cores this process may run on, 1 a single thread. The PDF's bytes
    // and the messages do not depend on it.
    unsigned threads;
    // Languages of a text layer recognised from every page (Tesseract's
    // names joined by '+', e.g. "eng+deu"); null or empty: no text layer.
    // A language that cannot be loaded fails the conversion before
    // anything is written (see pdfengine_ocr.h for the installed ones). A
    // page the recogniser cannot read is written without text, with a
    // warning naming it.
    const char* ocr_languages;
    // With a text layer: called on the calling thread when the writer
    // comes to page `page` (1-based) and about every tenth of a second
    // while it waits for the page's text. A nonzero result stops the
    // conversion as on_page does, cancelling the recognition in progress.
    int (*on_recognise)(void* context, unsigned page, unsigned pages);
};

// As _tiff_pdf, with the caller's additions; 2 when on_page stopped it.
int _tiff_pdf_with(const char* pdf_path, const char* tiff_path, const vrx_options* options);

// Checks every page of the TIFF file as a conversion would (the page
// analysis, and every strip or tile decoded: data that would pass through
// as the conversion verifies it, data that would be re-encoded as the
// conversion decodes it) without encoding or writing anything (no file is
// created). 0 when every page can be
// converted, 1 otherwise, the reasons reported as the conversion reports
// them; 2 when on_page (called before each page is checked) stopped it.
int vrx_check_tiff(const char* tiff_path, const vrx_options* options);
