// The input of the Group 4 check's fuzz target: the rows' width (2 bytes,
// most significant first), the row count (1 byte), flags (1 byte; bit 0:
// the data is stored in fill order 2), then the coded data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vrxfuzz {

struct G4Codes {
    uint32_t width = 0;
    uint32_t rows = 0;
    bool lsb_first = false;
    std::vector<uint8_t> data;
};

// False for an input too short or sizes out of range (width 1 to 4096,
// rows 1 to 255).
inline bool parse_g4_codes(const uint8_t* bytes, size_t size, G4Codes& codes)
{
    if (size < 5)
        return false;
    codes.width = uint32_t(bytes[0]) << 8 | bytes[1];
    codes.rows = bytes[2];
    codes.lsb_first = (bytes[3] & 1) != 0;
    codes.data.assign(bytes + 4, bytes + size);
    return codes.width >= 1 && codes.width <= 4096 && codes.rows >= 1;
}

inline std::vector<uint8_t> format_g4_codes(const G4Codes& codes)
{
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(codes.width >> 8), static_cast<uint8_t>(codes.width),
                                  static_cast<uint8_t>(codes.rows), static_cast<uint8_t>(codes.lsb_first ? 1 : 0)};
    bytes.insert(bytes.end(), codes.data.begin(), codes.data.end());
    return bytes;
}

}  // namespace vrxfuzz
