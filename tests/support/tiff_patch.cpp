/*
 * Finds a tag's entry in the first directory of a classic little-endian TIFF and reads or
 * overwrites its fields in place. The value functions go through find_entry, which accepts only
 * one SHORT or LONG; the count and float functions use entry_offset, which takes an entry whatever
 * its type or count. The tag patchers all write through patch_bytes.
 */
#include "tiff_patch.h"

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace vrxtest {

namespace {

struct Entry {
    uint64_t value_offset = 0;  // file offset of the entry's value field
    uint16_t type = 0;
};

// Builds the value from the highest byte down, for n up to 4: bytes 2C 01 with n = 2 give 0x012C =
// 300. An offset past the end makes b.at() throw std::out_of_range.
uint32_t le(const std::vector<uint8_t>& b, size_t at, int n)
{
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | b.at(at + static_cast<size_t>(i));
    return v;
}

Entry find_entry(const std::string& path, uint16_t tag)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 8 || b[0] != 'I' || b[1] != 'I' || le(b, 2, 2) != 42)
        throw std::runtime_error(path + ": not a classic little-endian TIFF");
    const size_t ifd = le(b, 4, 4);
    const uint32_t count = le(b, ifd, 2);
    for (uint32_t i = 0; i < count; ++i) {
        // Entries of 12 bytes follow the 2-byte count: with the directory at 8, entry 1 starts at
        // 8 + 2 + 12 = 22.
        const size_t e = ifd + 2 + 12 * static_cast<size_t>(i);
        if (le(b, e, 2) != tag)
            continue;
        Entry entry;
        entry.type = static_cast<uint16_t>(le(b, e + 2, 2));
        // One SHORT (3) or LONG (4) fits the entry's 4-byte value field, so e + 8 holds the value
        // itself, not an offset to it.
        if (le(b, e + 4, 4) != 1 || (entry.type != 3 && entry.type != 4))
            throw std::runtime_error(path + ": tag " + std::to_string(tag) + " is not one SHORT or LONG");
        entry.value_offset = e + 8;
        return entry;
    }
    throw std::runtime_error(path + ": no tag " + std::to_string(tag) + " in the first directory");
}

}  // namespace

uint32_t read_first_ifd_value(const std::string& path, uint16_t tag)
{
    const Entry e = find_entry(path, tag);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return le(b, e.value_offset, e.type == 3 ? 2 : 4);
}

void patch_first_ifd_value(const std::string& path, uint16_t tag, uint32_t value)
{
    const Entry e = find_entry(path, tag);
    std::string bytes;
    // A SHORT takes only the low two bytes of value: 70000 (0x11170) is stored as 0x1170 = 4464.
    for (int i = 0; i < (e.type == 3 ? 2 : 4); ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    patch_bytes(path, e.value_offset, bytes);
}

namespace {

// The file offset of the first directory's entry for `tag`.
uint64_t entry_offset(const std::string& path, uint16_t tag)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 8 || b[0] != 'I' || b[1] != 'I' || le(b, 2, 2) != 42)
        throw std::runtime_error(path + ": not a classic little-endian TIFF");
    const size_t ifd = le(b, 4, 4);
    const uint32_t entries = le(b, ifd, 2);
    for (uint32_t i = 0; i < entries; ++i) {
        const size_t e = ifd + 2 + 12 * static_cast<size_t>(i);
        if (le(b, e, 2) == tag)
            return e;
    }
    throw std::runtime_error(path + ": no tag " + std::to_string(tag) + " in the first directory");
}

std::string le_bytes(uint32_t value, int n)
{
    std::string bytes;
    for (int k = 0; k < n; ++k)
        bytes += static_cast<char>((value >> (8 * k)) & 0xFF);
    return bytes;
}

}  // namespace

void patch_first_ifd_count(const std::string& path, uint16_t tag, uint32_t count)
{
    patch_bytes(path, entry_offset(path, tag) + 4, le_bytes(count, 4));
}

void patch_first_ifd_float(const std::string& path, uint16_t tag, float value)
{
    uint32_t bits = 0;
    // Copies the bit pattern unchanged, so a NaN can be written too; 1.0f gives 0x3F800000, stored
    // as 00 00 80 3F.
    std::memcpy(&bits, &value, sizeof bits);
    // Type FLOAT (11), one value, held in the entry itself.
    patch_bytes(path, entry_offset(path, tag) + 2, le_bytes(11, 2) + le_bytes(1, 4) + le_bytes(bits, 4));
}

void patch_bytes(const std::string& path, uint64_t offset, const std::string& bytes)
{
    // Opening with in as well as out keeps the existing contents, which out alone would truncate;
    // a missing file is not created and ends in the throw below.
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(offset));
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f)
        throw std::runtime_error("cannot patch " + path);
}

}  // namespace vrxtest
