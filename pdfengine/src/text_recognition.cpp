#include "text_recognition.h"

#include <algorithm>
#include <chrono>

#include "geometry.h"
#include "page_picture.h"

namespace {

// The workers that may recognise beside the writer.
unsigned workers_of(vrx_workers* workers)
{
    return workers != nullptr && workers->threads() > 1 ? static_cast<unsigned>(workers->workers()) : 0;
}

}  // namespace

vrx_text_recognition::vrx_text_recognition(const vrx_state& state, std::string languages,
                                           vrx_recogniser_factory factory, vrx_workers* workers)
    : state_(state),
      languages_(std::move(languages)),
      factory_(factory),
      workers_(workers),
      writer_(workers_of(workers)),
      // A few pages per thread at work keep every thread busy through
      // uneven pages; their words are small.
      window_(2 * std::max(1u, std::min<unsigned>(writer_ + 1, state.page_count))),
      handles_(state.input_path, writer_ + 1, state.directory_offsets),
      recognisers_(writer_ + 1),
      results_(state.page_count)
{
}

vrx_text_recognition::~vrx_text_recognition()
{
    cancel_ = true;
    if (attached_)
        workers_->detach(this);
}

bool vrx_text_recognition::start(std::string& error)
{
    // Nothing else of the conversion runs yet, so nothing reports while
    // the recognisers are made and libtiff's handlers may be away.
    const vrx_kept_tiff_handlers kept;
    // The writer's, and one for each worker up to one thread per page. All
    // are made side by side: loading the language data is most of the time
    // a conversion of a few pages takes to start.
    std::vector<unsigned> slots = {writer_};
    for (unsigned k = 0; k < writer_ && k + 1 < state_.page_count; ++k)
        slots.push_back(k);
    std::vector<std::string> errors(slots.size());
    const auto make = [&](size_t i) {
        recognisers_[slots[i]] = factory_(languages_, errors[i]);
        return true;
    };
    if (slots.size() > 1)
        workers_->ordered(slots.size(), slots.size(), make, [](size_t) { return true; });
    else
        make(0);
    // A recogniser that could not be made leaves its worker out (short of
    // memory, say); the writer needs one, and the run, at least one.
    if (!recognisers_[writer_]) {
        for (size_t i = 1; i < slots.size(); ++i)
            if (recognisers_[slots[i]]) {
                recognisers_[writer_] = std::move(recognisers_[slots[i]]);
                break;
            }
    }
    if (!recognisers_[writer_]) {
        error = errors[0];
        return false;
    }
    for (unsigned k = 0; k < writer_; ++k)
        if (recognisers_[k]) {
            workers_->attach(this);
            attached_ = true;
            break;
        }
    return true;
}

void vrx_text_recognition::recognise(unsigned slot, uint32_t page, result& r, const std::function<bool()>& cancelled)
{
    r.ok = false;
    vrx_input_handle* h = handles_.of(static_cast<int>(slot), state_.page_list[page].directory);
    if (h == nullptr) {
        r.failure = "the page cannot be read";
        return;
    }
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetField(h->tif, TIFFTAG_ORIENTATION, &orientation);
    vrx_gray_page picture;
    double x_dpi = 0, y_dpi = 0;
    vrx_layout_resolution(state_, h->tif, x_dpi, y_dpi);
    if (!vrx_page_picture(h->tif, orientation, x_dpi, y_dpi, picture, r.failure, cancelled))
        return;
    r.ok = recognisers_[slot]->recognise(picture, r.words, cancelled, r.failure);
}

bool vrx_text_recognition::serves(int worker) const
{
    return worker >= 0 && static_cast<unsigned>(worker) < writer_ && recognisers_[static_cast<size_t>(worker)];
}

bool vrx_text_recognition::claim(uint32_t& page)
{
    if (cancel_ || next_ >= results_.size() || next_ >= writing_ + window_)
        return false;
    page = next_++;
    return true;
}

bool vrx_text_recognition::run_one(int worker)
{
    if (!serves(worker))
        return false;
    uint32_t page = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!claim(page))
            return false;
    }
    result r;
    recognise(static_cast<unsigned>(worker), page, r, [this] { return cancel_.load(); });
    std::lock_guard<std::mutex> lock(mutex_);
    r.ready = true;
    results_[page] = std::move(r);
    ready_.notify_all();
    return true;
}

vrx_text_recognition::outcome vrx_text_recognition::take(uint32_t page, vrx_recognised_page& words,
                                                         std::string& failure, const std::function<bool()>& go_on)
{
    if (!go_on()) {
        cancel_ = true;
        return outcome::stopped;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (page > writing_) {
        // The writer moved on: there is room for more pages ahead.
        writing_ = page;
        if (attached_) {
            lock.unlock();
            workers_->poke(this);
            lock.lock();
        }
    }
    while (!results_[page].ready) {
        uint32_t ahead = 0;
        if (claim(ahead)) {
            // The writer's own recogniser, on this page or one further on;
            // the recogniser's polling asks the caller, a tenth of a second
            // apart.
            lock.unlock();
            result r;
            auto last = std::chrono::steady_clock::now();
            bool stopped = false;
            recognise(writer_, ahead, r, [&] {
                const auto now = std::chrono::steady_clock::now();
                if (!stopped && now - last >= std::chrono::milliseconds(100)) {
                    last = now;
                    stopped = !go_on();
                }
                return stopped;
            });
            if (stopped) {
                cancel_ = true;
                return outcome::stopped;
            }
            lock.lock();
            r.ready = true;
            results_[ahead] = std::move(r);
            continue;
        }
        // Every page within reach is being recognised on the workers.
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
    result r = std::move(results_[page]);
    results_[page] = result();
    results_[page].ready = true;
    lock.unlock();
    words = std::move(r.words);
    failure = r.failure;
    return r.ok ? outcome::recognised : outcome::failed;
}
