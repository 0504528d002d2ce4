// The conversion state record: everything one conversion knows, created at
// its start and released at its end, with its companion records and the
// value sets the engine compares its fields with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <tiffio.h>

#include "pdfengine.h"

class vrx_workers;
class vrx_verifier;
class vrx_input_handles;
class vrx_text_recognition;
struct vrx_prepared_tile;

// Colour-space flags.
enum : uint32_t {
    COLOR_BILEVEL = 0x0001,
    COLOR_GRAY = 0x0002,
    COLOR_RGB = 0x0004,
    COLOR_CMYK = 0x0008,
    COLOR_LAB = 0x0010,
    COLOR_CALIBRATED_GRAY = 0x0020,
    COLOR_CALIBRATED_RGB = 0x0040,
    COLOR_ICC = 0x0080,
    COLOR_INDEXED = 0x1000,
};

// PDF filters.
enum : uint32_t {
    FILTER_CCITT_G4 = 1,
    FILTER_DCT = 2,
    FILTER_FLATE = 4,
};

// How a page's image data is produced.
enum : uint32_t {
    DATA_PASS_THROUGH = 1,
    DATA_REENCODE = 2,
};

// Sample conversions.
enum : uint32_t {
    SAMPLES_UNASSOC_ALPHA = 0x0002,
    SAMPLES_ASSOC_ALPHA = 0x0004,
    // The last sample of each pixel is an extra sample of no stated
    // meaning: it is dropped.
    SAMPLES_DROP_EXTRA = 0x0010,
    SAMPLES_YCBCR_DECODE = 0x0008,
    SAMPLES_LAB_UNSIGN = 0x0040,
    SAMPLES_PLANES_INTERLEAVE = 0x0100,
    // Samples of 9 to 16 bits become 16-bit samples, high byte first;
    // narrower ones are scaled to the full 16-bit range.
    SAMPLES_SIXTEEN_BITS = 0x0200,
    // Of 16-bit samples with alpha, only the alpha is kept (the data of the
    // page's soft mask); without it the alpha is dropped.
    SAMPLES_ALPHA_ONLY = 0x0400,
};

struct vrx_box {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    float matrix[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
};

struct vrx_page_entry {
    uint32_t directory = 0;
    uint32_t page_number = 0;
    uint32_t tile_count = 0;
    uint32_t extra_objects = 0;
    // Each image of the page has a soft mask, an image of its alpha.
    bool soft_mask = false;
};

struct vrx_tile_set {
    uint32_t tile_count = 0;
    uint32_t tile_width = 0, tile_length = 0;
    uint32_t tiles_across = 0, tiles_down = 0;
    uint32_t edge_width = 0, edge_length = 0;
    std::vector<vrx_box> tiles;
};

// The document's properties as UTF-8, empty when unknown; the dates as PDF
// and XMP texts of the same moment.
struct vrx_info {
    std::string title, author, subject, keywords, creator, producer;
    std::string date_pdf, date_xmp;
};

struct vrx_state {
    int32_t error_flag = 0;
    // The caller's additions (progress, page origins, threads); all empty
    // for a plain conversion.
    vrx_options options{};
    // Set when the caller's progress callback asked to stop.
    bool stopped = false;
    // How messages name the directory being analysed or written:
    // "<file>, page <n>" (see vrx_name_directory).
    std::string page_name;
    // The directory page_name names (-1 before any): the directory an error
    // about a page is reported for.
    long named_directory = -1;
    // While set, libtiff's errors about the input are kept in
    // input_error_text (the first one) instead of being reported.
    bool capture_input_errors = false;
    std::string input_error_text;
    // Set on the workers' own handles of the input: messages the main
    // handle reports anyway are not reported twice.
    bool input_messages_silent = false;
    std::vector<vrx_page_entry> page_list;
    std::vector<vrx_tile_set> tile_sets;
    uint32_t page_count = 0;
    // Where each directory of the input starts, found while the page list
    // is made: other handles of the input read a directory straight from
    // there instead of walking the chain of directories from the first.
    std::vector<uint64_t> directory_offsets;

    // The page being analysed and written.
    uint16_t input_compression = 0;
    uint16_t input_photometric = 0;
    uint16_t input_fill_order = 0;
    // Bits per sample as written: 16 for every depth of 9 to 16 bits.
    uint16_t bits_per_sample = 0;
    // Bits per sample as the decoder hands them out (packed rows).
    uint16_t decoded_bits = 0;
    // The page's alpha goes into a soft mask of each image; while that mask
    // is written, `mask_pass` is set (and `output_samples` is 1).
    bool soft_mask = false;
    bool mask_pass = false;
    uint16_t samples_per_pixel = 0;
    uint16_t planar_config = 0;
    uint32_t image_width = 0, image_length = 0;
    float x_resolution = 0, y_resolution = 0;
    uint16_t page_orientation = 0;
    uint16_t resolution_unit = 0;
    // Bytes of image data of the current page or tile; 64 bits so that
    // sizes computed from the file are checked rather than wrapped.
    uint64_t data_size = 0;
    // Predictor of Deflate data passed through (1 when none).
    uint16_t input_predictor = 1;
    // Colour channels the page's data holds after its sample conversions
    // (the alpha sample folded away), as the image dictionary describes them.
    uint16_t output_samples = 0;

    float default_x_resolution = 300.0f, default_y_resolution = 300.0f;
    float page_width = 0, page_length = 0;
    float image_width_points = 0, image_length_points = 0;
    vrx_box media_box;
    // With a given page size: the image's natural page size (as oriented),
    // and the placement on the given page, a "cm" matrix a 0 0 d e f.
    bool page_fitted = false;
    float natural_width = 0, natural_length = 0;
    float fit_matrix[6] = {1, 0, 0, 1, 0, 0};
    vrx_box image_box;
    uint16_t pdf_major_version = 1, pdf_minor_version = 1;

