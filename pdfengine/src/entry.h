// The conversion entry point with its recogniser chosen by the caller:
// _tiff_pdf_with uses Tesseract; tests give a recogniser of fixed words.
#pragma once

#include "pdfengine.h"
#include "recogniser.h"

int vrx_convert(const char* pdf_path, const char* tiff_path, const vrx_options* options,
                vrx_recogniser_factory recogniser);
