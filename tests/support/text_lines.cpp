/*
 * Splits text at each newline in one pass: "a\n\nb" gives "a", "" and "b", while "a\n" gives just
 * "a".
 */
#include "text_lines.h"

namespace vrxtest {

std::vector<std::string> text_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace vrxtest
