// The archival rule checks of tests/support/pdfa_rules.py, run with Debian's
// python3 and pikepdf over a set of PDFs.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace vrxtest {

// The rules the checker knows, in its order.
const std::vector<std::string>& pdfa_rules();

// For each PDF, each rule's result: "ok" or what breaks it. A PDF the
// checker could not read has the one rule "open".
std::map<std::string, std::map<std::string, std::string>> pdfa_check(const std::vector<std::string>& pdfs);

}  // namespace vrxtest
