// Verification of stored image data ahead of the writer, on the worker
// threads: each worker opens the input itself (libtiff handles are not
// shared between threads) and checks the stored strips and tiles of pages
// the writer has not reached yet. The writer takes the outcomes in page
// order and reports them exactly where and as it would have found them
// itself; an outcome it cannot use (checked another way) it checks itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "state.h"

class vrx_input_handles;
class vrx_workers;

class vrx_verifier {
public:
    // `everything`: also the data that would be decoded and re-encoded, as
    // the page check does.
    vrx_verifier(vrx_workers& workers, vrx_input_handles& handles, const vrx_state& state, bool everything);
    ~vrx_verifier();
    vrx_verifier(const vrx_verifier&) = delete;
    vrx_verifier& operator=(const vrx_verifier&) = delete;

    // The outcome of checking stored item `index` of page `page` (inflated
    // to `expected` bytes, or decoded), verifying the next pages on the
    // workers first when `page` is not among those done. False when the
    // item was not checked that way ahead; the caller then checks it.
    bool outcome(uint16_t page, uint32_t index, bool inflate, uint64_t expected, bool& sound, std::string& reason);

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
    };
    void verify_pages(uint16_t first);
    bool verify_page(uint16_t page, std::vector<check>& checks);

    vrx_workers& workers_;
    const vrx_state& state_;
    const bool everything_;
    // Outcomes of the pages [first_, first_ + pages_.size()).
    uint16_t first_ = 0;
    std::vector<std::vector<check>> pages_;
    vrx_input_handles& handles_;
};
