// Progress on a terminal: one line, rewritten in place ("merging 3/50
// scan_003.tif", then "writing page 12/74"), cut to the terminal's width so
// that it never wraps, and cleared when the run ends.
#pragma once

#include <cstddef>
#include <string>

#include "voralix_pipeline.h"

namespace voralixcli {

class ProgressLine : public voralix::Progress {
public:
    explicit ProgressLine(int fd) : fd_(fd) {}
    ~ProgressLine() override { clear(); }

    bool merging(std::size_t index, std::size_t count, const std::string& input) override;
    bool writing(unsigned page, unsigned pages) override;
    bool recognising(unsigned page, unsigned pages) override;
    // Removes the line, so that messages after it start on a clean line.
    void clear();

private:
    void show(const std::string& text);
    int fd_;
    bool shown_ = false;
};

}  // namespace voralixcli
