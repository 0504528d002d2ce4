// Text recognition of every page of a conversion, on the conversion's own
// threads: the workers of its pool recognise pages ahead of the writer as
// background work, and the writer, rather than wait for a page's words,
// recognises a page itself. One recogniser per thread, made once per
// conversion and used for page after page, each thread reading the input
// through a handle of its own; so a conversion of N threads keeps at most N
// busy, recognising or not. Pages are recognised in page order, at most a
// few per thread ahead of the page being written, which bounds the memory:
// the picture and the recogniser's own data of each thread at work, and the
// words of the pages done ahead. The writer takes the pages' words strictly
// in page order; what a page's words are does not depend on which thread
// read them. With one thread the writer recognises each page itself when it
// reaches it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "input_handles.h"
#include "recogniser.h"
#include "state.h"
#include "text_layer.h"
#include "workers.h"

class vrx_text_recognition : private vrx_background {
public:
    // On the workers of `workers` and the writer's thread; null `workers`:
    // on the writer's thread alone.
    vrx_text_recognition(const vrx_state& state, std::string languages, vrx_recogniser_factory factory,
                         vrx_workers* workers);
    // Stops the recognition; a page being recognised is cancelled.
    ~vrx_text_recognition() override;
    vrx_text_recognition(const vrx_text_recognition&) = delete;
    vrx_text_recognition& operator=(const vrx_text_recognition&) = delete;

    // Makes the recognisers, so that a language that cannot be loaded ends
    // the conversion before anything is written; false with the reason.
    bool start(std::string& error);

    enum class outcome { recognised, failed, stopped };
    // The words of page `page`, recognising a page on the calling thread
    // (this one or one further on) while they are not ready; `go_on` is
    // asked on the calling thread, before and about every tenth of a second
    // while it waits or recognises, and a false answer stops the
    // recognition (stopped). failed: the recogniser could not read the
    // page, the reason in `failure`.
    outcome take(uint32_t page, vrx_recognised_page& words, std::string& failure, const std::function<bool()>& go_on);

    // The codes of the text written so far, for the font's ToUnicode map.
    vrx_text_codes codes;
    // The font's first object number, and whether a page uses it.
    uint32_t font_object = 0;
    bool font_used = false;

private:
    struct result {
        bool ready = false, ok = false;
        vrx_recognised_page words;
        std::string failure;
    };

    bool run_one(int worker) override;
    bool serves(int worker) const override;
    bool long_pieces() const override { return true; }
    // The next page to recognise, when one is within the window (the lock
    // held); false when none is.
    bool claim(uint32_t& page);
    // Recognises page `page` with recogniser `slot`.
    void recognise(unsigned slot, uint32_t page, result& r, const std::function<bool()>& cancelled);

    const vrx_state& state_;
    const std::string languages_;
    const vrx_recogniser_factory factory_;
    vrx_workers* const workers_;
    // The slots of recognisers and handles: one per worker, then the
    // writer's.
    const unsigned writer_;
    const uint32_t window_;
    vrx_input_handles handles_;
    // A worker whose recogniser could not be made recognises nothing.
    std::vector<std::unique_ptr<vrx_recogniser>> recognisers_;
    bool attached_ = false;
    std::atomic<bool> cancel_{false};

    std::mutex mutex_;
    std::condition_variable ready_;  // writer: a page was recognised
    // Guarded by mutex_.
    uint32_t next_ = 0, writing_ = 0;
    std::vector<result> results_;
};
