// The picture text recognition reads: a page of the input as it is
// displayed in the PDF (orientation applied, alpha composited on white,
// every colour space turned to 8-bit gray), resampled to square pixels.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <tiffio.h>

#include "recogniser.h"

// Reads the current directory of `tif` into `page`; false with the reason
// in `error` when libtiff cannot decode the page, or the page is too large
// to recognise. A page of one bit per pixel in black and white comes out
// `bilevel`. `orientation` is the TIFF orientation the PDF page is drawn
// with (1 when none); `x_dpi` and `y_dpi` the resolution the page is laid
// out at. A page beyond the size recognition reads as it is comes out
// reduced, gray, at the resolution of the reduced picture. `cancelled`
// (when set) is polled while the page is decoded; a true answer ends the
// reading (false, "cancelled").
bool vrx_page_picture(TIFF* tif, uint16_t orientation, double x_dpi, double y_dpi, vrx_gray_page& page,
                      std::string& error, const std::function<bool()>& cancelled = {});

// Turns and resamples a stored gray picture (`width` x `height`, rows from
// the first stored row) into the displayed one; a picture that needs
// neither is taken over as it is.
void vrx_display_picture(std::vector<uint8_t>&& stored, uint32_t width, uint32_t height, uint16_t orientation,
                         double x_dpi, double y_dpi, vrx_gray_page& page);

// A black-and-white picture at one bit a pixel: 1 for white, the first
// pixel of a row in the high bit, every row padded to whole bytes (the
// form Tesseract takes binary pictures in).
std::vector<uint8_t> vrx_bilevel_rows(const vrx_gray_page& page);
