// The JPEG strip walker's fuzz input: one page's shared tables and strips in
// one buffer, so that the seed generator and the target agree on it.
//   byte 0       number of strips (1 to 32; other values wrap)
//   bytes 1-2    the page's image length, big-endian
//   bytes 3-4    the length of the shared tables (0: none), then the tables
//   per strip    a 2-byte big-endian length and the strip's bytes; the last
//                strip takes every byte left
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vrxfuzz {

struct JpegPage {
    uint32_t image_length = 0;
    std::vector<uint8_t> tables;
    std::vector<std::vector<uint8_t>> strips;
};

constexpr unsigned max_jpeg_strips = 32;

// False when the buffer is too short for the layout.
inline bool parse_jpeg_page(const uint8_t* data, size_t size, JpegPage& page)
{
    if (size < 5)
        return false;
    const unsigned strips = 1 + (data[0] + max_jpeg_strips - 1) % max_jpeg_strips;
    page.image_length = (uint32_t(data[1]) << 8) | data[2];
    const size_t tables = (size_t(data[3]) << 8) | data[4];
    size_t pos = 5;
    if (tables > size - pos)
        return false;
    page.tables.assign(data + pos, data + pos + tables);
    pos += tables;
    for (unsigned s = 0; s < strips; ++s) {
        size_t length = size - pos;
        if (s + 1 < strips) {
            if (size - pos < 2)
                return false;
            length = (size_t(data[pos]) << 8) | data[pos + 1];
            pos += 2;
            if (length > size - pos)
                return false;
        }
        page.strips.emplace_back(data + pos, data + pos + length);
        pos += length;
    }
    return true;
}

// The inverse of parse_jpeg_page; strips beyond max_jpeg_strips or longer
// than 65535 bytes (except the last) do not fit the layout.
inline std::vector<uint8_t> format_jpeg_page(const JpegPage& page)
{
    std::vector<uint8_t> out;
    out.push_back(static_cast<uint8_t>(page.strips.size() % max_jpeg_strips));
    out.push_back(static_cast<uint8_t>(page.image_length >> 8));
    out.push_back(static_cast<uint8_t>(page.image_length));
    out.push_back(static_cast<uint8_t>(page.tables.size() >> 8));
    out.push_back(static_cast<uint8_t>(page.tables.size()));
    out.insert(out.end(), page.tables.begin(), page.tables.end());
    for (size_t s = 0; s < page.strips.size(); ++s) {
        if (s + 1 < page.strips.size()) {
            out.push_back(static_cast<uint8_t>(page.strips[s].size() >> 8));
            out.push_back(static_cast<uint8_t>(page.strips[s].size()));
        }
        out.insert(out.end(), page.strips[s].begin(), page.strips[s].end());
    }
    return out;
}

}  // namespace vrxfuzz
