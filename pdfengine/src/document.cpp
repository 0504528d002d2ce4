#include "document.h"

#include <cerrno>

#include <vector>

#include <zlib.h>

#include "analysis.h"
#include "format.h"
#include "geometry.h"
#include "image_io.h"
#include "metadata.h"
#include "output.h"
#include "strips.h"
#include "syntax.h"
#include "text_recognition.h"
#include "tiles.h"
#include "tiles_ahead.h"
#include "verify.h"
#include "workers.h"
#include "xobject.h"

namespace {

// One document being written: object numbering and where each object
// begins. Offsets come from the sink's own count of the bytes it wrote.
class writer {
public:
    writer(vrx_state& state, TIFF* output) : state_(state), output_(output), sink_(*vrx_output::of(output)) {}

    uint64_t offset() const { return sink_.written(); }

    // Begins the next object; false (with the conversion failed) when the
    // count of objects the analysis foresaw is exceeded.
    bool begin()
    {
        if (state_.object_count >= state_.xref_offsets.size()) {
            vrx_fail(state_, VRX_PROBLEM_OUTPUT, 0, "Object count estimate exceeded in output PDF %s",
                     TIFFFileName(output_));
            return false;
        }
        state_.xref_offsets[state_.object_count++] = offset();
        vrx_write_pdf_obj_start(state_.object_count, output_);
        return true;
    }
    void end() { vrx_write_pdf_obj_end(output_); }

    // A stream object: dictionary entries from `dict`, data from `data`;
    // `length` receives the data's size as written.
    template <typename Dict, typename Data>
    bool stream(Dict dict, Data data, uint64_t* length = nullptr)
    {
        if (!begin())
            return false;
        vrx_write_pdf_stream_dict_start(output_);
        dict();
        vrx_write_pdf_stream_dict_end(output_);
        vrx_write_pdf_stream_start(output_);
        const uint64_t at = offset();
        data();
        if (length != nullptr)
            *length = offset() - at;
        vrx_write_pdf_stream_end(output_);
        end();
        return true;
    }

    // An object holding a stream's length.
    bool length(uint64_t value)
    {
        if (!begin())
            return false;
        vrx_write_pdf_stream_length(value, output_);
        end();
        return true;
    }

