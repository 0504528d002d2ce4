// Words as a recogniser of fixed words gives them, for the tests of the text
// layer that do without Tesseract.
#pragma once

#include "recogniser.h"

// A word `height` pixels tall whose box runs from (left, top) to `right`,
// its baseline four fifths of the way down, as letters without descenders
// sit in their box.
inline vrx_recognised_word stub_word(const char* text, int left, int top, int right, int height, bool line_end)
{
    vrx_recognised_word w;
    w.text = text;
    w.left = left;
    w.top = top;
    w.right = right;
    w.bottom = top + height;
    w.ascent = 0.8f * static_cast<float>(height);
    w.baseline = static_cast<float>(top) + w.ascent;
    w.line_end = line_end;
    return w;
}
