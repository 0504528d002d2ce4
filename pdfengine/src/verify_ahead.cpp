#include "verify_ahead.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "image_io.h"
#include "verify.h"
#include "workers.h"

// A worker's own view of the input: its handle, the silent state that
// receives the handle's errors, the warnings of the check under way, and a
// buffer of one strip or tile.
struct vrx_verifier::handle {
    TIFF* tif = nullptr;
    bool failed = false;
    vrx_state messages;
    std::vector<std::pair<std::string, std::string>> warnings;
    vrx_buffer scratch;

    // Warnings outside a check (reading directories) reach the person
    // from the writer's own handle; those of a check are kept.
    static int warning(TIFF*, void* user_data, const char* module, const char* format, va_list ap)
    {
        auto* self = static_cast<handle*>(user_data);
        if (self->messages.capture_input_errors) {
            char text[512];
            std::vsnprintf(text, sizeof text, format, ap);
            self->warnings.emplace_back(module != nullptr ? module : "", text);
        }
        return 1;
    }
    ~handle()
    {
        if (tif != nullptr)
            TIFFClose(tif);
    }
};

vrx_verifier::vrx_verifier(vrx_workers& workers, const vrx_state& state, bool everything)
    : workers_(workers), state_(state), everything_(everything)
{
    for (unsigned k = 0; k < workers.threads(); ++k)
        handles_.emplace_back(new handle);
}

vrx_verifier::~vrx_verifier() = default;

bool vrx_verifier::verify_page(handle& h, uint16_t page, std::vector<check>& checks)
{
    if (h.tif == nullptr && !h.failed) {
        h.messages.input_messages_silent = true;
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        if (options != nullptr) {
            TIFFOpenOptionsSetErrorHandlerExtR(options, vrx_input_error, &h.messages);
            TIFFOpenOptionsSetWarningHandlerExtR(options, handle::warning, &h);
            h.tif = TIFFOpenExt(state_.input_path.c_str(), "rm", options);
            TIFFOpenOptionsFree(options);
        }
        h.failed = h.tif == nullptr;
    }
    if (h.tif == nullptr || TIFFSetDirectory(h.tif, state_.page_list[page].directory) != 1)
        return false;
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
    const size_t count = std::min<size_t>(workers_.default_window(), size_t(state_.page_count) - first);
    first_ = first;
    pages_.assign(count, {});
    workers_.ordered(
        count, count,
        [&](size_t i) {
            handle& h = *handles_[static_cast<size_t>(vrx_workers::current_worker())];
            if (!verify_page(h, static_cast<uint16_t>(first + i), pages_[i]))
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
        for (const auto& w : c.warnings)
            TIFFWarning(w.first.c_str(), "%s", w.second.c_str());
        sound = c.sound;
        reason = c.reason;
        return true;
    }
    return false;
}
