/*
 * Reads document properties by running pdfinfo and parsing what it prints, once for the
 * information dictionary and once for the XMP packet. The comparison looks up each expected key in
 * both results and gathers the differences as text, so one call reports every disagreement. Absent
 * entries become "(none)" on both sides, which lets a caller expect absence in the same way as a
 * value.
 */
#include "pdf_metadata.h"

#include <utility>

#include "process.h"
#include "text_lines.h"

namespace vrxtest {

std::map<std::string, std::string> pdf_info(const std::string& pdf)
{
    const ProcessResult r = run_process({"pdfinfo", "-isodates", pdf});
    std::map<std::string, std::string> fields;
    // A failed run gives an empty map, not an exception.
    if (!r.exited_with(0))
        return fields;
    for (const std::string& line : text_lines(r.out)) {
        // Split at the first colon only, so values that contain colons, such as times, stay whole.
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::size_t value = line.find_first_not_of(' ', colon + 1);
        fields[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
    }
    return fields;
}

std::string pdf_xmp(const std::string& pdf)
{
    const ProcessResult r = run_process({"pdfinfo", "-meta", pdf});
    return r.exited_with(0) ? r.out : std::string();
}

std::string xmp_value(const std::string& xmp, const std::string& name)
{
    // Matches the start tag only without attributes. For "dc:title" the text begins 10 characters
    // on: the 8 of the name and the two angle brackets.
    const std::size_t open = xmp.find("<" + name + ">");
    if (open == std::string::npos)
        return "(none)";
    const std::size_t from = open + name.size() + 2;
    const std::size_t close = xmp.find("</" + name + ">", from);
    if (close == std::string::npos)
        return "(unclosed)";
    std::string inner = xmp.substr(from, close - from);
    // The search leaves the tag open because a list item may carry attributes such as xml:lang;
    // the text starts after its next ">".
    const std::size_t li = inner.find("<rdf:li");
    if (li != std::string::npos) {
        const std::size_t text = inner.find('>', li) + 1;
        inner = inner.substr(text, inner.find("</rdf:li>") - text);
    }
    const std::pair<const char*, const char*> refs[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&#13;", "\r"}, {"&#9;", "\t"}};
    // Restarting from the front ends, since no replacement contains an ampersand and each one
    // shortens the text.
    for (const auto& [from_text, to] : refs)
        for (std::size_t at; (at = inner.find(from_text)) != std::string::npos;)
            inner.replace(at, std::string(from_text).size(), to);
    // Last, so that an escaped "&lt;" stays "&lt;".
    for (std::size_t at = 0; (at = inner.find("&amp;", at)) != std::string::npos; ++at)
        inner.replace(at, 5, "&");
    return inner;
}

std::string pdf_properties_mismatch(const std::string& pdf, const std::map<std::string, std::string>& expected)
{
    static const std::map<std::string, std::string> xmpName = {
        {"Title", "dc:title"},         {"Author", "dc:creator"},      {"Subject", "dc:description"},
        {"Keywords", "pdf:Keywords"}, {"Creator", "xmp:CreatorTool"}, {"Producer", "pdf:Producer"}};
    const std::map<std::string, std::string> info = pdf_info(pdf);
    const std::string xmp = pdf_xmp(pdf);
    std::string problems;
    for (const auto& [key, want] : expected) {
        const auto in_info = info.find(key);
        const std::string got = in_info == info.end() ? "(none)" : in_info->second;
        if (got != want)
            problems.append(key).append(" in the information dictionary is \"").append(got).append("\", not \"")
                .append(want).append("\"\n");
        const auto name = xmpName.find(key);
        // Keys without an XMP counterpart in the table are compared in the information dictionary
        // alone.
        if (name == xmpName.end())
            continue;
        const std::string in_xmp = xmp_value(xmp, name->second);
        if (in_xmp != want)
            problems.append(key).append(" in the XMP stream is \"").append(in_xmp).append("\", not \"").append(want)
                .append("\"\n");
    }
    return problems;
}

}  // namespace vrxtest
