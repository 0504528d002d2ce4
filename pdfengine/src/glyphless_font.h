// A TrueType font of our own whose glyphs draw nothing: the font of the
// invisible text layer. Glyph 0 (.notdef) and glyph 1 are both empty and
// half an em wide; the font's ascent is 0.8 em and its descent 0.2 em.
#pragma once

#include <cstdint>
#include <vector>

// Units of the font's em square and the figures the PDF's font dictionaries
// repeat (they must agree with the font program).
constexpr int vrx_glyphless_units = 1000;
constexpr int vrx_glyphless_advance = 500;
constexpr int vrx_glyphless_ascent = 800;
constexpr int vrx_glyphless_descent = -200;

// The font program: the same bytes every time.
std::vector<uint8_t> vrx_glyphless_font();
