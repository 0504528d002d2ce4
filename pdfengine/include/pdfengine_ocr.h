// Text recognition languages of the PDF conversion engine's text layer
// (vrx_options::ocr_languages).
#pragma once

#include <string>
#include <vector>

// The installed languages, in Tesseract's names ("deu", "eng", ...),
// sorted; empty when no recognition data is installed.
std::vector<std::string> vrx_ocr_installed_languages();

// The first name of `languages` (names joined by '+', e.g. "eng+deu") that
// is not installed, or the whole text when it names no language (empty, a
// '+' too many); empty when every one is installed.
std::string vrx_ocr_missing_language(const std::string& languages);

// Whether the orientation detection data (Tesseract's "osd") is installed,
// which vrx_options::ocr_rotate needs.
bool vrx_ocr_orientation_installed();
