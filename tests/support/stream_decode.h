// Decoders for image stream data taken out of a PDF, independent of the PDF
// viewers: JPEG through libjpeg, Deflate through zlib.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "raster.h"

namespace vrxtest {

// Decodes a complete JPEG stream to 8-bit samples (gray, RGB after the usual
// YCbCr conversion, or CMYK). Throws std::runtime_error with libjpeg's
// message when the stream is not a valid JPEG stream.
Raster decode_jpeg(const std::vector<uint8_t>& bytes);

// Inflates a zlib stream; throws on malformed data.
std::vector<uint8_t> inflate_zlib(const std::vector<uint8_t>& bytes);

}  // namespace vrxtest
