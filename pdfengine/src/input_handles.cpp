/*
 * Gives each slot its own libtiff handle on the input, opened at first use and closed with the
 * set. A request opens the handle, makes sure the directory offsets are known, then moves the
 * handle unless it already stands on the wanted directory. The offsets are shared by all slots and
 * filled once under a lock; the handles have no lock, so two threads must not use one slot at
 * once.
 */
#include "input_handles.h"

#include <cstdarg>
#include <cstdio>

#include "verify.h"
#include "workers.h"

namespace {

// Warnings outside decoding (reading directories) reach the person from
// the writer's own handle; those raised while decoding are kept.
int keep_warning(TIFF*, void* user_data, const char* module, const char* format, va_list ap)
{
    auto* self = static_cast<vrx_input_handle*>(user_data);
    if (self->messages.capture_input_errors) {
        char text[512];
        static_cast<void>(std::vsnprintf(text, sizeof text, format, ap));  // a longer text is cut
        self->warnings.emplace_back(module != nullptr ? module : "", text);
    }
    // Nonzero tells libtiff the warning is dealt with, so it does not go on to the process-wide
    // handler as well.
    return 1;
}

}  // namespace

vrx_input_handle::~vrx_input_handle()
{
    if (tif != nullptr)
        TIFFClose(tif);
}

bool vrx_input_handle::open(const std::string& path)
{
    if (tif == nullptr && !failed) {
        messages.input_messages_silent = true;
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        if (options != nullptr) {
            TIFFOpenOptionsSetErrorHandlerExtR(options, vrx_input_error, &messages);
            TIFFOpenOptionsSetWarningHandlerExtR(options, keep_warning, this);
            tif = TIFFOpenExt(path.c_str(), "rm", options);
            TIFFOpenOptionsFree(options);
        }
        // A failed open is remembered: later requests get false at once instead of trying the file
        // again.
        failed = tif == nullptr;
    }
    return tif != nullptr;
}

bool vrx_input_handles::find_directories(vrx_input_handle& h)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!found_) {
        found_ = true;
        offsets_.assign(known_offsets_.begin(), known_offsets_.end());
        if (offsets_.empty() && TIFFSetDirectory(h.tif, 0) == 1) {
            do
                offsets_.push_back(TIFFCurrentDirOffset(h.tif));
            while (TIFFReadDirectory(h.tif) == 1);
        }
        // The walk leaves this handle on some other directory, so the caller has to select its own
        // afresh.
        h.directory = -1;
    }
    return !offsets_.empty();
}

// The offsets are kept by reference and copied only at first use, so the caller's vector must
// outlive this set.
vrx_input_handles::vrx_input_handles(std::string path, unsigned threads, const std::vector<uint64_t>& known_offsets)
    : path_(std::move(path)), known_offsets_(known_offsets)
{
    for (unsigned k = 0; k < threads; ++k)
        handles_.emplace_back(new vrx_input_handle);
}

vrx_input_handle* vrx_input_handles::on(uint32_t directory)
{
    return of(vrx_workers::current_worker(), directory);
}

vrx_input_handle* vrx_input_handles::of(int slot, uint32_t directory)
{
    if (slot < 0 || static_cast<size_t>(slot) >= handles_.size())
        return nullptr;
    vrx_input_handle* h = handles_[static_cast<size_t>(slot)].get();
    if (!h->open(path_) || !find_directories(*h) || directory >= offsets_.size())
        return nullptr;
    if (h->directory != static_cast<long>(directory)) {
        // Cleared before the move, so that after a failed selection the next request does not take
        // the handle to be on its former directory.
        h->directory = -1;
        if (TIFFSetSubDirectory(h->tif, offsets_[directory]) != 1)
            return nullptr;
        h->directory = static_cast<long>(directory);
    }
    return h;
}

void vrx_replay_warnings(const std::vector<std::pair<std::string, std::string>>& warnings)
{
    // The text is already formatted; passing it through "%s" keeps a percent sign in it from being
    // read as a conversion.
    for (const auto& w : warnings)
        TIFFWarning(w.first.c_str(), "%s", w.second.c_str());
}
