// The page list: which directories are pages, in what order, and how many
// PDF objects the document needs.
#include "analysis.h"

#include <algorithm>

#include "directory.h"
#include "numbering.h"

// Looks at page_number alone; a tie gives 0 and is left to the stable sort in vrx_read_tiff_init.
int vrx_cmp_vrx_page(const vrx_page_entry& a, const vrx_page_entry& b)
{
    if (a.page_number < b.page_number) return -1;
    return a.page_number > b.page_number ? 1 : 0;
}

// True for tiled YCbCr with several samples and no JPEG compression. vrx_read_tiff_init then
// records no tiles, so the page is numbered as a single image.
bool vrx_read_whole(TIFF* input)
{
    uint16_t photometric = 0, compression = COMPRESSION_NONE, samples = 1;
    TIFFGetFieldDefaulted(input, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(input, TIFFTAG_COMPRESSION, &compression);
    return TIFFIsTiled(input) && vrx_tag_u16(input, TIFFTAG_PHOTOMETRIC, photometric) &&
           photometric == PHOTOMETRIC_YCBCR && samples != 1 && compression != COMPRESSION_JPEG;
}

// Collects the pages in directory order, sorts them by key, then adds their objects to
// object_count. page_count is counted up from its incoming value, which must be 0 because sets is
// indexed by it from the start. An early return leaves the state partly filled, with the pages
// unsorted.
void vrx_read_tiff_init(vrx_state& state, TIFF* input)
{
    const uint32_t n = TIFFNumberOfDirectories(input);
    state.page_list.assign(n, vrx_page_entry());
    state.tile_sets.assign(n, vrx_tile_set());
    state.directory_offsets.assign(n, 0);

    // One pass over the directories: pick the pages, their sort keys and
    // what each needs in the PDF.
    std::vector<vrx_tile_set> sets(n);
    uint32_t untagged = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (!vrx_select_directory(input, i)) {
            vrx_name_directory(state, input, i);
            vrx_fail(state, VRX_PROBLEM_DIRECTORY, 0, "Can't read the directory of %s", vrx_page_name(state));
            return;
        }
        state.directory_offsets[i] = TIFFCurrentDirOffset(input);
        // A last directory that points to another one the count did not
        // reach: the file is cut short or its chain is broken there.
        if (i + 1u == n && !TIFFLastDirectory(input)) {
            vrx_name_directory(state, input, static_cast<uint16_t>(n));
            vrx_fail(state, VRX_PROBLEM_DIRECTORY, 0, "Can't read the directory of %s", vrx_page_name(state));
            return;
        }
        // Tested only after the directory was read, so a left-out one still has its offset
        // recorded and still reveals a broken chain. left_out may be shorter than the directory
        // count.
        if (i < state.left_out.size() && state.left_out[i])
            continue;
        uint16_t page = 0, total = 0;
        uint32_t subfile = 0;
        uint16_t osubfile = 0;
        bool is_page = true;
        uint32_t number = 0;
        // A page number makes the directory a page whatever its subfile type says.
        if (TIFFGetField(input, TIFFTAG_PAGENUMBER, &page, &total) == 1) {
            // A number above a known total is cut to it: page 7 of 5 sorts as 5, while 7 of 0
            // stays 7.
            number = (total != 0 && total < page) ? total : page;
        } else {
            // Type 0 or a set page bit counts, so 2 and 3 are pages and 1 is not. With neither tag
            // the directory stays a page.
            if (TIFFGetField(input, TIFFTAG_SUBFILETYPE, &subfile) == 1)
                is_page = (subfile & FILETYPE_PAGE) != 0 || subfile == 0;
            else if (TIFFGetField(input, TIFFTAG_OSUBFILETYPE, &osubfile) == 1)
                is_page = osubfile == 0 || osubfile == OFILETYPE_IMAGE || osubfile == OFILETYPE_PAGE;
            if (!is_page)
                continue;
            // Untagged pages count from 0 on their own, so their keys can equal those of tagged
            // pages.
            number = untagged++;
        }
        vrx_page_entry& entry = state.page_list[state.page_count];
        vrx_tile_set& set = sets[state.page_count];
        ++state.page_count;
        entry.directory = i;
        entry.page_number = number;
        entry.tile_count = TIFFIsTiled(input) && !vrx_read_whole(input) ? TIFFNumberOfTiles(input) : 0;
        entry.soft_mask = vrx_has_soft_mask(input);

        vrx_page_extras extras = vrx_read_extras(input);
        // An archival PDF has no transfer functions.
        if (state.options.pdfa != 0)
            extras.transfer_count = 0;
        // Taken after transfer_count is cleared, so dropped transfer functions get no object
        // numbers.
        entry.extra_objects = extras.objects();
        // The version is only ever raised: ICC profiles need PDF 1.3, transfer functions 1.2.
        if (extras.icc && state.pdf_minor_version <= 2)
            state.pdf_minor_version = 3;
        if (extras.transfer_count != 0 && state.pdf_minor_version <= 1)
            state.pdf_minor_version = 2;
        // Images of 16 bits per component came with PDF 1.5.
        uint16_t bits = 0;
        if (vrx_tag_u16(input, TIFFTAG_BITSPERSAMPLE, bits) && bits > 8 && bits <= 16 && state.pdf_minor_version < 5)
            state.pdf_minor_version = 5;

        set.tile_count = entry.tile_count;
        uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
        if (vrx_tag_u16(input, TIFFTAG_PLANARCONFIG, planar) && planar == PLANARCONFIG_SEPARATE) {
            TIFFGetFieldDefaulted(input, TIFFTAG_SAMPLESPERPIXEL, &samples);
            // With separate planes libtiff counts the tiles of every plane: 12 tiles of 3 samples
            // cover 4 positions. entry.tile_count keeps the 12.
            set.tile_count = samples != 0 ? set.tile_count / samples : 0;
        }
        if (set.tile_count != 0) {
            TIFFGetField(input, TIFFTAG_TILEWIDTH, &set.tile_width);
            TIFFGetField(input, TIFFTAG_TILELENGTH, &set.tile_length);
            uint64_t bytes = uint64_t(set.tile_count) * sizeof(vrx_box);
            // Checked before allocating, in 64 bits so that the product cannot wrap.
            if (bytes > (1ull << 31)) {
                vrx_name_directory(state, input, i);
                vrx_fail(state, VRX_PROBLEM_MEMORY, 0, "Can't allocate %llu bytes of memory for vrx_read_tiff_init, %s",
                         static_cast<unsigned long long>(bytes), vrx_page_name(state));
                return;
            }
            set.tiles.assign(set.tile_count, vrx_box());
        }
    }

    // Equal keys keep their directory order, so the page order is fixed.
    std::vector<uint32_t> order(state.page_count);
    for (uint32_t k = 0; k < state.page_count; ++k)
        order[k] = k;
    // Indices are sorted rather than entries, so that page_list and the tile sets can follow the
    // same order.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return vrx_cmp_vrx_page(state.page_list[a], state.page_list[b]) < 0;
    });
    // A copy is needed because the loop overwrites page_list while still reading the old order.
    std::vector<vrx_page_entry> unsorted(state.page_list.begin(), state.page_list.begin() + state.page_count);
    for (uint32_t k = 0; k < state.page_count; ++k) {
        state.page_list[k] = unsorted[order[k]];
        state.tile_sets[k] = std::move(sets[order[k]]);
    }

    // Count the objects of every page, in page order.
    uint64_t objects = state.object_count;
    for (uint32_t k = 0; k < state.page_count; ++k) {
        // The limit is tested after each page, so the message names the page that crosses it, and
        // the final cast to 32 bits loses nothing.
        objects += vrx_page_object_span(state.page_list[k], state.tile_sets[k]);
        // A PDF cross-reference section holds at most 8388607 objects.
        if (objects > 8388607) {
            vrx_name_directory(state, input, state.page_list[k].directory);
            vrx_unsupported(state, "", ": ", "the PDF would need more than 8388607 objects");
            return;
        }
    }
    state.object_count = static_cast<uint32_t>(objects);
}

// Finding no page is not a failure in vrx_read_tiff_init, which then just leaves page_count at 0;
// this reports it.
void vrx_report_no_pages(vrx_state& state, TIFF* input)
{
    vrx_fail(state, VRX_PROBLEM_NO_PAGES, 0,
             "No page to convert in %s: its images are marked as reduced-resolution copies or masks",
             TIFFFileName(input));
}
