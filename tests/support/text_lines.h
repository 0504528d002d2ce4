// The lines of a tool's or the program's output.
#pragma once

#include <string>
#include <vector>

namespace vrxtest {

// The lines of `text` without their line ends; a last line without one
// counts too, an empty text has none.
std::vector<std::string> text_lines(const std::string& text);

}  // namespace vrxtest
