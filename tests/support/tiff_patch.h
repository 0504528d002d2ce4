// Byte-level changes to a written TIFF file for fixtures libtiff refuses to
// write (a zero width, a strip running past the end of the file, corrupt
// JPEG data). Works on the classic little-endian files write_tiff makes.
#pragma once

#include <cstdint>
#include <string>

namespace vrxtest {

// The value of a one-value SHORT or LONG tag of the first directory; throws
// when the tag is missing or has more than one value.
uint32_t read_first_ifd_value(const std::string& path, uint16_t tag);

// Replaces that value in place.
void patch_first_ifd_value(const std::string& path, uint16_t tag, uint32_t value);

// Changes the value count of a tag of the first directory, leaving its
// values where they are (a field shorter than it should be, say).
void patch_first_ifd_count(const std::string& path, uint16_t tag, uint32_t count);

// Makes a tag of the first directory one FLOAT held in its entry, `value`
// (a resolution that is not a number, say, which a RATIONAL cannot hold).
void patch_first_ifd_float(const std::string& path, uint16_t tag, float value);
// Overwrites bytes of the file at offset (the file keeps its length).
void patch_bytes(const std::string& path, uint64_t offset, const std::string& bytes);

}  // namespace vrxtest
