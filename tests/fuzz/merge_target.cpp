// Fuzz target: the input merged into a new file, after a leading page that
// decides the merged file's layout, then the merged file converted to PDF.
// With a tiled or a stripped leading page, inputs of the other layout go
// through the routines that cut strips into tiles and tiles into strips.
#include <cstddef>
#include <cstdint>
#include <string>

#include <tiffio.h>

#include "fuzz_files.h"
#include "merge_private.h"
#include "patterns.h"
#include "pdfengine.h"
#include "tiff_fixture.h"
#include "tiffmerge.h"

#define VRX_LEAD_NONE 0
#define VRX_LEAD_TILED 1
#define VRX_LEAD_STRIPPED 2
#ifndef VRX_FUZZ_LEADING_PAGE
#error "VRX_FUZZ_LEADING_PAGE must be set"
#endif

namespace {

struct Harness {
    vrxfuzz::ScratchDir dir;
    vrxfuzz::MemoryFile input{"fuzz-input"};
    vrxfuzz::MemoryFile leading{"fuzz-leading-page"};

    Harness()
    {
        vrxfuzz::quiet_tiff_messages();
        if (VRX_FUZZ_LEADING_PAGE == VRX_LEAD_NONE)
            return;
        // A small grey page: every layout change of the input is then one
        // the merge must make itself.
        vrxtest::TiffPage page;
        page.width = 40;
        page.height = 24;
        page.pixels = vrxtest::pack_samples(vrxtest::make_pattern(page.width, page.height, 1, 8), 8);
        if (VRX_FUZZ_LEADING_PAGE == VRX_LEAD_TILED) {
            page.tile_width = 16;
            page.tile_length = 16;
        } else {
            page.rows_per_strip = 8;
        }
        vrxtest::write_tiff(leading.path(), page);
    }
};

// A directory that failed to merge leaves nothing behind: the merged file
// stays a readable TIFF, and with the leading page alone in it, it converts.
void check_leading_page_kept(const std::string& merged, int converted)
{
    TIFF* tif = TIFFOpen(merged.c_str(), "r");
    if (tif == nullptr)
        vrxfuzz::fail("the merged file cannot be read back");
    const tdir_t directories = TIFFNumberOfDirectories(tif);
    TIFFClose(tif);
    if (directories == 1 && converted != 0)
        vrxfuzz::fail("the merged leading page alone did not convert");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Harness h;
    h.input.assign(data, size);
    h.dir.clear();
    const std::string merged = h.dir.file("merged.tif");

    // Each run starts as a fresh program would: layout undecided, page
    // numbers from 0.
    tiffmerge::resetRunForTesting();
    if (open_tiff(merged.c_str()) != 0)
        vrxfuzz::fail("cannot create the merged file");
    if (VRX_FUZZ_LEADING_PAGE != VRX_LEAD_NONE && add_tiff(h.leading.path().c_str()) != 0)
        vrxfuzz::fail("the leading page did not merge");
    const int added = add_tiff(h.input.path().c_str());
    close_tiff();
    if (added != 0 && added != 1 && added != -3)
        vrxfuzz::fail("add_tiff returned " + std::to_string(added));

    const int converted = _tiff_pdf(h.dir.file("out.pdf").c_str(), merged.c_str());
    vrxfuzz::check_conversion(h.dir, "out.pdf", converted, {"merged.tif"});
    if (VRX_FUZZ_LEADING_PAGE != VRX_LEAD_NONE)
        check_leading_page_kept(merged, converted);
    return 0;
}
