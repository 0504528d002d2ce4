/*
 * Builds a complete TrueType font in memory. One function per table returns its big-endian bytes;
 * the last function writes the table directory, appends the tables padded to four bytes, and
 * finally patches the checksum of the whole into the head table. Counts and formats are repeated
 * across tables and must agree, while the metrics come from the header's constants.
 */
#include "glyphless_font.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace {

// Big-endian table bytes.
class table_bytes {
public:
    table_bytes& u16(uint32_t v) { b_.push_back(uint8_t(v >> 8)); b_.push_back(uint8_t(v)); return *this; }
    // Negative values are stored as two's complement: -200 becomes FF 38.
    table_bytes& i16(int v) { return u16(static_cast<uint16_t>(static_cast<int16_t>(v))); }
    table_bytes& u32(uint32_t v) { u16(v >> 16); return u16(v & 0xFFFF); }
    table_bytes& zeros(size_t n) { b_.insert(b_.end(), n, 0); return *this; }
    // The tag must have at least four characters; no terminator is written.
    table_bytes& tag(const char* t) { b_.insert(b_.end(), t, t + 4); return *this; }
    std::vector<uint8_t>& bytes() { return b_; }

private:
    std::vector<uint8_t> b_;
};

// Adds up big-endian 32-bit words, wrapping on overflow. Bytes past the end count as 0, so a table
// sums the same with or without its padding: 01 02 03 04 05 gives 0x01020304 + 0x05000000 =
// 0x06020304.
uint32_t checksum(const std::vector<uint8_t>& data, size_t from, size_t size)
{
    uint32_t sum = 0;
    for (size_t k = 0; k < size; k += 4) {
        uint32_t word = 0;
        for (size_t j = 0; j < 4; ++j)
            word = (word << 8) | (k + j < size ? data[from + k + j] : 0u);
        sum += word;
    }
    return sum;
}

std::vector<uint8_t> head_table()
{
    table_bytes t;
    // The adjustment, at byte 8 of the table, stays 0 until the whole font has been summed.
    t.u32(0x00010000).u32(0x00010000).u32(0).u32(0x5F0F3CF5);  // version, revision, adjustment, magic
    t.u16(0x000B).u16(vrx_glyphless_units).zeros(16);             // flags, em, created, modified
    // The box around all glyphs, as left, bottom, right and top.
    t.i16(0).i16(vrx_glyphless_descent).i16(vrx_glyphless_advance).i16(vrx_glyphless_ascent);
    t.u16(0).u16(8).i16(2).i16(0).i16(0);  // style, smallest size, direction, short offsets, format
    return std::move(t.bytes());
}

std::vector<uint8_t> hhea_table()
{
    table_bytes t;
    t.u32(0x00010000).i16(vrx_glyphless_ascent).i16(vrx_glyphless_descent).i16(0);
    t.u16(vrx_glyphless_advance).i16(0).i16(0).i16(0);  // widest advance, bearings, extent
    // The closing 2 is the number of full entries in hmtx_table and has to change with them.
    t.i16(1).i16(0).i16(0).zeros(8).i16(0).u16(2);      // caret, reserved, format, metrics
    return std::move(t.bytes());
}

std::vector<uint8_t> maxp_table()
{
    table_bytes t;
    t.u32(0x00010000).u16(2).zeros(8).u16(2).zeros(18);  // 2 glyphs, no outlines, 2 zones
    return std::move(t.bytes());
}

std::vector<uint8_t> hmtx_table()
{
    table_bytes t;
    t.u16(vrx_glyphless_advance).i16(0).u16(vrx_glyphless_advance).i16(0);
    return std::move(t.bytes());
}

// Both glyphs are empty: every offset is 0.
std::vector<uint8_t> loca_table()
{
    // Two glyphs need three offsets, because a glyph's length is the difference to the next
    // offset. They are 16 bits wide, as the short offset format in head_table announces.
    table_bytes t;
    t.u16(0).u16(0).u16(0);
    return std::move(t.bytes());
}

// One segment mapping only U+FFFF (to .notdef): PDF readers reach the
// glyphs through the font's CID to glyph map, not through this table.
std::vector<uint8_t> cmap_table()
{
    table_bytes t;
    // The subtable starts at byte 12, after 4 bytes of header and one record of 8.
    t.u16(0).u16(1).u16(3).u16(1).u32(12);
    t.u16(4).u16(24).u16(0).u16(2).u16(2).u16(0).u16(0);
    // The glyph is the character plus the delta, modulo 65536: 0xFFFF + 1 gives 0. The lone
    // segment also serves as the closing one that this format demands.
    t.u16(0xFFFF).u16(0).u16(0xFFFF).u16(1).u16(0);
    return std::move(t.bytes());
}

