// Captures the messages raised through libtiff's process-wide error and
// warning handlers while the object lives (the engine reports through them),
// restoring the previous handlers afterwards. One capture at a time.
#pragma once

#include <string>
#include <vector>

namespace vrxtest {

struct TiffMessage {
    std::string module;
    std::string text;  // formatted
};

class TiffMessageCapture {
public:
    TiffMessageCapture();
    ~TiffMessageCapture();
    TiffMessageCapture(const TiffMessageCapture&) = delete;
    TiffMessageCapture& operator=(const TiffMessageCapture&) = delete;

    const std::vector<TiffMessage>& errors() const;
    const std::vector<TiffMessage>& warnings() const;
    // True when an error's text contains the fragment.
    bool has_error(const std::string& fragment) const;
    bool has_warning(const std::string& fragment) const;
    // All errors, one per line, for failure messages.
    std::string all_errors() const;
    void clear();
};

}  // namespace vrxtest
