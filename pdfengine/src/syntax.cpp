/*
 * Turns the conversion's state into PDF bytes: the pieces are assembled as text and handed to the
 * output through vrx_put, and the counts it returns are passed back. The catalog, page tree and
 * trailer hold no numbering of their own; they write object numbers already settled in the state,
 * where 0 marks an absent optional object. The cross-reference table needs every object's offset
 * recorded first. The trailer goes last, since it digests what the output has received and points
 * back at the table.
 */
#include "syntax.h"

#include <cstring>
#include <ctime>

#include "format.h"
#include "metadata.h"
#include "numbering.h"
#include "output.h"

uint64_t vrx_write_pdf_header(vrx_state& state, TIFF* output)
{
    vrx_text t;
    t.s("%PDF-").u(state.pdf_major_version).s(".").u(state.pdf_minor_version);
    // An archival PDF's header line holds the version alone.
    if (state.options.pdfa == 0)
        t.s(" ");
    uint64_t n = vrx_put(output, t.str());
    // The length is given outright: CR, the percent sign, four bytes above 127 and CR LF make 8. A
    // comment of such bytes tells transfer tools that the file is binary.
    return n + vrx_put(output, std::string_view("\r%\342\343\317\323\r\n", 8));
}

uint64_t vrx_write_pdf_obj_start(uint32_t number, TIFF* output)
{
    return vrx_put(output, vrx_text().u(number).s(" 0 obj\r").str());
}

uint64_t vrx_write_pdf_obj_end(TIFF* output)
{
    return vrx_put(output, "endobj\r");
}

