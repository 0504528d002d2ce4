#include "library_messages.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <utility>

#include <tiffio.h>

namespace voralix {

namespace {

// libtiff's handlers are plain functions; the engine's workers may call them
// from several threads at once.
std::atomic<LibraryMessages*> collecting{nullptr};

// A damaged file can raise a message per row; beyond this many from one
// source the rest say nothing new and would only grow the run's memory.
// Warnings are capped apart, so that a warning on every page never crowds
// out the error that explains a failure.
const std::size_t mostErrorsPerModule = 1000;
const std::size_t mostWarningsPerModule = 100;

void collect(bool error, const char* module, const char* format, va_list arguments)
{
    LibraryMessages* messages = collecting.load();
    if (messages == nullptr)
        return;
    char text[2048];
    static_cast<void>(std::vsnprintf(text, sizeof text, format, arguments));  // a longer text is cut
    messages->add(error, module, text);
}

void collectError(const char* module, const char* format, va_list arguments)
{
    collect(true, module, format, arguments);
}

void collectWarning(const char* module, const char* format, va_list arguments)
{
    collect(false, module, format, arguments);
}

}  // namespace

LibraryMessages::LibraryMessages()
{
    collecting.store(this);
    previousError_ = TIFFSetErrorHandler(collectError);
    previousWarning_ = TIFFSetWarningHandler(collectWarning);
}

LibraryMessages::~LibraryMessages()
{
    TIFFSetErrorHandler(previousError_);
    TIFFSetWarningHandler(previousWarning_);
    collecting.store(nullptr);
}

std::size_t LibraryMessages::mark() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_.size();
}

std::vector<LibraryMessage> LibraryMessages::since(std::size_t mark) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (mark >= messages_.size())
        return {};
    return std::vector<LibraryMessage>(messages_.begin() + static_cast<std::ptrdiff_t>(mark), messages_.end());
}

void LibraryMessages::add(bool error, const char* module, const char* text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    LibraryMessage message{error, module != nullptr ? module : "", text};
    const std::size_t most = error ? mostErrorsPerModule : mostWarningsPerModule;
    if (++perModule_[(error ? "E" : "W") + message.module] > most)
        return;
    if (rewrite_)
        rewrite_(message);
    messages_.push_back(std::move(message));
}

void LibraryMessages::setRewrite(std::function<void(LibraryMessage&)> rewrite)
{
    std::lock_guard<std::mutex> lock(mutex_);
    rewrite_ = std::move(rewrite);
}

}  // namespace voralix
