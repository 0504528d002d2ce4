// Collects what libtiff, the merge and the engine report through libtiff's
// process-wide error and warning handlers while a run lasts, and restores the
// handlers that were there before.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace voralix {

struct LibraryMessage {
    bool error = true;  // false: a warning
    std::string module;
    std::string text;
};

class LibraryMessages {
public:
    LibraryMessages();
    ~LibraryMessages();
    LibraryMessages(const LibraryMessages&) = delete;
    LibraryMessages& operator=(const LibraryMessages&) = delete;

    // A mark for since(): the number of messages so far.
    std::size_t mark() const;
    // The messages after the mark, in the order they came.
    std::vector<LibraryMessage> since(std::size_t mark) const;

    void add(bool error, const char* module, const char* text);
    // Applied to each message as it comes, while what it names is current.
    void setRewrite(std::function<void(LibraryMessage&)> rewrite);

private:
    mutable std::mutex mutex_;
    std::vector<LibraryMessage> messages_;
    std::map<std::string, std::size_t> perModule_;
    std::function<void(LibraryMessage&)> rewrite_;
    void (*previousError_)(const char*, const char*, va_list) = nullptr;
    void (*previousWarning_)(const char*, const char*, va_list) = nullptr;
};

}  // namespace voralix
