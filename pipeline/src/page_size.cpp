// Page sizes and fits as a person writes them, read in one place for the
// command line, its batch lists and the dialog.
#include <cstddef>
#include <string>
#include <utility>

#include "voralix_pipeline.h"

namespace voralix {

namespace {

// A decimal number with at most one full stop, greater than 0.
bool readDecimal(const std::string& text, double* value)
{
    // Signs, exponents and spaces are refused along with a second full stop; the length limit
    // keeps the value small enough for plain arithmetic in a double.
    if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789.") != std::string::npos ||
        text.find('.') != text.rfind('.') || text == ".")
        return false;
    // scale stays 0 until the full stop is met, so multiplying it has no effect before then. "8.5"
    // ends with v at 85 and scale at 10, giving 8.5.
    double v = 0, scale = 0;
    for (char c : text) {
        if (c == '.') {
            scale = 1;
            continue;
        }
        v = v * 10 + (c - '0');
        scale *= 10;
    }
    *value = scale > 0 ? v / scale : v;
    return *value > 0;
}

}  // namespace

// Gives the size in points, 72 to the inch, from a paper name or from two numbers such as
// "210x297". Width and height are left alone when the text is refused.
bool readPageSize(const std::string& text, double* width, double* height)
{
    std::string t;
    for (char c : text)
        t.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    const double mm = 72.0 / 25.4;
    const struct {
        const char* name;
        double w, h;
    } papers[] = {{"a4", 210 * mm, 297 * mm}, {"letter", 612, 792},         {"legal", 612, 1008},
                  {"a3", 297 * mm, 420 * mm}, {"a5", 148 * mm, 210 * mm}};
    for (const auto& p : papers)
        if (t == p.name) {
            *width = p.w;
            *height = p.h;
            return true;
        }
    // Millimetres apply when no unit is written. A unit stands once, at the end, and covers both
    // numbers: "8.5x11in" is 612 by 792 points, while "210mmx297mm" fails because letters remain
    // in the first number.
    double unit = mm;
    const std::pair<const char*, double> units[] = {{"mm", mm}, {"in", 72.0}, {"pt", 1.0}};
    for (const auto& [suffix, points] : units)
        if (t.size() > 2 && t.compare(t.size() - 2, 2, suffix) == 0) {
            unit = points;
            t.erase(t.size() - 2);
            break;
        }
    // The split is at the first x; a second one ends up in the height and is refused there.
    const std::size_t x = t.find('x');
    double w = 0, h = 0;
    if (x == std::string::npos || !readDecimal(t.substr(0, x), &w) || !readDecimal(t.substr(x + 1), &h))
        return false;
    w *= unit;
    h *= unit;
    // The limits are in points, so they must be checked after the conversion; 14400 points are 200
    // inches.
    if (w < 3 || h < 3 || w > 14400 || h > 14400)
        return false;
    *width = w;
    *height = h;
    return true;
}

// Matches the word exactly, so "Fill" is refused, unlike the paper names above, which may be in
// capitals.
bool readFit(const std::string& word, Request::Fit* fit)
{
    const std::pair<const char*, Request::Fit> fits[] = {{"into", Request::Fit::Into},
                                                         {"fill", Request::Fit::Fill},
                                                         {"exact", Request::Fit::Exact},
                                                         {"shrink", Request::Fit::Shrink}};
    for (const auto& [name, value] : fits)
        if (word == name) {
            *fit = value;
            return true;
        }
    return false;
}

}  // namespace voralix
