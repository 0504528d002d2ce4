// Locale-independent number formatting for PDF text: the GUI toolkit switches
// the process to the user's locale, and PDF reals always need a full stop.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Builds one piece of PDF text.
class vrx_text {
public:
    vrx_text& s(std::string_view text) { text_.append(text); return *this; }
    vrx_text& u(uint64_t value);
    vrx_text& i(int64_t value);
    // "%.4f" of the value.
    vrx_text& r(double value);
    // "%.10lu" of the value: ten digits, zero-padded.
    vrx_text& u10(uint64_t value);
    const std::string& str() const { return text_; }

private:
    std::string text_;
};
