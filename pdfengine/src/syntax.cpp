#include "syntax.h"

#include <cstring>
#include <ctime>

#include "format.h"
#include "numbering.h"
#include "output.h"

uint64_t vrx_write_pdf_header(vrx_state& state, TIFF* output)
{
    vrx_text t;
    t.s("%PDF-").u(state.pdf_major_version).s(".").u(state.pdf_minor_version).s(" ");
    uint64_t n = vrx_put(output, t.str());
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
    return vrx_put(output, vrx_text().s("<< \r/Type /Catalog \r/Pages ").u(state.pages_object).s(" 0 R \r>>\r").str());
}

void vrx_pdf_tifftime(vrx_state& state, TIFF* input)
{
    state.date_text.assign(17, 0);
    char* d = state.date_text.data();
    const char* datetime = nullptr;
    if (TIFFGetField(input, TIFFTAG_DATETIME, &datetime) == 1 && datetime != nullptr &&
        std::strlen(datetime) > 18) {
        static const int from[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
        d[0] = 'D';
        d[1] = ':';
        for (int k = 0; k < 14; ++k)
            d[2 + k] = datetime[from[k]];
        return;
    }
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    vrx_text t;
    auto two = [&t](int v) { if (v < 10) t.s("0"); t.i(v); };
    t.s("D:");
    int year = local.tm_year + 1900;
    if (year < 1000) t.s(year < 10 ? "000" : year < 100 ? "00" : "0");
    t.i(year);
    two(local.tm_mon + 1);
    two(local.tm_mday);
    two(local.tm_hour);
    two(local.tm_min);
    two(local.tm_sec);
    std::memcpy(d, t.str().data(), t.str().size() < 16 ? t.str().size() : 16);
}

uint64_t vrx_write_pdf_info(vrx_state& state, TIFF* input, TIFF* output)
{
    if (state.date_text.empty())
        vrx_pdf_tifftime(state, input);
    std::string_view date(state.date_text.data());
    uint64_t n = vrx_put(output, "<< \r/CreationDate ");
    n += vrx_write_pdf_string(date, output);
    n += vrx_put(output, "\r/ModDate ");
    n += vrx_write_pdf_string(date, output);

    n += vrx_put(output, "\r/Producer ");
    std::string producer = vrx_text().s("libtiff / voralix - ").i(TIFFLIB_VERSION).s(" / d").str();
    n += vrx_write_pdf_string(producer, output);
    n += vrx_put(output, "\r");

    auto entry = [&](const char* key, uint32_t tag) -> bool {
        const char* text = nullptr;
        if (TIFFGetField(input, tag, &text) != 1 || text == nullptr)
            return false;
        size_t length = strnlen(text, 512);
        n += vrx_put(output, key);
        n += vrx_write_pdf_string(std::string_view(text, length), output);
        n += vrx_put(output, "\r");
        return true;
    };
    entry("/Creator ", TIFFTAG_SOFTWARE);
    if (!entry("/Author ", TIFFTAG_ARTIST))
        entry("/Author ", TIFFTAG_COPYRIGHT);
    entry("/Title ", TIFFTAG_DOCUMENTNAME);
    entry("/Subject ", TIFFTAG_IMAGEDESCRIPTION);
    n += vrx_put(output, ">> \r");
    return n;
}

uint64_t vrx_write_pdf_pages(vrx_state& state, TIFF* output)
{
    vrx_text t;
    t.s("<< \r/Type /Pages \r/Kids [ ");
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
    t.s("xref\r0 ").u(uint64_t(state.object_count) + 1).s(" \r0000000000 65535 f\r\n");
    for (uint32_t k = 0; k < state.object_count; ++k)
        t.u10(state.xref_offsets[k]).s(" 00000 n\r\n");
    return vrx_put(output, t.str());
}

uint64_t vrx_write_pdf_trailer(vrx_state& state, TIFF* output)
{
    // The identifier is a digest of the document written so far: the same
    // document gives the same identifier, different ones differ.
    uint8_t digest[16];
    vrx_output::of(output)->digest(digest);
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
