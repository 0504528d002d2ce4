// Public interface of the PDF conversion engine.
#pragma once

#include <cstddef>

// Converts the (multi-page) TIFF file at tiff_path into a new PDF file at
// pdf_path. Returns 0 when the PDF was written completely, 1 otherwise; on
// failure no partial PDF is left at pdf_path and an earlier file there is kept.
// An input none of whose directories is a page gives no PDF: a document
// without pages is no document a reader can show.
// Messages go to libtiff's error and warning handlers with module "voralix".
int _tiff_pdf(const char* pdf_path, const char* tiff_path);

// Kinds of problem a conversion or check reports through on_problem: whose
// fault it is, so that a caller can tell an input it may leave out from an
// output it cannot write.
enum vrx_problem_kind {
    // The input file cannot be opened, or its list of directories read.
    VRX_PROBLEM_INPUT = 1,
    // One page of the input cannot be converted for a reason of none of
    // the kinds below; `directory` names it.
    VRX_PROBLEM_PAGE = 2,
    // The PDF cannot be written (disk full, write error, folder gone):
    // `error_number` is the system's reason, 0 when none is known.
    VRX_PROBLEM_OUTPUT = 3,
    // No directory of the input is a page: every one is marked as a
    // reduced-resolution copy or a mask. No PDF is written.
    VRX_PROBLEM_NO_PAGES = 4,
    // Memory ran out (a buffer, an encoder); `directory` names the page
    // when it is about one.
    VRX_PROBLEM_MEMORY = 5,
    // The stored image data of a page cannot be decoded, or the fields
    // that describe it contradict it; `directory` names the page.
    VRX_PROBLEM_DAMAGED = 6,
    // A page is of a kind the conversion does not take (its bits per
    // sample, photometric interpretation, compression, layout...);
    // `directory` names it and `reason` says what it is.
    VRX_PROBLEM_UNSUPPORTED = 7,
    // The directory of a page cannot be read; `directory` names it.
    VRX_PROBLEM_DIRECTORY = 8,
};

struct vrx_problem {
    int kind;             // a vrx_problem_kind
    long directory;       // 0-based directory of the input, -1 when none
    int error_number;     // the system's errno for output problems, else 0
    const char* detail;   // the engine's message about it, valid during the call
    // What is wrong, in a few plain words that do not name the page ("16
    // bits per sample", "its JPEG process cannot be shown in PDF"); empty
    // when the kind says it all. Valid during the call.
    const char* reason;
    // libtiff's own words about the page's data when they are the cause (a
    // decoder's message), else empty. Valid during the call.
    const char* library_text;
};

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
    // Called for each error as it is reported, with its kind; an error is
    // still reported through libtiff's handler as well. May be called from
    // the engine's worker threads, never for two errors at once.
    void (*on_problem)(void* context, const struct vrx_problem* problem);
    // Document properties as UTF-8 text; null or empty: what the TIFF tags
    // give (Software for the creator, Artist or else Copyright for the
    // author, DocumentName for the title, ImageDescription for the subject).
    const char* title;
    const char* author;
    const char* subject;
    const char* keywords;
    const char* creator;
    // The document's creation and modification date, in seconds since 1970
    // (UTC). date_use 0: the first page's TIFF DateTime, else the current
    // local time; 1: `date` where the TIFF gives no DateTime; 2: `date`
    // whatever the TIFF gives.
    int date_use;
    long long date;
    // Degrees clockwise (0, 90, 180 or 270) by which the page made from a
    // directory of the input (0-based) is turned when shown, written as the
    // page's /Rotate; the stored image data is unchanged. Null, or a value
    // that is no multiple of 90, leaves the page unturned.
    int (*page_rotation)(void* context, unsigned directory);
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
    // With a text layer, nonzero: how each page's text stands is found
    // first (Tesseract's orientation detection, data "osd", which must be
    // installed as a language must). A page whose text reads upright only
    // after a clockwise turn of 90, 180 or 270 degrees is read so turned,
    // its text laid over its image data as stored (which is unchanged),
    // and the turn added to the page's /Rotate (to page_rotation's, modulo
    // 360), with a warning naming the page and the turn.
    int ocr_rotate;
    // With ocr_rotate: called on the calling thread for each page so
    // turned, with its directory (0-based) and the turn in degrees.
    void (*on_turned)(void* context, unsigned directory, int degrees);
    // Nonzero: an archival PDF (PDF/A-2b). It then has an output intent
    // with one of the two profiles below, chosen by the first page in a
    // device colour space (RGB or CMYK; sRGB when there is none); pages
    // of the other family get an ICC-based colour space with the other
    // profile. TIFF transfer functions are left out, with a warning.
    // Both profiles must be given: an sRGB one and a CMYK output profile.
    int pdfa;
    const unsigned char* srgb_profile;
    size_t srgb_profile_size;
    const unsigned char* cmyk_profile;
    size_t cmyk_profile_size;
    // The page size in points; 0 x 0: each page as large as its image at
    // its resolution. The paper is turned to landscape for an image wider
    // than tall (and to portrait for one taller than wide), and the image is
    // placed as page_fit says (VRX_FIT_*).
    double page_width;
    double page_height;
    int page_fit;
    // The resolution in pixels per inch of pages that give none (0: 300);
    // with dpi_override nonzero, of every page.
    double dpi;
    int dpi_override;
    // Nonzero: every page is checked first, as vrx_check_tiff checks it,
    // and a page the check refuses is left out instead of failing the
    // conversion (its reasons reported as the check reports them); the PDF
    // holds the other pages, whose data the check verified is not decoded
    // again to verify it. With no page left no PDF is written and the
    // result is 1.
    int leave_out_refused;
    // With leave_out_refused: called before the page made from directory
    // `directory` (0-based) is checked; a nonzero result stops as on_page
    // does.
    int (*on_check)(void* context, unsigned directory);
    // With leave_out_refused, once every page is checked and before
    // anything is written: on_refused is called for each directory the
    // check refused, in page order, and then leave_out for each other
    // directory; a nonzero result of leave_out leaves that one out as well
    // (say, the other pages of the file a refused page came from).
    void (*on_refused)(void* context, unsigned directory);
    int (*leave_out)(void* context, unsigned directory);
};

// How a page's image fits a given page size.
enum {
    VRX_FIT_INTO = 0,    // as large as fits, aspect kept, centred
    VRX_FIT_FILL = 1,    // covers the page, aspect kept, centred; the rest is cut off
    VRX_FIT_EXACT = 2,   // stretched to the page
    VRX_FIT_SHRINK = 3,  // as VRX_FIT_INTO, but never larger than its natural size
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

// The threads a conversion with threads = 0 runs: the cores this process may
// run on (its CPU set), no more than its control group's CPU quota allows
// (a container's CPU limit, cgroup v1 or v2); at least 1.
unsigned vrx_available_cores(void);
