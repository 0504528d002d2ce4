// Pages far larger than the tests could hold decoded, written row by row
// with libtiff: a page of mostly white compresses to a small file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vrxtest {

// Writes a one-page TIFF file of `width` x `height` at `dpi` in one strip:
// `bits` 1, Group 4 (1 = ink, the first pixel in the high bit), or 8, gray
// in LZW (0 = black). `draw` (when set) is given each row, white, to put
// ink on. Throws std::runtime_error when the file cannot be written.
void write_large_page(const std::string& path, uint32_t width, uint32_t height, uint16_t bits, float dpi,
                      const std::function<void(uint32_t y, std::vector<uint8_t>& row)>& draw = {});

}  // namespace vrxtest
