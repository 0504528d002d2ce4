// The workers' own handles of the input file: libtiff handles are not
// shared between threads, so each worker opens the input itself, once, and
// reads whichever directory its work is on. Their errors are kept for the
// writer to report (or dropped, where the writer's own handle reports them
// anyway), as are the warnings raised while decoding.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "image_io.h"
#include "state.h"

struct vrx_input_handle {
    TIFF* tif = nullptr;
    bool failed = false;
    // Receives the handle's errors; silent, so that only what is captured
    // while decoding counts.
    vrx_state messages;
    // libtiff's warnings while messages.capture_input_errors is set.
    std::vector<std::pair<std::string, std::string>> warnings;
    // One strip or tile of decoded data.
    vrx_buffer scratch;

    // The directory read last (-1: none).
    long directory = -1;

    ~vrx_input_handle();
    // Opens the input if needed; false when it cannot.
    bool open(const std::string& path);
};

class vrx_input_handles {
public:
    // `threads` handles, one for each thread that reads through them.
    // `known_offsets`: where the input's directories start, when found by
    // the time a handle is first used (else each set finds them itself).
    vrx_input_handles(std::string path, unsigned threads, const std::vector<uint64_t>& known_offsets);
    // The calling worker's handle, on directory `directory`; null when
    // it cannot be had.
    vrx_input_handle* on(uint32_t directory);
    // Handle number `slot` (one per thread that uses this set), the same way.
    vrx_input_handle* of(int slot, uint32_t directory);

private:
    // Where each directory starts, known or found once by the first worker
    // that needs it: a worker then reads its directory straight from there
    // instead of walking the chain of directories from the first.
    bool find_directories(vrx_input_handle& h);

    std::string path_;
    const std::vector<uint64_t>& known_offsets_;
    std::vector<std::unique_ptr<vrx_input_handle>> handles_;
    std::mutex mutex_;
    bool found_ = false;
    std::vector<toff_t> offsets_;
};

// Hands warnings kept on a worker to the process-wide handler, as they
// would have come from the writer's own handle.
void vrx_replay_warnings(const std::vector<std::pair<std::string, std::string>>& warnings);
