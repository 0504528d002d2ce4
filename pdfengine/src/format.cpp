/*
 * Turns numbers into characters in a stack buffer with std::to_chars, which writes no terminating
 * null, so each append stops at res.ptr.
 */
#include "format.h"

#include <charconv>
#include <cmath>

vrx_text& vrx_text::u(uint64_t value)
{
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    text_.append(buf, res.ptr);
    return *this;
}

vrx_text& vrx_text::i(int64_t value)
{
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    text_.append(buf, res.ptr);
    return *this;
}

vrx_text& vrx_text::r(double value)
{
    // A float's largest finite value needs 39 integer digits; non-finite
    // values cannot appear in PDF and are written as 0.
    if (!std::isfinite(value))
        value = 0.0;
    // The longest finite double takes 315 characters: sign, 309 integer digits, point and four
    // decimals.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 4);
    text_.append(buf, res.ptr);
    return *this;
}

vrx_text& vrx_text::u10(uint64_t value)
{
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    size_t digits = static_cast<size_t>(res.ptr - buf);
    // 42 gets eight zeros in front; a value of eleven or more digits is written whole, never cut.
    if (digits < 10)
        text_.append(10 - digits, '0');
    text_.append(buf, res.ptr);
    return *this;
}
