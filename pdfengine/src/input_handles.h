// The workers' own handles of the input file: libtiff handles are not
// shared between threads, so each worker opens the input itself, once, and
// reads whichever directory its work is on. Their errors are kept for the
// writer to report (or dropped, where the writer's own handle reports them
// anyway), as are the warnings raised while decoding.
#pragma once

#include <memory>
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

    ~vrx_input_handle();
    // Opens the input if needed and reads directory `directory`; false
    // when it cannot.
    bool select(const std::string& path, uint16_t directory);
};

class vrx_input_handles {
public:
    vrx_input_handles(std::string path, unsigned workers);
    // The calling worker's handle, on directory `directory`; null when
    // it cannot be had.
    vrx_input_handle* on(uint16_t directory);

private:
    std::string path_;
    std::vector<std::unique_ptr<vrx_input_handle>> handles_;
};

// Hands warnings kept on a worker to the process-wide handler, as they
// would have come from the writer's own handle.
void vrx_replay_warnings(const std::vector<std::pair<std::string, std::string>>& warnings);
