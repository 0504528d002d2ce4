// The document's properties (title, author, subject, keywords, creator,
// producer, dates), gathered once from the TIFF tags and the caller's
// settings, and written twice in agreement: as the information dictionary
// and as the XMP metadata stream.
#pragma once

#include <cstdint>
#include <string>

#include "state.h"

// Text of a TIFF tag as UTF-8: valid UTF-8 is taken as it is, anything else
// is read as Latin-1. Control characters other than tab, line feed and
// carriage return become spaces, since neither the information dictionary's
// PDFDocEncoding nor XML can hold them.
std::string vrx_tag_text_utf8(const char* text, size_t length);

// A text string of the information dictionary, before escaping: the bytes
// in PDFDocEncoding when every character has one, otherwise UTF-16BE after
// the byte-order mark FE FF.
std::string vrx_pdf_text_bytes(const std::string& utf8);

// The PDF date "D:YYYYMMDDHHmmSS" (with "Z" for a time in UTC) and the
// same moment as an XMP date "YYYY-MM-DDThh:mm:ss" (with "Z").
struct vrx_date {
    std::string pdf;
    std::string xmp;
};
// From a TIFF DateTime "YYYY:MM:DD HH:MM:SS"; false when it is not one.
bool vrx_date_from_tiff(const char* text, vrx_date* date);
// Seconds since 1970 as a time in UTC; false outside the years 0 to 9999.
bool vrx_date_from_seconds(long long seconds, vrx_date* date);
// The current local time.
vrx_date vrx_date_now();

// Fills state.info from the caller's settings and the input's current
// directory.
void vrx_collect_info(vrx_state& state, TIFF* input);

// The XMP packet describing state.info, with the PDF/A identification of
// an archival PDF.
std::string vrx_xmp_packet(const vrx_state& state);
