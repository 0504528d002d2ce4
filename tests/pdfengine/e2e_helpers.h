// Shared steps of the engine's end-to-end tests: convert a generated TIFF,
// then check the PDF with outside tools against the TIFF itself.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "expected_pages.h"
#include "patterns.h"
#include "pdf_check.h"
#include "process.h"
#include "pdfengine.h"
#include "raster.h"
#include "stream_decode.h"
#include "temp_dir.h"
#include "tiff_fixture.h"
#include "tiff_messages.h"
#include "tiff_oracle.h"

namespace e2e {

using namespace vrxtest;

struct Conversion {
    int result = -1;
    std::string errors;  // the libtiff error messages raised during the call
    std::vector<TiffMessage> warnings;
};

inline Conversion convert(const std::string& pdf, const std::string& tiff)
{
    TiffMessageCapture capture;
    Conversion c;
    c.result = _tiff_pdf(pdf.c_str(), tiff.c_str());
    c.errors = capture.all_errors();
    c.warnings = capture.warnings();
    return c;
}

// A page description filled with the pattern for its size and layout.
inline TiffPage pattern_page(uint32_t width, uint32_t height, uint16_t bits, uint16_t samples, uint16_t photometric,
                             uint16_t compression = COMPRESSION_NONE, uint32_t seed = 1)
{
    TiffPage p;
    p.width = width;
    p.height = height;
    p.bits = bits;
    p.samples = samples;
    p.photometric = photometric;
    p.compression = compression;
    p.pixels = pack_samples(make_pattern(width, height, samples, bits, seed), bits);
    return p;
}

inline TiffPage bilevel_page(uint32_t width, uint32_t height, uint16_t photometric, uint16_t compression,
                             bool noise = false)
{
    TiffPage p;
    p.width = width;
    p.height = height;
    p.bits = 1;
    p.photometric = photometric;
    p.compression = compression;
    p.pixels = pack_samples(noise ? make_noise_bilevel(width, height) : make_text_bilevel(width, height), 1);
    return p;
}

inline TiffPage palette_page(uint32_t width, uint32_t height, uint16_t bits, bool eight_bit_map = false)
{
    TiffPage p = pattern_page(width, height, bits, 1, PHOTOMETRIC_PALETTE);
    p.colormap_red = make_colormap_channel(bits, 0, eight_bit_map);
    p.colormap_green = make_colormap_channel(bits, 1, eight_bit_map);
    p.colormap_blue = make_colormap_channel(bits, 2, eight_bit_map);
    return p;
}

inline TiffPage alpha_page(uint32_t width, uint32_t height, uint16_t colours, uint16_t extra)
{
    Samples s = make_pattern(width, height, static_cast<uint16_t>(colours + 1), 8);
    fill_alpha_channel(s);
    TiffPage p;
    p.width = width;
    p.height = height;
    p.samples = static_cast<uint16_t>(colours + 1);
    p.photometric = colours == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    p.extra_samples = {extra};
    p.pixels = pack_samples(s, 8);
    return p;
}

// qpdf --check clean, the page count and every media box as the TIFF's page
// directories give them (in PDF page order).
inline void expect_pdf_structure(const std::string& pdf, const std::string& tiff)
{
    std::string report;
    EXPECT_EQ(qpdf_check(pdf, &report), 0) << report;
    const auto pages = pdf_page_order(list_directories(tiff));
    ASSERT_EQ(pdf_page_count(pdf), static_cast<int>(pages.size()));
    const auto boxes = pdf_media_boxes(pdf);
    ASSERT_EQ(boxes.size(), pages.size());
    for (size_t i = 0; i < pages.size(); ++i) {
        const PageSize want = expected_page_size(pages[i]);
        EXPECT_NEAR(boxes[i].x1, 0, 0.006) << "page " << i + 1;
        EXPECT_NEAR(boxes[i].y1, 0, 0.006) << "page " << i + 1;
        EXPECT_NEAR(boxes[i].width(), want.width, 0.011) << "page " << i + 1;
        EXPECT_NEAR(boxes[i].height(), want.height, 0.011) << "page " << i + 1;
    }
}

// Renders the page with mupdf at the expected raster's size and compares it;
// tolerance bounds every sample, mean_limit the mean difference.
inline void expect_rendered(const std::string& pdf, int page, const Raster& expected, int tolerance = 0,
                            double mean_limit = 256, RenderColor color = RenderColor::rgb)
{
    Raster expected_rgb = expected.channels == 1 && color == RenderColor::rgb ? gray_to_rgb(expected) : expected;
    Raster actual;
    try {
        actual = render_mupdf(pdf, page, expected_rgb.width, expected_rgb.height, color);
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
        return;
    }
    const RasterDiff d = compare_rasters(actual, expected_rgb, tolerance);
    EXPECT_TRUE(d.same) << "page " << page << ": " << d.report;
    EXPECT_LE(mean_abs_difference(actual, expected_rgb), mean_limit) << "page " << page;
}

// The object number of the only image XObject on a page.
inline int image_object(const std::string& pdf, int page = 1)
{
    for (const auto& im : pdf_images(pdf))
        if (im.page == page)
            return im.object;
    return -1;
}

inline std::vector<uint8_t> reverse_bits(std::vector<uint8_t> bytes)
{
    for (auto& b : bytes) {
        uint8_t r = 0;
        for (int i = 0; i < 8; ++i)
            if (b & (1u << i))
                r |= static_cast<uint8_t>(0x80u >> i);
        b = r;
    }
    return bytes;
}

// The names in a directory, sorted (to see what a run left behind).
inline std::vector<std::string> directory_entries(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline bool contains(const std::string& text, const std::string& fragment)
{
    return text.find(fragment) != std::string::npos;
}

inline std::string file_text(const std::string& path)
{
    const auto bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace e2e
