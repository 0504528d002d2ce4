// Public interface of the PDF conversion engine.
#pragma once

// Converts the (multi-page) TIFF file at tiff_path into a new PDF file at
// pdf_path. Returns 0 when the PDF was written completely, 1 otherwise; on
// failure no partial PDF is left at pdf_path and an earlier file there is kept.
// Messages go to libtiff's error and warning handlers with module "voralix".
int _tiff_pdf(const char* pdf_path, const char* tiff_path);