    uint32_t catalog_object = 0, pages_object = 0, info_object = 0;
    uint32_t palette_object = 0;
    uint64_t xref_offset = 0;
    std::vector<char> file_id;    // 32 hexadecimal digits and a terminator
    // The document's properties, gathered when the information dictionary
    // is written; the XMP metadata stream repeats them.
    vrx_info info;
    uint32_t metadata_object = 0;
    // An archival PDF: its OutputIntent dictionary, followed by the
    // intent's profile and the other device family's profile; the family
    // of the intent (COLOR_RGB or COLOR_CMYK, 0 until a page chose it).
    uint32_t output_intent_object = 0;
    uint32_t intent_family = 0;

    uint32_t color_space = 0;
    uint16_t invert = 0;
    uint16_t palette_size = 0;
    std::vector<uint8_t> palette;
    int32_t lab_a_min = 0, lab_a_max = 0, lab_b_min = 0, lab_b_max = 0;
    uint32_t default_compression = 0;
    uint32_t page_filter = 0;
    uint32_t transcode = 0;
    uint32_t sample_ops = 0;
    std::vector<uint64_t> xref_offsets;  // entry k: offset of object k+1
    uint32_t object_count = 3;
    uint32_t current_page = 0;

    float white_x = 0, white_y = 0;
    float primaries[6] = {0, 0, 0, 0, 0, 0};
    const uint16_t* transfer_tables[3] = {nullptr, nullptr, nullptr};
    uint16_t transfer_count = 0;
    uint32_t icc_object = 0;
    uint32_t icc_size = 0;
    const uint8_t* icc_profile = nullptr;

    // The current JPEG page's strips joined into one stream, made when the
    // page is analysed and written with its image.
    std::vector<uint8_t> joined_jpeg;

    // The worker threads of this conversion (null: everything on the
    // calling thread).
    vrx_workers* workers = nullptr;
    // Verification of the pages ahead on those workers (null: each page's
    // data is verified when the page is written).
    vrx_verifier* verifier = nullptr;
    // The workers' own handles of the input (null without workers).
    vrx_input_handles* input_handles = nullptr;
    // While the workers prepare a page's re-encoded tiles: the tile being
    // written, with its stream when a worker made it (else the writer
    // encodes the tile itself).
    const vrx_prepared_tile* prepared_tile = nullptr;
    // The input file, for the workers' own handles.
    std::string input_path;
    // Text recognition of the pages (null: no text layer), and the object
    // number of the font the current page's text uses (0: none).
    vrx_text_recognition* text_recognition = nullptr;
    uint32_t page_font_object = 0;
    // Degrees clockwise the current page's text was turned by to read
    // upright, added to its /Rotate.
    int page_text_turn = 0;
    // Directories of the input that make no page of the PDF, by index
    // (empty: none is left out).
    std::vector<bool> left_out;
    // Every page was checked, its data verified, before the conversion
    // began: the writer does not verify it again.
    bool pages_checked = false;
};

// Runs `read` (a libtiff call on an input handle whose error handler is
// vrx_input_error with `messages` as its data) with libtiff's errors kept
// instead of reported: the first one in messages.input_error_text, emptied
// first. The one place that turns the capture on and off.
template <typename Read>
auto vrx_read_capturing_errors(vrx_state& messages, Read read) -> decltype(read())
{
    struct capture {
        vrx_state& s;
        explicit capture(vrx_state& m) : s(m)
        {
            s.input_error_text.clear();
            s.capture_input_errors = true;
        }
        ~capture() { s.capture_input_errors = false; }
        capture(const capture&) = delete;
        capture& operator=(const capture&) = delete;
    } on(messages);
    return read();
}

// Creates a record with its defaults, or returns null (with a message) when
// memory is exhausted.
vrx_state* vrx_init();
// Releases the record and everything it owns; does nothing given null.
void vrx_free(vrx_state* state);

// Names directory `directory` of the input for messages, in page_name: the
// caller's origin of it when the caller can say, otherwise the input file
// and the directory's 1-based number.
void vrx_name_directory(vrx_state& state, TIFF* input, uint32_t directory);
inline const char* vrx_page_name(const vrx_state& state) { return state.page_name.c_str(); }

// Reports an error with module "voralix" and marks the conversion failed.
// The caller's on_problem hears of it as a problem of the page last named
// (VRX_PROBLEM_PAGE), or of the input when no page was named yet.
void vrx_error(vrx_state& state, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
// As vrx_error, for a problem of the given kind (a vrx_problem_kind) with
// the system's errno when there is one. Kind 0 reports the message and
// marks the conversion failed without telling on_problem (a summary of a
// problem already told).
void vrx_fail(vrx_state& state, int kind, int error_number, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 4, 5)))
#endif
    ;
// Refuses the page last named as of a kind the conversion does not take
// (VRX_PROBLEM_UNSUPPORTED): reports "No support for <subject><page><joint>
// <reason>", e.g. subject "gray image ", joint " with ", reason "3 samples
// per pixel", and hands the reason to on_problem on its own.
void vrx_unsupported(vrx_state& state, const char* subject, const char* joint, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 4, 5)))
#endif
    ;
// As vrx_fail for a problem of `kind` about the page last named, with the
// plain words `reason` (see vrx_problem) and libtiff's own words about the
// page's data (empty when none) handed to on_problem beside the message.
void vrx_fail_because(vrx_state& state, int kind, const std::string& reason, const std::string& library_text,
                      const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 5, 6)))
#endif
    ;
// Reports a warning with module "voralix"; the conversion goes on.
void vrx_warning(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