    // True while the conversion is sound and every byte reached the file.
    bool healthy()
    {
        if (state_.error_flag == 0 && sink_.failed())
            vrx_fail(state_, VRX_PROBLEM_OUTPUT, sink_.error_number(), "Error writing to output PDF %s",
                     TIFFFileName(output_));
        return state_.error_flag == 0;
    }

private:
    vrx_state& state_;
    TIFF* output_;
    vrx_output& sink_;
};

// One image XObject (the page's image, or tile `tile` - 1) and its length;
// in the mask pass, the image's soft mask. `colours`: the image's colour
// components.
bool write_image_stream(writer& w, vrx_state& state, TIFF* input, TIFF* output, uint32_t tile, uint16_t colours)
{
    if (!w.begin())
        return false;
    vrx_write_pdf_stream_dict_start(output);
    if (state.mask_pass)
        vrx_write_pdf_soft_mask_dict(tile, state, output, colours);
    else
        vrx_write_pdf_xobject_stream_dict(tile, state, output);
    vrx_write_pdf_stream_dict_end(output);
    vrx_write_pdf_stream_start(output);
    const uint64_t at = w.offset();
    if (tile == 0) {
        vrx_read_tiff_size(state, input);
        if (state.error_flag == 0)
            vrx_readwrite_pdf_image(state, input, output);
    } else {
        vrx_read_tiff_size_tile(state, input, tile - 1);
        if (state.error_flag == 0)
            vrx_readwrite_pdf_image_tile(state, input, output, tile - 1);
    }
    if (state.error_flag != 0)
        return false;
    vrx_write_advance_directory(state, output);
    if (!w.healthy())
        return false;
    const uint64_t data = w.offset() - at;
    vrx_write_pdf_stream_end(output);
    w.end();
    return w.length(data);
}

// The image and, when the page has one, its soft mask: the image's data
// read a second time, only its alpha kept.
bool write_image(writer& w, vrx_state& state, TIFF* input, TIFF* output, uint32_t tile)
{
    const uint16_t colours = state.output_samples;
    if (!write_image_stream(w, state, input, output, tile, colours))
        return false;
    if (!state.soft_mask)
        return true;
    state.mask_pass = true;
    state.output_samples = 1;
    const bool written = write_image_stream(w, state, input, output, tile, colours);
    state.mask_pass = false;
    state.output_samples = colours;
    return written;
}

// Asks the caller's progress callback whether to go on with page `page`.
bool may_continue(vrx_state& state, uint32_t page)
{
    const vrx_options& o = state.options;
    if (o.on_page == nullptr || o.on_page(o.context, page + 1u, state.page_count) == 0)
        return true;
    state.stopped = true;
    state.error_flag = 1;
    return false;
}

// The page's text layer (empty without one, or when it has no words);
// false when the caller stopped the conversion while the page was read.
bool recognised_text(vrx_state& state, std::string& text)
{
    state.page_font_object = 0;
    state.page_text_turn = 0;
    vrx_text_recognition* recognition = state.text_recognition;
    if (recognition == nullptr)
        return true;
    const vrx_options& o = state.options;
    const unsigned page = state.current_page + 1u;
    vrx_recognised_page words;
    std::string failure;
    const auto outcome = recognition->take(state.current_page, words, failure, [&] {
        return o.on_recognise == nullptr || o.on_recognise(o.context, page, state.page_count) == 0;
    });
    if (outcome == vrx_text_recognition::outcome::stopped) {
        state.stopped = true;
        state.error_flag = 1;
        return false;
    }
    if (outcome == vrx_text_recognition::outcome::failed) {
        vrx_warning("The text of %s cannot be recognised (%s); the page is written without text",
                    vrx_page_name(state), failure.c_str());
        return true;
    }
    if (words.turn != 0) {
        state.page_text_turn = words.turn;
        vrx_warning("%s: turned %d degrees clockwise for its text to read upright", vrx_page_name(state), words.turn);
        if (o.on_turned != nullptr)
            o.on_turned(o.context, state.page_list[state.current_page].directory, words.turn);
    }
    // On a given page size the words are laid over the image where it was
    // placed.
    if (state.page_fitted) {
        text = vrx_text_layer_content(words, state.natural_width, state.natural_length, recognition->codes);
        if (!text.empty()) {
            const float* m = state.fit_matrix;
            text = vrx_text().s("q ").r(m[0]).s(" 0 0 ").r(m[3]).s(" ").r(m[4]).s(" ").r(m[5]).s(" cm\r").str() + text +
                   "Q\r";
        }
    } else {
        text = vrx_text_layer_content(words, state.media_box.x2, state.media_box.y2, recognition->codes);
    }
    if (!text.empty()) {
        state.page_font_object = recognition->font_object;
        recognition->font_used = true;
    }
    return true;
}

// The font of the text layer, after the last page, when a page uses it.
bool write_text_font(writer& w, vrx_state& state, TIFF* output)
{
    vrx_text_recognition* recognition = state.text_recognition;
    if (recognition == nullptr || !recognition->font_used)
        return true;
    if (state.object_count + 1 != recognition->font_object) {
        vrx_error(state, "Object numbering of the text layer's font failed in output PDF %s", TIFFFileName(output));
        return false;
    }
    for (const std::string& object : vrx_text_font_objects(recognition->font_object, recognition->codes)) {
        if (!w.begin())
            return false;
        vrx_put(output, object);
        w.end();
    }
    return w.healthy();
}

bool write_page(writer& w, vrx_state& state, TIFF* input, TIFF* output)
{
    vrx_read_tiff_data(state, input);
    if (!w.healthy() || (!state.pages_checked && !vrx_verify_page(state, input, false)))
        return false;
    std::string text;
    if (!recognised_text(state, text))
        return false;

    if (!w.begin())
        return false;
    const uint32_t page_object = state.object_count;
    vrx_write_pdf_page(page_object, state, output);
    w.end();

    uint64_t content = 0;
    if (!w.stream([&] { vrx_write_pdf_stream_dict(0, page_object + 2, output); },
                  [&] {
                      vrx_write_pdf_page_content_stream(state, output);
                      if (!text.empty())
                          vrx_put(output, text);
                  },
                  &content) ||
        !w.length(content))
        return false;

    if (state.transfer_count != 0) {
        if (!w.begin())
            return false;
        vrx_write_pdf_transfer(state, output);
        w.end();
        for (uint16_t k = 0; k < state.transfer_count; ++k)
            if (!w.stream([&] { vrx_write_pdf_transfer_dict(state, output, k); },
                          [&] { vrx_write_pdf_transfer_stream(state, output, k); }))
                return false;
    }
    if (state.color_space & COLOR_INDEXED) {
        state.palette_object = state.object_count + 1;
        if (!w.stream([&] { vrx_write_pdf_stream_dict(state.palette_size, 0, output); },
                      [&] { vrx_write_pdf_xobject_palettecs_stream(state, output); }))
            return false;
    }
    if (state.color_space & COLOR_ICC) {
        state.icc_object = state.object_count + 1;
        if (!w.stream([&] { vrx_write_pdf_xobject_icccs_dict(state, output); },
                      [&] { vrx_write_pdf_xobject_icccs_stream(state, output); }))
            return false;
    }

    const vrx_tile_set& set = state.tile_sets[state.current_page];
    if (set.tile_count == 0)
        return write_image(w, state, input, output, 0);
    if (vrx_tiles_ahead(state, input))
        return vrx_write_tiles_ahead(state, input,
                                     [&](uint32_t t) { return write_image(w, state, input, output, t + 1); });
    for (uint32_t t = 0; t < set.tile_count; ++t)
        if (!write_image(w, state, input, output, t + 1))
            return false;
    return true;
}

// A profile stream, compressed.
bool write_profile(writer& w, TIFF* output, const unsigned char* profile, size_t size, unsigned components)
{
    uLongf packed_size = compressBound(static_cast<uLong>(size));
    std::vector<uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, profile, static_cast<uLong>(size), 9) != Z_OK)
        return false;
    return w.stream(
        [&] {
            vrx_put(output, vrx_text().s("/N ").u(components).s(" \r/Filter /FlateDecode \r").str());
            vrx_write_pdf_stream_dict(packed_size, 0, output);
        },
        [&] { vrx_put(output, packed.data(), packed_size); });
}

