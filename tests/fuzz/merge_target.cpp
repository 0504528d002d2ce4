// Fuzz target: the input merged into a new file, after a leading tiled or
// stripped page, then the merged file checked and converted to PDF; the
// check must foresee the conversion. With a leading page the merge is asked
// to give every directory that page's layout, so inputs of the other layout
// go through the routines that cut strips into tiles and tiles into strips.
#include <cstddef>
#include <cstdint>
#include <string>

#include <tiffio.h>

#include "merge_settings.h"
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
        // A small grey page in the layout the merge is asked for.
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
// holds exactly the directories the merge counts.
void check_merged_count(const std::string& merged)
{
    TIFF* tif = TIFFOpen(merged.c_str(), "r");
    if (tif == nullptr) {
        if (merged_directory_count() != 0)
            vrxfuzz::fail("the merged file with directories cannot be read back");
        return;
    }
    const tdir_t directories = TIFFNumberOfDirectories(tif);
    TIFFClose(tif);
    if (directories != merged_directory_count())
        vrxfuzz::fail("the merged file holds " + std::to_string(directories) + " directories, the merge counts " +
                      std::to_string(merged_directory_count()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Harness h;
    h.input.assign(data, size);
    h.dir.clear();
    const std::string merged = h.dir.file("merged.tif");

    // Each run starts as a fresh program would: nothing requested, page
    // numbers from 0.
    vrxtest::reset_merge_settings();
    if (VRX_FUZZ_LEADING_PAGE != VRX_LEAD_NONE)
        vrxtest::change_merge_settings([&](merge_settings& s) { s.tiled = VRX_FUZZ_LEADING_PAGE == VRX_LEAD_TILED ? 1 : 0; });
    if (open_tiff(merged.c_str()) != 0)
        vrxfuzz::fail("cannot create the merged file");
    if (VRX_FUZZ_LEADING_PAGE != VRX_LEAD_NONE && add_tiff(h.leading.path().c_str()) != 0)
        vrxfuzz::fail("the leading page did not merge");
    const int added = add_tiff(h.input.path().c_str());
    close_tiff();
    if (added != 0 && added != 1 && added != -3)
        vrxfuzz::fail("add_tiff returned " + std::to_string(added));

    check_merged_count(merged);

    vrx_options options{};
    options.threads = 1;
    const int checked = vrx_check_tiff(merged.c_str(), &options);
    const int converted = _tiff_pdf_with(h.dir.file("out.pdf").c_str(), merged.c_str(), &options);
    vrxfuzz::check_conversion(h.dir, "out.pdf", converted, {"merged.tif"});
    // The check of the merged file foresees its conversion.
    if ((checked == 0) != (converted == 0))
        vrxfuzz::fail("the check of the merged file returned " + std::to_string(checked) + ", its conversion " +
                      std::to_string(converted));
    // The leading page alone always converts.
    if (VRX_FUZZ_LEADING_PAGE != VRX_LEAD_NONE && merged_directory_count() == 1 && converted != 0)
        vrxfuzz::fail("the merged leading page alone did not convert");
    return 0;
}
