#include "text_layer.h"

#include <algorithm>
#include <cmath>

#include <zlib.h>

#include "format.h"
#include "glyphless_font.h"

namespace {

// The code of the space drawn after each word that its line goes on from.
constexpr uint16_t space_code = 0x20;
// These 2048 codes are free for other use because code_points never returns a surrogate.
constexpr uint16_t first_beyond_code = 0xD800, last_beyond_code = 0xDFFF;
constexpr uint16_t replacement_code = 0xFFFD;

// Decodes UTF-8; malformed sequences become U+FFFD.
std::vector<uint32_t> code_points(const std::string& utf8)
{
    std::vector<uint32_t> out;
    for (size_t k = 0; k < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[k]);
        // The count of continuation bytes, read from the lead byte's high bits; -1 for a byte that
        // cannot start a character. E2 82 AC has 2: the value goes from 0x2 to 0x82 to 0x20AC.
        const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        uint32_t cp = extra == 0 ? c : extra == 1 ? c & 0x1F : extra == 2 ? c & 0x0F : c & 0x07;
        // A sequence cut off by the end of the text is malformed, and its missing bytes are never
        // read.
        bool ok = extra >= 0 && k + size_t(extra) < utf8.size();
        for (int j = 1; ok && j <= extra; ++j) {
            const unsigned char d = static_cast<unsigned char>(utf8[k + size_t(j)]);
            ok = (d >> 6) == 2;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Surrogates must be refused here: encode gives their codes to other characters, and one
        // let through would be read back as the wrong text.
        if (ok && (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        out.push_back(ok ? cp : 0xFFFD);
        // After a malformed sequence just one byte is skipped, so a valid character beginning at
        // the next byte is still found.
        k += ok ? size_t(extra) + 1 : 1;
    }
    return out;
}

void hex4(std::string& out, uint32_t v)
{
    static const char digits[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4)
        out.push_back(digits[(v >> shift) & 15]);
}

// A UTF-16BE hexadecimal text of one character.
std::string utf16_hex(uint32_t cp)
{
    std::string out;
    if (cp < 0x10000) {
        hex4(out, cp);
    } else {
        // A surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper bits give D83D and whose
        // low ten bits give DE00.
        hex4(out, 0xD800 + ((cp - 0x10000) >> 10));
        hex4(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
    return out;
}

std::string deflated(const std::vector<uint8_t>& data)
{
    // compressBound is the worst case; compress2 replaces `size` with the bytes really used, and
    // the string is cut to that.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(&out[0]), &size, data.data(), static_cast<uLong>(data.size()), 9);
    out.resize(size);
    return out;
}

// `entries` goes straight into the dictionary and so has to begin with a space. /Length counts the
// packed bytes alone, without the CR before endstream.
std::string flate_stream(const std::vector<uint8_t>& data, const std::string& entries)
{
    const std::string packed = deflated(data);
    vrx_text t;
    t.s("<< /Length ").u(packed.size()).s(" /Filter /FlateDecode").s(entries).s(" >>\rstream\r\n");
    return t.str() + packed + "\rendstream\r";
}

}  // namespace

std::vector<uint16_t> vrx_text_codes::encode(const std::string& utf8)
{
    std::vector<uint16_t> codes;
    for (uint32_t cp : code_points(utf8)) {
        if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0))
            continue;
        if (cp < 0x10000) {
            codes.push_back(static_cast<uint16_t>(cp));
            continue;
        }
        auto found = beyond_.find(cp);
        if (found == beyond_.end()) {
            // Codes are given in order of first appearance: D800, then D801 and so on. Once all
            // 2048 are taken, further new characters become U+FFFD, while those already known keep
            // their codes.
            const size_t next = first_beyond_code + beyond_.size();
            if (next > last_beyond_code) {
                codes.push_back(replacement_code);
                continue;
            }
            found = beyond_.emplace(cp, static_cast<uint16_t>(next)).first;
        }
        codes.push_back(found->second);
    }
    return codes;
}

std::string vrx_text_codes::to_unicode() const
{
    std::string t =
        "/CIDInit /ProcSet findresource begin\r12 dict begin\rbegincmap\r"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\r"
        "/CMapName /VoralixText-UCS def\r/CMapType 2 def\r"
        "1 begincodespacerange\r<0000> <FFFF>\rendcodespacerange\r";
    // Each code of the Basic Multilingual Plane stands for itself, in runs
    // of 256 codes (a range may only change its last byte), at most 100
    // runs to a section.
    std::vector<uint32_t> runs;
    // The eight high bytes D8 to DF are left out, as their codes are mapped one by one below. That
    // leaves 248 runs, in sections of 100, 100 and 48.
    for (uint32_t high = 0; high < 256; ++high)
        if (high < (first_beyond_code >> 8) || high > (last_beyond_code >> 8))
            runs.push_back(high << 8);
    for (size_t k = 0; k < runs.size(); k += 100) {
        const size_t n = std::min<size_t>(100, runs.size() - k);
        t += std::to_string(n) + " beginbfrange\r";
        for (size_t j = k; j < k + n; ++j) {
            t += "<";
            hex4(t, runs[j]);
            t += "> <";
            hex4(t, runs[j] + 255);
            t += "> <";
            hex4(t, runs[j]);
            t += ">\r";
        }
        t += "endbfrange\r";
    }
    // The map is ordered by character, so the pairs are turned round and sorted to list the codes
    // in rising order.
    std::vector<std::pair<uint16_t, uint32_t>> beyond;
    for (const auto& b : beyond_)
        beyond.emplace_back(b.second, b.first);
    std::sort(beyond.begin(), beyond.end());
    for (size_t k = 0; k < beyond.size(); k += 100) {
        const size_t n = std::min<size_t>(100, beyond.size() - k);
        t += std::to_string(n) + " beginbfchar\r";
        for (size_t j = k; j < k + n; ++j) {
            t += "<";
            hex4(t, beyond[j].first);
            t += "> <" + utf16_hex(beyond[j].second) + ">\r";
        }
        t += "endbfchar\r";
    }
    t += "endcmap\rCMapName currentdict /CMap defineresource pop\rend\rend\r";
    return t;
}

namespace {

// The words laid out on a page of `width` x `height` points that shows the
// recognised picture upright.
std::string upright_layer(const vrx_recognised_page& page, double width, double height, vrx_text_codes& codes)
{
    const double sx = width / page.width, sy = height / page.height;
    const double ascent = double(vrx_glyphless_ascent) / vrx_glyphless_units;
    const double advance = double(vrx_glyphless_advance) / vrx_glyphless_units;
    vrx_text t;
    t.s("BT\r3 Tr\r");
    bool any = false;
    const std::vector<vrx_recognised_word>& words = page.words;
    for (size_t k = 0; k < words.size(); ++k) {
        const vrx_recognised_word& w = words[k];
        const std::vector<uint16_t> text = codes.encode(w.text);
        if (text.empty() || w.right <= w.left || w.bottom <= w.top)
            continue;
        const double left = w.left * sx;
        double right = w.right * sx;
        const double top = height - w.top * sy, bottom = height - w.bottom * sy;
        // The baseline where the recogniser found it, inside the box; the
        // size makes the font's ascent reach the top of the line's letters.
        double base = height - double(w.baseline) * sy;
        if (!(base >= bottom && base <= top))
            base = bottom;
        double size = double(w.ascent) * sy / ascent;
        if (!(size > 0.25 * (top - bottom)))
            size = (top - base) / ascent;
        size = std::max(size, 1.0);
        // A word whose box reaches into the next one's (a speck beside it,
        // letters that touch) ends a little before it, so that readers,
        // which part words by the gaps between them, keep them apart.
        const bool spaced = !w.line_end && k + 1 < words.size();
        const double next = spaced ? words[k + 1].left * sx : right;
        const double least_gap = 0.2 * size;
        if (spaced && next - right < least_gap)
            right = std::max(left + 0.5 * (right - left), next - least_gap);
        const double scale = 100.0 * (right - left) / (double(text.size()) * advance * size);
        std::string hex;
        for (uint16_t c : text)
            hex4(hex, c);
        t.s("/FText ").r(size).s(" Tf ").r(scale).s(" Tz 1 0 0 1 ").r(left).s(" ").r(base).s(" Tm <");
        t.s(hex).s("> Tj");
        // A space that fills the gap to the next word of the line exactly:
        // readers then take the words apart, however close they sit.
        if (spaced) {
            const double gap = std::max(next - right, 0.01);
            t.s(" ").r(100.0 * gap / (advance * size)).s(" Tz <");
            std::string space;
            hex4(space, space_code);
            t.s(space).s("> Tj");
        }
        t.s("\r");
        any = true;
    }
    t.s("ET\r");
    return any ? t.str() : std::string();
}

}  // namespace

std::string vrx_text_layer_content(const vrx_recognised_page& page, float width, float height, vrx_text_codes& codes)
{
    if (page.words.empty() || page.width == 0 || page.height == 0)
        return std::string();
    const int turn = page.turn;
    if (turn != 90 && turn != 180 && turn != 270)
        return upright_layer(page, width, height, codes);
    // The words were read from the picture turned clockwise by `turn`:
    // they are laid out on that turned page, which is then turned back
    // onto this one, so that each covers its word in the image as stored
    // and reads upright once the page is shown turned by `turn`.
    const bool sideways = turn != 180;
    const double w = width, h = height;
    std::string words = upright_layer(page, sideways ? h : w, sideways ? w : h, codes);
    if (words.empty())
        return words;
    vrx_text t;
    t.s("q ");
    if (turn == 90)
        t.s("0 1 -1 0 ").r(w).s(" 0");
    else if (turn == 180)
        t.s("-1 0 0 -1 ").r(w).s(" ").r(h);
    else
        t.s("0 -1 1 0 0 ").r(h);
    t.s(" cm\r");
    return t.str() + words + "Q\r";
}

// The references are fixed offsets from `first`, so the order of the pushes must match them: with
// `first` 20, the CID font is 21, the descriptor 22, the font program 23, the glyph map 24 and the
// ToUnicode map 25.
std::vector<std::string> vrx_text_font_objects(uint32_t first, const vrx_text_codes& codes)
{
    const std::string name = "/VoralixGlyphless";
    std::vector<std::string> objects;
    vrx_text type0, cid, descriptor;
    type0.s("<< /Type /Font /Subtype /Type0 /BaseFont ").s(name).s(" /Encoding /Identity-H /DescendantFonts [");
    type0.u(uint64_t(first) + 1).s(" 0 R] /ToUnicode ").u(uint64_t(first) + 5).s(" 0 R >>\r");
    objects.push_back(type0.str());

    cid.s("<< /Type /Font /Subtype /CIDFontType2 /BaseFont ").s(name);
    cid.s(" /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor ");
    cid.u(uint64_t(first) + 2).s(" 0 R /DW ").u(vrx_glyphless_advance).s(" /CIDToGIDMap ");
    cid.u(uint64_t(first) + 4).s(" 0 R >>\r");
    objects.push_back(cid.str());

    descriptor.s("<< /Type /FontDescriptor /FontName ").s(name).s(" /Flags 5 /FontBBox [0 ");
    descriptor.i(vrx_glyphless_descent).s(" ").u(vrx_glyphless_advance).s(" ").u(vrx_glyphless_ascent);
    descriptor.s("] /ItalicAngle 0 /Ascent ").u(vrx_glyphless_ascent).s(" /Descent ").i(vrx_glyphless_descent);
    descriptor.s(" /CapHeight ").u(vrx_glyphless_ascent).s(" /StemV 80 /FontFile2 ").u(uint64_t(first) + 3);
    descriptor.s(" 0 R >>\r");
    objects.push_back(descriptor.str());

    const std::vector<uint8_t> font = vrx_glyphless_font();
    // /Length1 is the size of the font program before compression.
    objects.push_back(flate_stream(font, " /Length1 " + std::to_string(font.size())));

    // Every code draws glyph 1, the empty glyph with the font's one width.
    std::vector<uint8_t> map(size_t(2) * 65536);
    // Two bytes to a code, high byte first, so setting the odd bytes gives glyph 1.
    for (size_t k = 0; k < 65536; ++k)
        map[2 * k + 1] = 1;
    objects.push_back(flate_stream(map, std::string()));

    const std::string cmap = codes.to_unicode();
    objects.push_back(flate_stream(std::vector<uint8_t>(cmap.begin(), cmap.end()), std::string()));
    return objects;
}
