/*
 * Gathers the document's descriptive texts and date and turns them into the forms a PDF needs.
 * Texts come from the caller's settings or the first page's tags and are cleaned into well-formed
 * UTF-8; the later steps count on that. The date comes from a tag, a setting or the clock, and its
 * PDF and XMP forms are made together from one broken-down time, so they agree. The collected
 * values rest in the state's info, which must be filled before the XMP packet is built from it.
 */
#include "metadata.h"
#include "directory.h"

#include <cstring>
#include <ctime>

#include "format.h"

namespace {

// Decodes UTF-8; false at the first byte sequence that is not well formed
// (overlong forms, surrogates and values above U+10FFFF included).
bool decode_utf8(const std::string& text, std::u32string* out)
{
    // On failure the characters decoded so far stay in the output, so a caller that falls back to
    // another reading must clear it first.
    out->clear();
    for (size_t k = 0; k < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[k]);
        size_t extra = 0;
        char32_t value = 0, least = 0;
        if (c < 0x80) {
            value = c;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, value = c & 0x1F, least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, value = c & 0x0F, least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, value = c & 0x07, least = 0x10000;
        } else {
            return false;
        }
        // The last continuation byte sits at k + extra, which must lie inside the text; this keeps
        // the loop below from reading past the end.
        if (extra != 0 && k + extra >= text.size())
            return false;
        for (size_t j = 1; j <= extra; ++j) {
            const unsigned char d = static_cast<unsigned char>(text[k + j]);
            if ((d & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 0x82, then
            // 0x20AC.
            value = (value << 6) | (d & 0x3F);
        }
        // The smallest value allowed for each length catches overlong forms: C0 80 decodes to 0,
        // below the 0x80 that two bytes must reach.
        if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        out->push_back(value);
        k += extra + 1;
    }
    return true;
}

// The inverse of decode_utf8 for one character. U+00E9 takes the two-byte branch: 0xC0 | 3 gives
// C3 and 0x80 | 0x29 gives A9. The value must not exceed U+10FFFF, since the last branch has no
// check.
void append_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// These three controls survive the cleaning of texts, and they also keep their own byte value in
// PDFDocEncoding.
bool kept_control(char32_t c) { return c == '\t' || c == '\n' || c == '\r'; }

// Characters whose PDFDocEncoding byte is their Unicode value.
bool in_pdfdoc(char32_t c)
{
    return kept_control(c) || (c >= 0x20 && c <= 0x7E) || (c >= 0xA1 && c <= 0xFF && c != 0xAD);
}

// Expects well-formed text, as vrx_tag_text_utf8 returns it. The decoder's result is ignored, so
// other input would end at its first bad sequence.
std::u32string characters(const std::string& utf8)
{
    std::u32string chars;
    decode_utf8(utf8, &chars);
    return chars;
}

// Expects a value from 0 to 99; 7 becomes "07".
void two(vrx_text& t, int v)
{
    if (v < 10)
        t.s("0");
    t.i(v);
}

// Writes one time in both forms: 9 March 2024, 14:05:07 gives "D:20240309140507" and
// "2024-03-09T14:05:07". Only a UTC time gets a closing "Z"; otherwise no zone is stated. The year
// must lie between 0 and 9999, because the padding below fills it to exactly four digits.
vrx_date make_date(const std::tm& tm, bool utc)
{
    const int year = tm.tm_year + 1900;
    vrx_text pdf, xmp;
    pdf.s("D:");
    if (year < 1000)
        pdf.s(year < 10 ? "000" : year < 100 ? "00" : "0"), xmp.s(year < 10 ? "000" : year < 100 ? "00" : "0");
    pdf.i(year);
    xmp.i(year).s("-");
    two(pdf, tm.tm_mon + 1), two(xmp, tm.tm_mon + 1), xmp.s("-");
    two(pdf, tm.tm_mday), two(xmp, tm.tm_mday), xmp.s("T");
    two(pdf, tm.tm_hour), two(xmp, tm.tm_hour), xmp.s(":");
    two(pdf, tm.tm_min), two(xmp, tm.tm_min), xmp.s(":");
    two(pdf, tm.tm_sec), two(xmp, tm.tm_sec);
    if (utc)
        pdf.s("Z"), xmp.s("Z");
    return {pdf.str(), xmp.str()};
}

// XML character data: markup characters and the controls an XML reader
// would change (a carriage return would be read as a line feed) become
// character references.
std::string xml_text(const std::string& utf8)
{
    std::string out;
    // Going byte by byte does not damage longer characters, since all bytes of a multi-byte UTF-8
    // sequence are 0x80 or above and match none of these cases.
    for (char c : utf8) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\r': out += "&#13;"; break;
        case '\t': out += "&#9;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

// The setting when the caller gave one, else the tag's text.
std::string pick(const char* setting, TIFF* input, uint32_t tag)
{
    // An empty setting counts as not given. Settings go through the same cleaning as tags, so they
    // need not be UTF-8 either.
    if (setting != nullptr && *setting != '\0')
        return vrx_tag_text_utf8(setting, std::strlen(setting));
    const char* text = nullptr;
    if (TIFFGetField(input, tag, &text) != 1 || text == nullptr)
        return std::string();
    // At most 512 bytes of a tag are used. The text belongs to the libtiff handle, and the
    // returned string is a copy.
    return vrx_tag_text_utf8(text, strnlen(text, 512));
}

}  // namespace

// Takes the bytes as UTF-8 if the whole text is well formed, otherwise as Latin-1, where each byte
// is the character of the same value: a lone E9 becomes U+00E9, written C3 A9. The result is
// well-formed UTF-8 in both cases.
std::string vrx_tag_text_utf8(const char* text, size_t length)
{
    const std::string raw(text, length);
    std::u32string chars;
    if (!decode_utf8(raw, &chars)) {
        chars.clear();
        for (unsigned char c : raw)
            chars.push_back(c);
    }
    std::string out;
    // Controls other than tab, line feed and carriage return turn into spaces, including 0x7F to
    // 0x9F, so none reach the XML packet, where most of the low ones are not allowed.
    for (char32_t c : chars)
        append_utf8(out, (c < 0x20 && !kept_control(c)) || (c >= 0x7F && c < 0xA0) ? U' ' : c);
    return out;
}

// Chooses one encoding for the whole string: a byte per character when each has its Unicode value
// in PDFDocEncoding, else big-endian UTF-16. A single euro sign, U+20AC, is enough to switch.
// Empty text stays empty, without a byte order mark. The bytes are not escaped for a PDF string
// here.
std::string vrx_pdf_text_bytes(const std::string& utf8)
{
    const std::u32string chars = characters(utf8);
    bool plain = true;
    for (char32_t c : chars)
        plain = plain && in_pdfdoc(c);
    std::string out;
    if (plain) {
        for (char32_t c : chars)
            out.push_back(static_cast<char>(c));
        return out;
    }
    // The byte order mark is what tells a PDF reader that the string is UTF-16 and not
    // PDFDocEncoding.
    out = "\xFE\xFF";
    auto unit = [&out](char32_t u) {
        out.push_back(static_cast<char>(u >> 8));
        out.push_back(static_cast<char>(u & 0xFF));
    };
    for (char32_t c : chars) {
        if (c < 0x10000) {
            unit(c);
        } else {
            // Characters above U+FFFF need a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose
            // upper ten bits give D83D and lower ten DE00.
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}

bool vrx_date_from_tiff(const char* text, vrx_date* date)
{
    // "YYYY:MM:DD HH:MM:SS": digits where digits belong.
    static const int digits[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
    // Makes sure all 19 positions exist before they are read by index; anything after them is
    // ignored.
    if (text == nullptr || strnlen(text, 19) < 19)
        return false;
    for (int k : digits)
        if (text[k] < '0' || text[k] > '9')
            return false;
    auto number = [text](int at, int count) {
        int v = 0;
        for (int k = 0; k < count; ++k)
            v = v * 10 + (text[at + k] - '0');
        return v;
    };
    std::tm tm{};
    tm.tm_year = number(0, 4) - 1900;
    tm.tm_mon = number(5, 2) - 1;
    tm.tm_mday = number(8, 2);
    tm.tm_hour = number(11, 2);
    tm.tm_min = number(14, 2);
    tm.tm_sec = number(17, 2);
    // The digits can still spell values out of range, such as the all-zero date some writers store
    // for "unknown", whose month becomes -1 here. Second 60 is let through for leap seconds.
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 ||
        tm.tm_min > 59 || tm.tm_sec > 60)
        return false;
    *date = make_date(tm, false);
    return true;
}

bool vrx_date_from_seconds(long long seconds, vrx_date* date)
{
    // Years 0 to 9999 fit the four digits of both forms.
    if (seconds < -62167219200LL || seconds > 253402300799LL)
        return false;
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    // The date is written only on success, so a caller's earlier value survives a failure.
    if (gmtime_r(&t, &tm) == nullptr)
        return false;
    *date = make_date(tm, true);
    return true;
}

// Local time, with no zone in either form, unlike a date given in seconds, which is UTC.
vrx_date vrx_date_now()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return make_date(tm, false);
}

void vrx_collect_info(vrx_state& state, TIFF* input)
{
    // The document's date and texts are those of its first page, wherever
    // the handle stands after the page list was made.
    if (!state.page_list.empty())
        (void)vrx_select_directory(input, state.page_list.front().directory);
    const vrx_options& o = state.options;
    vrx_info& info = state.info;
    info.creator = pick(o.creator, input, TIFFTAG_SOFTWARE);
    info.author = pick(o.author, input, TIFFTAG_ARTIST);
    if (info.author.empty())
        info.author = pick(nullptr, input, TIFFTAG_COPYRIGHT);
    info.title = pick(o.title, input, TIFFTAG_DOCUMENTNAME);
    info.subject = pick(o.subject, input, TIFFTAG_IMAGEDESCRIPTION);
    // Keywords come from the setting alone; no tag is consulted.
    info.keywords = o.keywords != nullptr ? vrx_tag_text_utf8(o.keywords, std::strlen(o.keywords)) : std::string();
    info.producer = vrx_text().s("libtiff / voralix - ").i(TIFFLIB_VERSION).s(" / d").str();

    vrx_date date;
    const char* datetime = nullptr;
    const bool tagged = TIFFGetField(input, TIFFTAG_DATETIME, &datetime) == 1 && vrx_date_from_tiff(datetime, &date);
    // A value of 2 makes the setting win over the tag, and 1 uses it only when the page has no
    // valid date tag.
    const bool use_setting = o.date_use == 2 || (o.date_use == 1 && !tagged);
    // A setting out of range leaves the tag's date in place if there was one; the clock is the
    // last resort.
    if (!(use_setting && vrx_date_from_seconds(o.date, &date)) && !tagged)
        date = vrx_date_now();
    info.date_pdf = date.pdf;
    info.date_xmp = date.xmp;
}

// Builds the packet from the collected info, leaving out the element of any empty text. Text
// values pass through xml_text, since a bare "&" or "<" would break the XML.
std::string vrx_xmp_packet(const vrx_state& state)
{
    const vrx_info& info = state.info;
    std::string x;
    x += "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
    x += "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n";
    x += "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n";
    x += "<rdf:Description rdf:about=\"\"\n";
    x += " xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n";
    x += " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n";
    x += " xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"";
    if (state.options.pdfa != 0)
        x += "\n xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"";
    x += ">\n";
    // XMP holds title and description as language alternatives, so the text is wrapped as the
    // "x-default" entry.
    auto alt = [&x](const char* name, const std::string& v) {
        if (!v.empty())
            x += std::string("<") + name + "><rdf:Alt><rdf:li xml:lang=\"x-default\">" + xml_text(v) +
                 "</rdf:li></rdf:Alt></" + name + ">\n";
    };
    auto simple = [&x](const char* name, const std::string& v) {
        if (!v.empty())
            x += std::string("<") + name + ">" + xml_text(v) + "</" + name + ">\n";
    };
    alt("dc:title", info.title);
    // The names cross over: dc:creator is the author, as an ordered list, while info.creator, the
    // software, goes to xmp:CreatorTool.
    if (!info.author.empty())
        x += "<dc:creator><rdf:Seq><rdf:li>" + xml_text(info.author) + "</rdf:li></rdf:Seq></dc:creator>\n";
    alt("dc:description", info.subject);
    simple("pdf:Keywords", info.keywords);
    simple("pdf:Producer", info.producer);
    simple("xmp:CreatorTool", info.creator);
    simple("xmp:CreateDate", info.date_xmp);
    simple("xmp:ModifyDate", info.date_xmp);
    // Identifies the file as PDF/A-2b. The pdfaid prefix is declared above under the same
    // condition, and the two must stay together or the XML is not well formed for namespaces.
    if (state.options.pdfa != 0) {
        x += "<pdfaid:part>2</pdfaid:part>\n";
        x += "<pdfaid:conformance>B</pdfaid:conformance>\n";
    }
    // The closing "r" marks the packet as read-only, so no padding for editing in place is added.
    x += "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"r\"?>";
    return x;
}
