#include "text_recognition.h"

#include <chrono>
#include <cmath>

#include "page_picture.h"

namespace {

// The resolution a page is laid out at in one direction.
double resolution(TIFF* tif, ttag_t tag, double fallback)
{
    float value = 0;
    uint16_t unit = RESUNIT_INCH;
    if (TIFFGetField(tif, tag, &value) != 1 || !(value > 0) || !std::isfinite(value))
        return fallback;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    return unit == RESUNIT_CENTIMETER ? value * 2.54 : value;
}

}  // namespace

vrx_text_recognition::vrx_text_recognition(const vrx_state& state, std::string languages,
                                           vrx_recogniser_factory factory, unsigned threads)
    : state_(state),
      languages_(std::move(languages)),
      factory_(factory),
      threads_(std::max(1u, std::min<unsigned>(threads, state.page_count))),
      window_(2 * threads_),
      handles_(state.input_path, threads_, state.directory_offsets),
      recognisers_(threads_),
      recogniser_errors_(threads_),
      results_(state.page_count)
{
}

vrx_text_recognition::~vrx_text_recognition()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    cancel_ = true;
    room_.notify_all();
    for (std::thread& t : pool_)
        t.join();
}

bool vrx_text_recognition::start(std::string& error)
{
    // Nothing else of the conversion runs yet, so nothing reports while
    // the recognisers are made and libtiff's handlers may be away.
    const vrx_kept_tiff_handlers kept;
    if (threads_ == 1) {
        recognisers_[0] = factory_(languages_, error);
        return recognisers_[0] != nullptr;
    }
    // All are made side by side, the first one too: loading the language
    // data is most of the time a conversion of a few pages takes to start.
    {
        std::vector<std::thread> makers;
        for (unsigned k = 1; k < threads_; ++k)
            makers.emplace_back([this, k] { recognisers_[k] = factory_(languages_, recogniser_errors_[k]); });
        recognisers_[0] = factory_(languages_, error);
        for (std::thread& t : makers)
            t.join();
    }
    if (!recognisers_[0])
        return false;
    for (unsigned k = 0; k < threads_; ++k)
        pool_.emplace_back([this, k] { work(k); });
    return true;
}

void vrx_text_recognition::recognise(unsigned slot, uint32_t page, result& r, const std::function<bool()>& cancelled)
{
    r.ok = false;
    if (!recognisers_[slot]) {
        r.failure = recogniser_errors_[slot];
        return;
    }
    vrx_input_handle* h = handles_.of(static_cast<int>(slot), state_.page_list[page].directory);
    if (h == nullptr) {
        r.failure = "the page cannot be read";
        return;
    }
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetField(h->tif, TIFFTAG_ORIENTATION, &orientation);
    vrx_gray_page picture;
    const double x_dpi = resolution(h->tif, TIFFTAG_XRESOLUTION, state_.default_x_resolution);
    const double y_dpi = resolution(h->tif, TIFFTAG_YRESOLUTION, state_.default_y_resolution);
    if (!vrx_page_picture(h->tif, orientation, x_dpi, y_dpi, picture, r.failure, cancelled))
        return;
    r.ok = recognisers_[slot]->recognise(picture, r.words, cancelled, r.failure);
}

void vrx_text_recognition::work(unsigned slot)
{
    const std::function<bool()> cancelled = [this] { return cancel_.load(); };
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        room_.wait(lock, [&] { return quit_ || (next_ < results_.size() && next_ < writing_ + window_); });
        if (quit_)
            return;
        const uint32_t page = next_++;
        lock.unlock();
        result r;
        recognise(slot, page, r, cancelled);
        lock.lock();
        r.ready = true;
        results_[page] = std::move(r);
        ready_.notify_all();
    }
}

vrx_text_recognition::outcome vrx_text_recognition::take(uint32_t page, vrx_recognised_page& words,
                                                         std::string& failure, const std::function<bool()>& go_on)
{
    if (!go_on()) {
        cancel_ = true;
        return outcome::stopped;
    }
    result r;
    if (pool_.empty()) {
        // On the writer's thread: the recogniser's own polling asks the
        // caller, a tenth of a second apart.
        auto last = std::chrono::steady_clock::now();
        bool stopped = false;
        recognise(0, page, r, [&] {
            const auto now = std::chrono::steady_clock::now();
            if (!stopped && now - last >= std::chrono::milliseconds(100)) {
                last = now;
                stopped = !go_on();
            }
            return stopped;
        });
        if (stopped)
            return outcome::stopped;
    } else {
        std::unique_lock<std::mutex> lock(mutex_);
        writing_ = page;
        room_.notify_all();
        while (!results_[page].ready) {
            ready_.wait_for(lock, std::chrono::milliseconds(100));
            if (!results_[page].ready) {
                lock.unlock();
                const bool more = go_on();
                lock.lock();
                if (!more) {
                    cancel_ = true;
                    return outcome::stopped;
                }
            }
        }
        r = std::move(results_[page]);
        results_[page] = result();
        results_[page].ready = true;
    }
    words = std::move(r.words);
    failure = r.failure;
    return r.ok ? outcome::recognised : outcome::failed;
}
