/*
 * Builds one JSON object as a line of text, field by field, in a growing string. Each field method
 * adds its key, then its value, and returns the object so that calls can be chained. Closing
 * happens on a copy in str, so the stored text stays open for more fields. Keys and values alike
 * go through the same escaping, which checks them for valid UTF-8.
 */
#include "json_line.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace voralixcli {

namespace {

// Length of the valid UTF-8 sequence starting at s[i], 0 when there is none
// (stray continuation bytes, overlong forms, surrogates, beyond U+10FFFF).
std::size_t utf8Length(const std::string& s, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b = byte(i);
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    // 0xC0 and 0xC1 are missing because they could only start overlong forms.
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        // The second byte alone tells the bad cases: after E0 a value below A0 is overlong, after
        // ED one above 9F is a surrogate.
        if (b == 0xE0)
            lo = 0xA0;
        else if (b == 0xED)
            hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0)
            lo = 0x90;
        else if (b == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    // Checked before any following byte is read, so a sequence cut off by the end of the text
    // counts as invalid.
    if (i + n > s.size())
        return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi)
        return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    return n;
}

void appendHexEscape(std::string& out, unsigned value)
{
    static const char digits[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += digits[(value >> shift) & 0xF];
}

}  // namespace

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20)
                    appendHexEscape(out, c);
                else
                    out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        const std::size_t n = utf8Length(text, i);
        if (n == 0) {
            // Only one byte is consumed, so the next is examined anew. A lone 0xE9 gives 0xDCE9,
            // which valid text cannot produce, since utf8Length refuses surrogates.
            appendHexEscape(out, 0xDC00u + c);
            ++i;
        } else {
            out.append(text, i, n);
            i += n;
        }
    }
    out += '"';
    return out;
}

// An empty body_ marks the first field. A key given twice is written twice.
void JsonLine::key(const std::string& k)
{
    body_ += body_.empty() ? "{" : ",";
    body_ += jsonString(k);
    body_ += ':';
}

JsonLine& JsonLine::text(const std::string& k, const std::string& value)
{
    key(k);
    body_ += jsonString(value);
    return *this;
}

JsonLine& JsonLine::texts(const std::string& k, const std::vector<std::string>& values)
{
    key(k);
    body_ += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            body_ += ',';
        body_ += jsonString(values[i]);
    }
    body_ += ']';
    return *this;
}

JsonLine& JsonLine::number(const std::string& k, unsigned long long value)
{
    key(k);
    body_ += std::to_string(value);
    return *this;
}

JsonLine& JsonLine::seconds(const std::string& k, double value)
{
    // Whole milliseconds, formatted by hand: no locale can turn the full
    // stop into a comma.
    const unsigned long long ms =
        value > 0 && std::isfinite(value) ? static_cast<unsigned long long>(std::llround(value * 1000.0)) : 0;
    // For 2007 ms the remainder 7 is padded to "007", giving 2.007 rather than 2.7.
    std::string frac = std::to_string(ms % 1000);
    frac.insert(0, 3 - frac.size(), '0');
    key(k);
    body_ += std::to_string(ms / 1000) + "." + frac;
    return *this;
}

std::string JsonLine::str() const { return (body_.empty() ? std::string("{") : body_) + "}\n"; }

}  // namespace voralixcli
