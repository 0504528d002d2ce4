// A PDF's document properties as poppler's pdfinfo reads them: the
// information dictionary's entries, and the properties of its XMP stream.
#pragma once

#include <map>
#include <string>

namespace vrxtest {

// pdfinfo's "Key: value" lines (dates in ISO 8601), keyed by Key.
std::map<std::string, std::string> pdf_info(const std::string& pdf);

// The XMP packet as pdfinfo -meta shows it; empty when there is none.
std::string pdf_xmp(const std::string& pdf);

// The text of XMP property `name` (e.g. "dc:title") in `xmp`: its element's
// text, or that of its first rdf:li, with XML's character references
// resolved; "(none)" when absent.
std::string xmp_value(const std::string& xmp, const std::string& name);

// Checks that each information entry in `expected` (Title, Author,
// Subject, Keywords, Creator, Producer; "(none)" for absent) holds its value
// both in the information dictionary and in the XMP stream; "" when all
// agree, else what differs.
std::string pdf_properties_mismatch(const std::string& pdf, const std::map<std::string, std::string>& expected);

}  // namespace vrxtest
