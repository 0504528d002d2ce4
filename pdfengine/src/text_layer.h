// The invisible text layer: recognised words drawn in text render mode 3
// (neither filled nor stroked) over the page's image, each placed and
// scaled so that its box covers the word in the picture, in one embedded
// font whose glyphs draw nothing. The font's codes are two bytes; a
// character of the Basic Multilingual Plane is its own code, others get
// codes of their own, so that the font's ToUnicode map gives every reader
// the recognised text.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "recogniser.h"

class vrx_text_codes {
public:
    // The codes of the characters of `utf8` (control characters and
    // malformed bytes left out).
    std::vector<uint16_t> encode(const std::string& utf8);
    // The ToUnicode CMap for every code handed out so far.
    std::string to_unicode() const;

private:
    // Characters beyond the Basic Multilingual Plane, by code; they take
    // the codes of the surrogates, which never stand for a character alone.
    std::map<uint32_t, uint16_t> beyond_;
};

// The text operators for the words of `page` on a page whose media box is
// `width` x `height` points, using the font named /FText in the page's
// resources; empty when there are no words. Words read from the picture
// turned (page.turn) are turned back with it: they cover their words on
// the page as it is, and read upright on the page shown turned so.
std::string vrx_text_layer_content(const vrx_recognised_page& page, float width, float height, vrx_text_codes& codes);

// The font's objects, numbered from `first`: the Type 0 font (`first`,
// named /FText by the pages), its CID font, font descriptor, font program,
// CID to glyph map and ToUnicode map. Each entry is one object's text
// between "obj" and "endobj".
std::vector<std::string> vrx_text_font_objects(uint32_t first, const vrx_text_codes& codes);
constexpr uint32_t vrx_text_font_object_count = 6;