// The archival PDF's output intent in the family the pages chose (sRGB when
// no page is in a device colour space), its profile, and the other
// family's profile (written whether or not a page uses it, so that the
// objects after it have numbers known before the pages are written).
bool write_output_intent(writer& w, vrx_state& state, TIFF* output)
{
    const vrx_options& o = state.options;
    const bool cmyk = state.intent_family == COLOR_CMYK;
    if (!w.begin())
        return false;
    vrx_text t;
    t.s("<< /Type /OutputIntent \r/S /GTS_PDFA1 \r");
    t.s(cmyk ? "/OutputConditionIdentifier (Custom) \r/Info (CMYK printing) \r"
             : "/OutputConditionIdentifier (sRGB IEC61966-2.1) \r/Info (sRGB IEC61966-2.1) \r");
    t.s("/DestOutputProfile ").u(state.output_intent_object + 1u).s(" 0 R \r>>\r");
    vrx_put(output, t.str());
    w.end();
    const bool written = cmyk ? write_profile(w, output, o.cmyk_profile, o.cmyk_profile_size, 4)
                              : write_profile(w, output, o.srgb_profile, o.srgb_profile_size, 3);
    if (!written)
        return false;
    return (cmyk ? write_profile(w, output, o.srgb_profile, o.srgb_profile_size, 3)
                 : write_profile(w, output, o.cmyk_profile, o.cmyk_profile_size, 4)) &&
           w.healthy();
}

}  // namespace

uint64_t vrx_write_pdf(vrx_state& state, TIFF* input, TIFF* output)
{
    return vrx_write_pdf(state, input, output, nullptr);
}

