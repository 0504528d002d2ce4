// Collects what libtiff, the merge and the engine report through libtiff's
// process-wide error and warning handlers while a run lasts, and restores the
// handlers that were there before. These are the details of a report only:
// what went wrong reaches the run as typed problems, never from these texts.
// The handlers the run opens (the merge's and the engine's inputs) have
// their own handlers, which keep libtiff's words about them and pass them
// on here; the process-wide handler remains for what has no handle of its
// own: the merge's and the engine's own messages (TIFFError with a module)
// and libtiff's words about handles the run does not open itself.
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
