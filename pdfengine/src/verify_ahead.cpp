#include "verify_ahead.h"

#include <algorithm>

#include "image_io.h"
#include "input_handles.h"
#include "verify.h"
#include "workers.h"

vrx_verifier::vrx_verifier(vrx_workers& workers, vrx_input_handles& handles, const vrx_state& state,
                           bool everything)
    : workers_(workers), state_(state), everything_(everything), handles_(handles)
{
}

vrx_verifier::~vrx_verifier() = default;

bool vrx_verifier::verify_page(uint16_t page, std::vector<check>& checks)
{
    vrx_input_handle* handle = handles_.on(state_.page_list[page].directory);
    if (handle == nullptr)
        return false;
    vrx_input_handle& h = *handle;
    TIFF* tif = h.tif;
    uint16_t compression = COMPRESSION_NONE;
    uint32_t length = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &length);
    // The checks a page of this compression gets when its data passes
    // through (the writer checks itself whatever else it decides).
    const bool deflate = compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_DEFLATE;
    const bool decoded = compression == COMPRESSION_CCITTFAX4 || compression == COMPRESSION_CCITTFAX3 ||
                         compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTRLEW ||
                         compression == COMPRESSION_JPEG || compression == COMPRESSION_OJPEG;
    if (!deflate && !decoded && !everything_)
        return true;
    const bool tiled = TIFFIsTiled(tif) != 0;
    const uint32_t stored = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    for (uint32_t k = 0; k < stored; ++k) {
        check c;
        c.index = k;
        c.inflate = deflate;
        c.expected = deflate ? vrx_stored_bytes(tif, length, tiled, k) : 0;
        h.warnings.clear();
        c.sound = vrx_check_stored(tif, h.messages, tiled, k, c.inflate, c.expected, h.scratch, c.reason);
        c.warnings.swap(h.warnings);
        const bool sound = c.sound;
        checks.push_back(std::move(c));
        // The writer stops at the first damage it finds.
        if (!sound)
            break;
    }
    return true;
}

void vrx_verifier::verify_pages(uint16_t first)
{
    // Outcomes are small: many pages per round keep the workers busy
    // between the rounds' waits.
    const size_t count = std::min<size_t>(workers_.default_window() * 4, size_t(state_.page_count) - first);
    first_ = first;
    pages_.assign(count, {});
    workers_.ordered(
        count, count,
        [&](size_t i) {
            if (!verify_page(static_cast<uint16_t>(first + i), pages_[i]))
                pages_[i].clear();
            return true;
        },
        [](size_t) { return true; });
}

bool vrx_verifier::outcome(uint16_t page, uint32_t index, bool inflate, uint64_t expected, bool& sound,
                           std::string& reason)
{
    if (page >= state_.page_count)
        return false;
    if (page < first_ || page >= first_ + pages_.size())
        verify_pages(page);
    for (const check& c : pages_[page - first_]) {
        if (c.index != index)
            continue;
        if (c.inflate != inflate || c.expected != expected)
            return false;
        vrx_replay_warnings(c.warnings);
        sound = c.sound;
        reason = c.reason;
        return true;
    }
    return false;
}