uint64_t vrx_write_pdf(vrx_state& state, TIFF* input, TIFF* output, vrx_recogniser_factory factory)
{
    vrx_read_tiff_init(state, input);
    if (state.error_flag != 0)
        return 0;
    if (state.page_count == 0) {
        vrx_report_no_pages(state, input);
        return 0;
    }
    // The XMP metadata stream follows the last page; an archival PDF's
    // output intent and its two profiles follow that, then the text
    // layer's font when a page uses it.
    state.metadata_object = state.object_count + 1;
    uint32_t objects = state.metadata_object;
    if (state.options.pdfa != 0) {
        const vrx_options& o = state.options;
        if (o.srgb_profile == nullptr || o.srgb_profile_size == 0 || o.cmyk_profile == nullptr ||
            o.cmyk_profile_size == 0) {
            vrx_fail(state, VRX_PROBLEM_OUTPUT, 0, "An archival PDF needs an sRGB and a CMYK colour profile");
            return 0;
        }
        state.output_intent_object = state.metadata_object + 1;
        objects += 3;
        // Metadata streams and output intents came with PDF 1.4.
        if (state.pdf_minor_version < 4)
            state.pdf_minor_version = 4;
    }
    std::unique_ptr<vrx_text_recognition> recognition;
    const char* languages = state.options.ocr_languages;
    if (factory != nullptr && languages != nullptr && *languages != '\0') {
        recognition.reset(new vrx_text_recognition(state, languages, factory, state.workers));
        std::string error;
        if (!recognition->start(error)) {
            vrx_error(state, "Text recognition in %s cannot start: %s", languages, error.c_str());
            return 0;
        }
        recognition->font_object = objects + 1;
        objects += vrx_text_font_object_count;
    }
    // Stopped before the state's other parts go.
    struct detach {
        vrx_state& state;
        ~detach() { state.text_recognition = nullptr; }
    } detached{state};
    state.text_recognition = recognition.get();
    try {
        state.xref_offsets.assign(objects, 0);
    } catch (const std::bad_alloc&) {
        vrx_fail(state, VRX_PROBLEM_MEMORY, 0, "Can't allocate %llu bytes of memory for vrx_write_pdf",
                  static_cast<unsigned long long>(objects) * sizeof(uint64_t));
        return 0;
    }
    state.object_count = 0;
    state.catalog_object = 1;
    state.info_object = 2;
    state.pages_object = 3;

    writer w(state, output);
    vrx_write_pdf_header(state, output);
    w.begin();
    vrx_write_pdf_catalog(state, output);
    w.end();
    w.begin();
    vrx_write_pdf_info(state, input, output);
    w.end();
    w.begin();
    vrx_write_pdf_pages(state, output);
    w.end();
    if (!w.healthy())
        return 0;

    for (uint32_t page = 0; page < state.page_count; ++page) {
        state.current_page = page;
        if (!may_continue(state, page) || !write_page(w, state, input, output))
            return 0;
    }

    const std::string xmp = vrx_xmp_packet(state);
    if (!w.stream(
            [&] {
                vrx_put(output, "/Type /Metadata \r/Subtype /XML \r");
                vrx_write_pdf_stream_dict(xmp.size(), 0, output);
            },
            [&] { vrx_put(output, xmp); }) ||
        !w.healthy())
        return 0;
    if (state.options.pdfa != 0 && !write_output_intent(w, state, output))
        return 0;
    if (!write_text_font(w, state, output))
        return 0;

    // Offsets must fit the cross-reference table's ten digits.
    state.xref_offset = w.offset();
    if (state.xref_offset > 9999999999ull) {
        vrx_fail(state, VRX_PROBLEM_OUTPUT, EFBIG, "Output PDF %s is too large for a cross-reference table",
                 TIFFFileName(output));
        return 0;
    }
    vrx_write_pdf_xreftable(state, output);
    vrx_write_pdf_trailer(state, output);
    vrx_output::of(output)->mute();
    if (!w.healthy())
        return 0;
    return w.offset();
}