uint64_t vrx_write_pdf_string(std::string_view text, TIFF* output)
{
    std::string out = "(";
    for (unsigned char c : text) {
        // Always three octal digits, so that a digit following in the text cannot be read as part
        // of the escape: byte 233 becomes \351 (233 >> 6 = 3, 29 & 7 = 5, 233 & 7 = 1).
        if (c < 32 || c >= 127) {
            char esc[5] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                           static_cast<char>('0' + (c & 7)), 0};
            out.append(esc, 4);
        } else if (c == '(' || c == ')' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    out.push_back(')');
    return vrx_put(output, out);
}

uint64_t vrx_write_pdf_stream_start(TIFF* output) { return vrx_put(output, "stream\r\n"); }
uint64_t vrx_write_pdf_stream_end(TIFF* output) { return vrx_put(output, "\rendstream\r"); }

uint64_t vrx_write_pdf_stream_length(uint64_t length, TIFF* output)
{
    return vrx_put(output, vrx_text().u(length).s("\r").str());
}

uint64_t vrx_write_pdf_stream_dict(uint64_t length, uint32_t number, TIFF* output)
{
    vrx_text t;
    t.s("/Length ");
    // A length of 0 means not known yet: the dictionary then refers to object `number`, which can
    // be written after the stream, once its data has been counted.
    if (length != 0)
        t.u(length).s("\r");
    else
        t.u(number).s(" 0 R \r");
    return vrx_put(output, t.str());
}

uint64_t vrx_write_pdf_stream_dict_start(TIFF* output) { return vrx_put(output, "<< \r"); }
uint64_t vrx_write_pdf_stream_dict_end(TIFF* output) { return vrx_put(output, " >>\r"); }

uint64_t vrx_write_pdf_catalog(vrx_state& state, TIFF* output)
{
    vrx_text t;
    t.s("<< \r/Type /Catalog \r/Pages ").u(state.pages_object).s(" 0 R \r");
    if (state.metadata_object != 0)
        t.s("/Metadata ").u(state.metadata_object).s(" 0 R \r");
    if (state.output_intent_object != 0)
        t.s("/OutputIntents [").u(state.output_intent_object).s(" 0 R] \r");
    return vrx_put(output, t.s(">>\r").str());
}

uint64_t vrx_write_pdf_info(vrx_state& state, TIFF* input, TIFF* output)
{
    vrx_collect_info(state, input);
    const vrx_info& info = state.info;
    uint64_t n = vrx_put(output, "<< \r/CreationDate ");
    n += vrx_write_pdf_string(info.date_pdf, output);
    n += vrx_put(output, "\r/ModDate ");
    n += vrx_write_pdf_string(info.date_pdf, output);
    n += vrx_put(output, "\r/Producer ");
    n += vrx_write_pdf_string(info.producer, output);
    n += vrx_put(output, "\r");
    // An empty text leaves its key out altogether; `n` is captured by reference, so each entry
    // adds to the running count.
    auto entry = [&](const char* key, const std::string& text) {
        if (text.empty())
            return;
        n += vrx_put(output, key);
        n += vrx_write_pdf_string(vrx_pdf_text_bytes(text), output);
        n += vrx_put(output, "\r");
    };
    entry("/Creator ", info.creator);
    entry("/Author ", info.author);
    entry("/Title ", info.title);
    entry("/Subject ", info.subject);
    entry("/Keywords ", info.keywords);
    n += vrx_put(output, ">> \r");
    return n;
}

uint64_t vrx_write_pdf_pages(vrx_state& state, TIFF* output)
{
    vrx_text t;
    t.s("<< \r/Type /Pages \r/Kids [ ");
    // Page objects start right after the page tree's object, and each page takes a span of
    // numbers. With pages_object 4 and spans 3 and 5, the kids are 5 and 8. The numbers given out
    // while pages are written must follow the same spans.
    uint32_t number = state.pages_object + 1;
    for (uint32_t k = 0; k < state.page_count; ++k) {
        t.u(number).s(" 0 R ");
        if ((k + 1) % 8 == 0)
            t.s("\r");
        number += static_cast<uint32_t>(vrx_page_object_span(state.page_list[k], state.tile_sets[k]));
    }
    t.s("] \r/Count ").u(state.page_count).s(" \r>> \r");
    return vrx_put(output, t.str());
}

uint64_t vrx_write_pdf_xreftable(vrx_state& state, TIFF* output)
{
    vrx_text t;
    t.s("xref\r0 ").u(uint64_t(state.object_count) + 1).s(state.options.pdfa != 0 ? "\r" : " \r");
    t.s("0000000000 65535 f\r\n");
    // Offset k belongs to object k + 1, as object 0 is the free entry above. Readers seek by entry
    // number, so an entry must be exactly 20 bytes: ten digits and the ten characters after them.
    for (uint32_t k = 0; k < state.object_count; ++k)
        t.u10(state.xref_offsets[k]).s(" 00000 n\r\n");
    return vrx_put(output, t.str());
}

uint64_t vrx_write_pdf_trailer(vrx_state& state, TIFF* output)
{
    // The identifier is a digest of the document written so far: the same
    // document gives the same identifier, different ones differ.
    uint8_t digest[16];
    // Taken before any byte of the trailer is put, as the identifier is itself part of the
    // trailer.
    vrx_output::of(output)->digest(digest);
    // 32 hexadecimal digits and a closing zero, which the view below leaves out.
    state.file_id.assign(33, 0);
    static const char hex[] = "0123456789ABCDEF";
    for (size_t k = 0; k < 16; ++k) {
        state.file_id[2 * k] = hex[digest[k] >> 4];
        state.file_id[2 * k + 1] = hex[digest[k] & 15];
    }
    std::string_view id(state.file_id.data(), 32);
    vrx_text t;
    t.s("trailer\r<<\r/Size ").u(uint64_t(state.object_count) + 1).s("\r/Root ").u(state.catalog_object);
    t.s(" 0 R \r/Info ").u(state.info_object).s(" 0 R \r/ID[<").s(id).s("><").s(id).s(">]\r>>\rstartxref\r");
    t.u(state.xref_offset).s("\r%%EOF\r");
    return vrx_put(output, t.str());
}