std::vector<uint8_t> post_table()
{
    table_bytes t;
    // Version 3 carries no glyph names, so none follow.
    t.u32(0x00030000).u32(0).i16(-100).i16(50).u32(0).zeros(16);
    return std::move(t.bytes());
}

std::vector<uint8_t> name_table()
{
    const std::pair<int, std::string> names[] = {
        {1, "VoralixGlyphless"}, {2, "Regular"}, {4, "VoralixGlyphless"}, {6, "VoralixGlyphless"}};
    table_bytes t;
    const size_t count = sizeof names / sizeof names[0];
    // The strings begin after a 6-byte header and 12 bytes per record, at byte 54 for four names.
    t.u16(0).u16(static_cast<uint32_t>(count)).u16(static_cast<uint32_t>(6 + 12 * count));
    uint32_t offset = 0;
    for (const auto& n : names) {
        t.u16(3).u16(1).u16(0x409).u16(static_cast<uint32_t>(n.first));
        // Strings are stored as UTF-16, two bytes a character: the first name takes 32 bytes, so
        // "Regular" starts at 32 with a length of 14, and the third name at 46.
        t.u16(static_cast<uint32_t>(2 * n.second.size())).u16(offset);
        offset += static_cast<uint32_t>(2 * n.second.size());
    }
    // The strings must follow in the order in which the records were given their offsets. Widening
    // each char works for ASCII names only.
    for (const auto& n : names)
        for (char c : n.second)
            t.u16(static_cast<unsigned char>(c));
    return std::move(t.bytes());
}

std::vector<uint8_t> os2_table()
{
    table_bytes t;
    t.u16(4).i16(vrx_glyphless_advance).u16(400).u16(5).u16(0);  // installable embedding
    t.i16(650).i16(600).i16(0).i16(75).i16(650).i16(600).i16(0).i16(350).i16(50).i16(250);
    t.i16(0).zeros(10).zeros(16);  // family class, panose, Unicode ranges
    t.tag("VRLX").u16(0x40).u16(0x20).u16(0xFFFF);
    t.i16(vrx_glyphless_ascent).i16(vrx_glyphless_descent).i16(0);
    // These two fields count both distances as positive, so the descent changes sign.
    t.u16(vrx_glyphless_ascent).u16(-vrx_glyphless_descent).u32(1).u32(0);
    t.i16(500).i16(700).u16(0).u16(0x20).u16(1);
    return std::move(t.bytes());
}

}  // namespace

std::vector<uint8_t> vrx_glyphless_font()
{
    // Tables in the order of their tags, as the table directory wants them.
    const std::pair<const char*, std::vector<uint8_t>> tables[] = {
        {"OS/2", os2_table()},  {"cmap", cmap_table()}, {"glyf", {}},           {"head", head_table()},
        {"hhea", hhea_table()}, {"hmtx", hmtx_table()}, {"loca", loca_table()}, {"maxp", maxp_table()},
        {"name", name_table()}, {"post", post_table()}};
    const uint32_t count = sizeof tables / sizeof tables[0];
    uint32_t power = 1, log2 = 0;
    // Finds the largest power of two not above the count, for the directory's binary search
    // fields: 10 tables give 8 and 3, hence 128, 3 and 32.
    while (power * 2 <= count) {
        power *= 2;
        ++log2;
    }
    table_bytes out;
    out.u32(0x00010000).u16(count).u16(power * 16).u16(log2).u16(count * 16 - power * 16);
    size_t offset = 12 + 16 * size_t(count);
    size_t head_at = 0;
    for (const auto& t : tables) {
        out.tag(t.first).u32(checksum(t.second, 0, t.second.size()));
        out.u32(static_cast<uint32_t>(offset)).u32(static_cast<uint32_t>(t.second.size()));
        if (std::strcmp(t.first, "head") == 0)
            head_at = offset;
        // The directory lists the true length, while the offset moves on by the length rounded up
        // to four: 54 bytes take 56. The loop below must pad the same way, or the offsets would
        // point to the wrong place.
        offset += (t.second.size() + 3) & ~size_t(3);
    }
    std::vector<uint8_t>& font = out.bytes();
    for (const auto& t : tables) {
        font.insert(font.end(), t.second.begin(), t.second.end());
        font.resize((font.size() + 3) & ~size_t(3), 0);
    }
    // Summed while the field is still 0; once it is filled in, the whole font adds up to
    // 0xB1B0AFBA.
    const uint32_t adjustment = 0xB1B0AFBAu - checksum(font, 0, font.size());
    for (int k = 0; k < 4; ++k)
        font[head_at + 8 + size_t(k)] = uint8_t(adjustment >> (24 - 8 * k));
    return font;
}
