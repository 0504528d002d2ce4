/*
 * Runs the Python rule script once over the whole set of PDFs and turns its tab-separated output
 * lines into a map from PDF to rule to result.
 */
#include "pdfa_check.h"

#include "process.h"
#include "text_lines.h"

namespace vrxtest {

const std::vector<std::string>& pdfa_rules()
{
    static const std::vector<std::string> rules = {
        "header",        "version",       "identifier", "encryption",         "metadata",    "output-intent",
        "device-colour", "fonts",         "transfer-functions", "interpolate", "lzw",        "external-streams"};
    return rules;
}

std::map<std::string, std::map<std::string, std::string>> pdfa_check(const std::vector<std::string>& pdfs)
{
    std::vector<std::string> argv = {"/usr/bin/python3", VORALIX_PDFA_RULES};
    argv.insert(argv.end(), pdfs.begin(), pdfs.end());
    const ProcessResult r = run_process(argv, 600);
    std::map<std::string, std::map<std::string, std::string>> results;
    for (const std::string& line : text_lines(r.out)) {
        const std::size_t tab1 = line.find('\t');
        // A missing first tab passes npos on, so a line with fewer than two tabs is skipped;
        // further tabs stay in the result text.
        const std::size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string::npos)
            continue;
        results[line.substr(0, tab1)][line.substr(tab1 + 1, tab2 - tab1 - 1)] = line.substr(tab2 + 1);
    }
    // A failed run that still gave results keeps them; one that gave none puts its reason under
    // "open" for each PDF.
    if (!r.exited_with(0) && results.empty())
        for (const std::string& pdf : pdfs)
            results[pdf]["open"] = "the checker did not run: " + r.describe();
    return results;
}

}  // namespace vrxtest
