// Inputs for conversion runs and a way to see everything a run left in a
// folder.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "patterns.h"
#include "pdf_check.h"
#include "tiff_fixture.h"
#include "tiff_patch.h"

namespace pipelinetest {

// A page whose width in the PDF, in points, is its width in pixels, so that
// a PDF's page widths tell which input page each one is.
inline vrxtest::TiffPage page(uint32_t width, uint16_t bits = 8, uint16_t compression = COMPRESSION_LZW,
                              uint32_t height = 10)
{
    vrxtest::TiffPage p;
    p.width = width;
    p.height = height;
    p.bits = bits;
    p.compression = compression;
    p.x_resolution = 72;
    p.y_resolution = 72;
    p.resolution_unit = RESUNIT_INCH;
    p.pixels = vrxtest::pack_samples(vrxtest::make_pattern(width, height, 1, bits, width), bits);
    return p;
}

// A page the engine refuses.
inline vrxtest::TiffPage refusedPage(uint32_t width)
{
    return page(width, 3, COMPRESSION_NONE);
}

inline void writePages(const std::string& path, const std::vector<uint32_t>& widths)
{
    std::vector<vrxtest::TiffPage> pages;
    pages.reserve(widths.size());
    for (uint32_t width : widths)
        pages.push_back(page(width));
    vrxtest::write_tiff(path, pages);
}

// Points the first strip of directory `directory` (0-based) of a classic
// little-endian TIFF far past the end of the file, so that page cannot be
// read while the others can.
inline void breakFirstStrip(const std::string& path, unsigned directory)
{
    std::vector<uint8_t> bytes = vrxtest::read_file(path);
    const auto u16 = [&bytes](size_t at) { return static_cast<uint32_t>(bytes.at(at) | bytes.at(at + 1) << 8); };
    const auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    size_t ifd = u32(4);
    for (unsigned d = 0; d < directory; ++d)
        ifd = u32(ifd + 2 + size_t{12} * u16(ifd));
    for (uint32_t e = 0; e < u16(ifd); ++e) {
        const size_t entry = ifd + 2 + size_t{12} * e;
        if (u16(entry) != TIFFTAG_STRIPOFFSETS)
            continue;
        const size_t size = u16(entry + 2) == TIFF_SHORT ? 2 : 4;
        const size_t at = u32(entry + 4) * size <= 4 ? entry + 8 : u32(entry + 8);
        for (size_t i = 0; i < size; ++i)
            bytes.at(at + i) = i == size - 1 ? 0x7f : 0xff;
        vrxtest::write_file(path, bytes);
        return;
    }
    throw std::runtime_error("no strip offsets in " + path);
}

// Overwrites coded data of the first strip of directory `directory`, so
// that decoding that page fails while its layout stays sound.
inline void damageFirstStrip(const std::string& path, unsigned directory)
{
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    uint64_t* offsets = nullptr;
    if (tif == nullptr || !TIFFSetDirectory(tif, static_cast<tdir_t>(directory)) ||
        !TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets))
        throw std::runtime_error("cannot find the strips of " + path);
    const uint64_t at = offsets[0] + 3;
    TIFFClose(tif);
    vrxtest::patch_bytes(path, at, std::string(40, '\xff'));
}

// The page widths of a PDF in points, rounded, in page order.
inline std::vector<int> pageWidths(const std::string& pdf)
{
    std::vector<int> widths;
    for (const vrxtest::PdfBox& box : vrxtest::pdf_media_boxes(pdf))
        widths.push_back(static_cast<int>(std::lround(box.width())));
    return widths;
}

// Every entry below a folder (hidden ones too) with its kind and content:
// the size and digest of a file's bytes, the target of a link, nothing for a folder.
inline std::map<std::string, std::string> snapshot(const std::string& folder, const std::string& prefix = "")
{
    std::map<std::string, std::string> entries;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return entries;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    for (const std::string& name : names) {
        std::string path = folder;
        path += "/";
        path += name;
        struct stat status;
        if (lstat(path.c_str(), &status) != 0)
            continue;
        if (S_ISLNK(status.st_mode)) {
            char target[4096];
            const ssize_t length = readlink(path.c_str(), target, sizeof target);
            entries[prefix + name] = "link:" + std::string(target, length > 0 ? static_cast<size_t>(length) : 0);
        } else if (S_ISDIR(status.st_mode)) {
            entries[prefix + name] = "folder";
            for (const auto& inner : snapshot(path, prefix + name + "/"))
                entries.insert(inner);
        } else if (S_ISREG(status.st_mode)) {
            // Size and an FNV-1a digest: any changed byte shows, and a
            // failure message stays readable.
            const std::vector<uint8_t> bytes = vrxtest::read_file(path);
            uint64_t digest = 1469598103934665603ull;
            for (uint8_t byte : bytes)
                digest = (digest ^ byte) * 1099511628211ull;
            entries[prefix + name] = "file:" + std::to_string(bytes.size()) + ":" + std::to_string(digest);
        } else {
            entries[prefix + name] = "special";
        }
    }
    return entries;
}

}  // namespace pipelinetest
