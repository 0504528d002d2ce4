// Verification of stored image data ahead of the writer, on the workers of
// the conversion whenever they have no other work: each opens the input
// itself (libtiff handles are not shared between threads) and checks the
// stored strips and tiles of pages the writer has not reached yet,
// continuously, a bounded number of pages ahead, while the writer writes. The writer
// takes the outcomes in page order and reports them exactly where and as it
// would have found them itself; an outcome it cannot use (checked another
// way) it checks itself.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "input_handles.h"
#include "state.h"
#include "workers.h"

class vrx_verifier : private vrx_background {
public:
    // Verifies on the workers of `workers`, from when the first outcome is
    // asked for (the page list is complete by then). `everything`: also the
    // data that would be decoded and re-encoded, as the page check does.
    vrx_verifier(vrx_workers& workers, const std::string& input_path, const vrx_state& state, bool everything);
    // Stops the verification; a page being verified is finished first.
    ~vrx_verifier() override;
    vrx_verifier(const vrx_verifier&) = delete;
    vrx_verifier& operator=(const vrx_verifier&) = delete;

    // The outcome of checking stored item `index` of page `page` (inflated
    // to `expected` bytes, or decoded), waiting for the page's verification
    // when it is not done yet. Asking for a page lets the threads drop what
    // they kept of earlier pages and go further ahead. False when the item
    // was not checked that way ahead; the caller then checks it.
    bool outcome(uint32_t page, uint32_t index, bool inflate, uint64_t expected, bool& sound, std::string& reason);

    // The stored bytes of the only strip of page `page`, when they were
    // kept while the page was verified (a small single strip that passes
    // through) and are `size` bytes long: the writer then needs not read
    // them again. False otherwise.
    bool take_stored(uint32_t page, uint64_t size, std::vector<uint8_t>& bytes);

private:
    struct check {
        uint32_t index = 0;
        bool inflate = false;
        uint64_t expected = 0;
        bool sound = false;
        std::string reason;
        // libtiff's warnings while decoding (module, text), given to the
        // process-wide handler when the writer takes the outcome, as they
        // would have come from the writer's own decoding.
        std::vector<std::pair<std::string, std::string>> warnings;
        // The strip's stored bytes, kept for the writer (see take_stored).
        std::vector<uint8_t> stored;
    };
    enum class page_state : unsigned char { waiting, verified, unverified };

    void start();
    bool run_one(int slot) override;
    bool verify_page(int slot, uint32_t page, std::vector<check>& checks);

    const vrx_state& state_;
    const bool everything_;
    vrx_workers& workers_;
    const unsigned threads_;  // the workers
    // Pages verified ahead of the page the writer is on, at most.
    const uint16_t window_;
    vrx_input_handles handles_;

    std::mutex mutex_;
    std::condition_variable done_;  // writer: a page was verified
    // Guarded by mutex_.
    bool started_ = false, quit_ = false;
    uint32_t next_ = 0;     // next page to verify
    uint32_t writing_ = 0;  // the page the writer asked for last
    uint32_t dropped_ = 0;  // outcomes of pages before this one are gone
    std::vector<std::vector<check>> pages_;
    std::vector<page_state> states_;
};
