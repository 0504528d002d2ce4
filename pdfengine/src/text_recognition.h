// Text recognition of every page of a conversion, ahead of the writer: one
// recogniser per thread, made once per conversion and used for page after
// page, each thread reading the input through a handle of its own. The
// writer takes the pages' words strictly in page order; what a page's words
// are does not depend on which thread read them. With one thread the
// writer recognises each page itself when it reaches it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "input_handles.h"
#include "recogniser.h"
#include "state.h"
#include "text_layer.h"

class vrx_text_recognition {
public:
    vrx_text_recognition(const vrx_state& state, std::string languages, vrx_recogniser_factory factory,
                         unsigned threads);
    // Stops the threads; a page being recognised is cancelled.
    ~vrx_text_recognition();
    vrx_text_recognition(const vrx_text_recognition&) = delete;
    vrx_text_recognition& operator=(const vrx_text_recognition&) = delete;

    // Makes the first recogniser, so that a language that cannot be loaded
    // ends the conversion before anything is written; false with the reason.
    bool start(std::string& error);

    enum class outcome { recognised, failed, stopped };
    // The words of page `page`, waiting for them when they are not ready;
    // `go_on` is asked on the calling thread, before and about every tenth
    // of a second while it waits, and a false answer stops the recognition
    // (stopped). failed: the recogniser could not read the page, the reason
    // in `failure`.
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

    void work(unsigned slot);
    // Recognises page `page` with recogniser `slot`.
    void recognise(unsigned slot, uint32_t page, result& r, const std::function<bool()>& cancelled);

    const vrx_state& state_;
    const std::string languages_;
    const vrx_recogniser_factory factory_;
    const unsigned threads_;
    const uint32_t window_;
    vrx_input_handles handles_;
    std::vector<std::unique_ptr<vrx_recogniser>> recognisers_;
    std::vector<std::string> recogniser_errors_;

    std::mutex mutex_;
    std::condition_variable room_;   // threads: the writer moved on, or quit
    std::condition_variable ready_;  // writer: a page was recognised
    std::vector<std::thread> pool_;
    std::atomic<bool> cancel_{false};
    // Guarded by mutex_.
    bool quit_ = false;
    uint32_t next_ = 0, writing_ = 0;
    std::vector<result> results_;
};
